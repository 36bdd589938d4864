// NarrixExportDlg: building the export page with its format chooser, and closing on
// Next or Cancel.
#include "export/NarrixExportDlg.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "speech/service/SpeechSynthesis.h"

wxIMPLEMENT_DYNAMIC_CLASS(NarrixExportDlg, wxDialog);

wxBEGIN_EVENT_TABLE(NarrixExportDlg, wxPropertySheetDialog)
    EVT_BUTTON(ID_EXPORT_NEXT, NarrixExportDlg::OnNextExportSpeech)
    EVT_BUTTON(ID_EXPORT_CANCEL, NarrixExportDlg::OnCancelExportSpeech)
    EVT_CHAR_HOOK(NarrixExportDlg::OnKey)
wxEND_EVENT_TABLE()

NarrixExportDlg::NarrixExportDlg() : m_combo(nullptr)
{
}

NarrixExportDlg::NarrixExportDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style)
    : m_combo(nullptr)
{
    Create(parent, id, caption, pos, size, style);
}

bool NarrixExportDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
{
    wxPropertySheetDialog::Create(parent, id, caption, pos, size, style);
    CreateControls();
    Centre(wxBOTH);
    return true;
}

void NarrixExportDlg::CreateControls()
{
    wxPanel* page = new wxPanel(GetBookCtrl(), ID_EXPORT_PAGE, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(6, 1, 0, 0);
    grid->AddGrowableCol(0, 1);
    grid->AddGrowableRow(4, 1);
    page->SetSizer(grid);

    grid->Add(new wxStaticText(page, wxID_STATIC, wxGetTranslation("Select a file format:")), 0, wxLEFT, 5);
    // One entry a format, in the order of their numbers: "WAV audio (*.wav)".
    wxArrayString formats;
    for (int i = 0; i < kSpeechFileFormatCount; ++i) {
        const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(i);
        formats.Add(wxString::Format("%s (*.%s)", wxGetTranslation(info->description), info->extension));
    }
    m_combo =
        new wxComboBox(page, ID_EXPORT_FORMAT, formats[0], wxDefaultPosition, wxDefaultSize, formats, wxCB_READONLY);
    m_combo->SetSelection(kSpeechFileWav);
    if (m_combo)
        grid->Add(m_combo, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(buttons, 1, wxEXPAND | wxALL, 0);
    wxButton* next = new wxButton(page, ID_EXPORT_NEXT, wxGetTranslation("Next"));
    next->SetDefault();
    buttons->Add(next, 0, wxLEFT | wxBOTTOM, 5);
    buttons->Add(new wxButton(page, ID_EXPORT_CANCEL, wxGetTranslation("Cancel")), 0, wxLEFT | wxBOTTOM, 5);

    GetBookCtrl()->AddPage(page, wxGetTranslation("Audio Export Settings"));
    LayoutDialog();
    Fit();
    // As wide as its title needs in the title bar, where the window manager's font is
    // bolder and its buttons take room beside it: fitted to the page alone the title
    // would be cut short.
    // So is the page's tab, whose label is the longer one in some languages.
    const int titleNeeds = std::max(GetTextExtent(GetTitle()).x * 5 / 4 + 160,
                                    GetTextExtent(GetBookCtrl()->GetPageText(0)).x + 80);
    if (GetSize().x < titleNeeds) {
        SetMinSize(wxSize(titleNeeds, GetSize().y));
        SetSize(titleNeeds, GetSize().y);
    }
}

int NarrixExportDlg::GetFormat() const
{
    const int chosen = m_combo ? m_combo->GetSelection() : wxNOT_FOUND;
    return chosen == wxNOT_FOUND ? static_cast<int>(kSpeechFileWav) : chosen;
}

void NarrixExportDlg::SetFormat(int format)
{
    if (m_combo && format >= 0 && format < static_cast<int>(m_combo->GetCount()))
        m_combo->SetSelection(format);
}

void NarrixExportDlg::OnNextExportSpeech(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

// Return goes on with the format shown, wherever the focus is (the page's tab and the
// chooser's entry would keep the key from the default button).
void NarrixExportDlg::OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        EndModal(wxID_OK);
        return;
    }
    event.Skip();
}

void NarrixExportDlg::OnCancelExportSpeech(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
