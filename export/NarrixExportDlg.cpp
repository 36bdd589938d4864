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

// Builds a one-page export dialog and turns its controls' selections into format, split, minutes
// and timed text values. The caller can preset choices through the setters, shows the dialog
// modally and reads the getters afterwards. Entries are matched to values by position, so the
// order in which a list is filled matters; the split list can gain or lose its chapter entry and
// therefore has m_splits, a parallel list of values. The minutes field is enabled only while the
// split by minutes is selected.
wxIMPLEMENT_DYNAMIC_CLASS(NarrixExportDlg, wxDialog);

wxBEGIN_EVENT_TABLE(NarrixExportDlg, wxPropertySheetDialog)
    EVT_BUTTON(ID_EXPORT_NEXT, NarrixExportDlg::OnNextExportSpeech)
    EVT_BUTTON(ID_EXPORT_CANCEL, NarrixExportDlg::OnCancelExportSpeech)
    EVT_CHAR_HOOK(NarrixExportDlg::OnKey)
    EVT_CHOICE(ID_EXPORT_SPLIT, NarrixExportDlg::OnSplit)
wxEND_EVENT_TABLE()

NarrixExportDlg::NarrixExportDlg() : m_combo(nullptr)
{
}

NarrixExportDlg::NarrixExportDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style)
    : m_combo(nullptr)
{
    // The other constructor creates no window or controls; after it, Create has to be called
    // before the dialog is shown.
    Create(parent, id, caption, pos, size, style);
}

bool NarrixExportDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
{
    wxPropertySheetDialog::Create(parent, id, caption, pos, size, style);
    // The controls come after the base class's Create, which makes the book control that the page
    // is a child of. Centring comes last, when the size is final.
    CreateControls();
    Centre(wxBOTH);
    return true;
}

void NarrixExportDlg::CreateControls()
{
    // Nothing here is deleted by hand: wxWidgets windows are destroyed by their parent, and a
    // sizer by the window or sizer it was given to.
    wxPanel* page = new wxPanel(GetBookCtrl(), ID_EXPORT_PAGE, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0, 1);
    page->SetSizer(grid);

    grid->Add(new wxStaticText(page, wxID_STATIC, wxGetTranslation("Select a file format:")), 0, wxLEFT, 5);
    // One entry a format, in the order of their numbers: "WAV audio (*.wav)".
    wxArrayString formats;
    for (int i = 0; i < kSpeechFileFormatCount; ++i) {
        const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(i);
        // The entry's position is the format's number, which GetFormat and SetFormat rely on;
        // sorting the list or leaving out a format would break that.
        formats.Add(wxString::Format("%s (*.%s)", wxGetTranslation(info->description), info->extension));
    }
    m_combo =
        new wxComboBox(page, ID_EXPORT_FORMAT, formats[0], wxDefaultPosition, wxDefaultSize, formats, wxCB_READONLY);
    m_combo->SetSelection(kSpeechFileWav);
    if (m_combo)
        grid->Add(m_combo, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);

    // How the export is split, and the timed text beside each sound file.
    grid->Add(new wxStaticText(page, wxID_STATIC, wxGetTranslation("Split:")), 0, wxLEFT | wxTOP, 5);
    wxBoxSizer* splitRow = new wxBoxSizer(wxHORIZONTAL);
    m_split = new wxChoice(page, ID_EXPORT_SPLIT);
    m_split->Append(wxGetTranslation("One file"));
    m_split->Append(wxGetTranslation("One file per chapter"));
    m_split->Append(wxGetTranslation("A file every N minutes"));
    // Has to name the same splits in the same order as the entries appended above, since GetSplit
    // looks up the selected index here.
    m_splits = {AudiobookSplit::None, AudiobookSplit::Chapters, AudiobookSplit::Minutes};
    m_split->SetSelection(0);
    splitRow->Add(m_split, 0, wxALIGN_CENTER_VERTICAL);
    wxStaticText* minutesLabel = new wxStaticText(page, wxID_STATIC, wxGetTranslation("Minutes:"));
    splitRow->Add(minutesLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    // The range of 1 to 1440 is the one AudiobookPlan::ParseSplit accepts.
    m_minutes = new wxSpinCtrl(page, ID_EXPORT_MINUTES, "30", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                               1440, 30);
    m_minutes->SetName(wxGetTranslation("Minutes"));
    m_minutes->Enable(false);
    splitRow->Add(m_minutes, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    grid->Add(splitRow, 0, wxLEFT | wxTOP | wxBOTTOM, 5);
    // Takes the chapter entry out again until the caller says that the text has chapters. It comes
    // after m_minutes is made, because SetSplit, called from there, uses that field.
    SetHasChapters(false);

    grid->Add(new wxStaticText(page, wxID_STATIC, wxGetTranslation("Timed text beside each sound file:")), 0,
              wxLEFT | wxTOP, 5);
    m_timedText = new wxChoice(page, ID_EXPORT_TIMED_TEXT);
    // The order of these entries is that of kFormats in GetTimedText.
    m_timedText->Append(wxGetTranslation("None"));
    m_timedText->Append(wxGetTranslation("Subtitles (SRT)"));
    m_timedText->Append(wxGetTranslation("Subtitles with word times (WebVTT)"));
    m_timedText->Append(wxGetTranslation("Lyrics (LRC)"));
    m_timedText->SetSelection(0);
    grid->Add(m_timedText, 0, wxLEFT | wxTOP | wxBOTTOM, 5);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(buttons, 1, wxEXPAND | wxALL, 0);
    wxButton* next = new wxButton(page, ID_EXPORT_NEXT, wxGetTranslation("Next"));
    next->SetDefault();
    buttons->Add(next, 0, wxLEFT | wxBOTTOM, 5);
    buttons->Add(new wxButton(page, ID_EXPORT_CANCEL, wxGetTranslation("Cancel")), 0, wxLEFT | wxBOTTOM, 5);

    GetBookCtrl()->AddPage(page, wxGetTranslation("Audio Export Settings"));
    // The page is added first, so that its size counts in the layout and its tab's text can be
    // measured below.
    LayoutDialog();
    Fit();
    // As wide as its title needs in the title bar, where the window manager's font is
    // bolder and its buttons take room beside it: fitted to the page alone the title
    // would be cut short.
    // So is the page's tab, whose label is the longer one in some languages.
    const int titleNeeds = std::max(GetTextExtent(GetTitle()).x * 5 / 4 + 160,
                                    GetTextExtent(GetBookCtrl()->GetPageText(0)).x + 80);
    if (GetSize().x < titleNeeds) {
        // The minimum width is raised as well, so that the user can't shrink the dialog below it.
        SetMinSize(wxSize(titleNeeds, GetSize().y));
        SetSize(titleNeeds, GetSize().y);
    }
}

int NarrixExportDlg::GetFormat() const
{
    const int chosen = m_combo ? m_combo->GetSelection() : wxNOT_FOUND;
    // Without a control or a selection the answer is WAV, the same format that CreateControls
    // selects.
    return chosen == wxNOT_FOUND ? static_cast<int>(kSpeechFileWav) : chosen;
}

void NarrixExportDlg::SetFormat(int format)
{
    // A number outside the list leaves the present choice as it is.
    if (m_combo && format >= 0 && format < static_cast<int>(m_combo->GetCount()))
        m_combo->SetSelection(format);
}

void NarrixExportDlg::SetHasChapters(bool hasChapters)
{
    // The list holds three splits with the chapter entry and two without, so its size tells
    // whether the entry is there. Calling again with the same value changes nothing.
    const bool has = m_splits.size() == 3;
    if (!m_split || has == hasChapters)
        return;
    // Read as a value before the list changes, because indexes shift: the split by minutes is
    // entry 1 without chapters and entry 2 with them. If the chapter split was chosen and its
    // entry goes, SetSplit falls back to one file.
    const AudiobookSplit chosen = GetSplit();
    if (hasChapters) {
        m_split->Insert(wxGetTranslation("One file per chapter"), 1);
        // The entry and its value are put in at the same position, 1, to keep both lists in step.
        m_splits.insert(m_splits.begin() + 1, AudiobookSplit::Chapters);
    } else {
        m_split->Delete(1);
        m_splits.erase(m_splits.begin() + 1);
    }
    SetSplit(chosen);
}

AudiobookSplit NarrixExportDlg::GetSplit() const
{
    const int chosen = m_split ? m_split->GetSelection() : wxNOT_FOUND;
    return chosen == wxNOT_FOUND ? AudiobookSplit::None : m_splits[static_cast<size_t>(chosen)];
}

void NarrixExportDlg::SetSplit(AudiobookSplit split)
{
    if (!m_split)
        return;
    int index = 0; // a split not offered is one file
    for (size_t i = 0; i < m_splits.size(); ++i)
        if (m_splits[i] == split)
            index = static_cast<int>(i);
    m_split->SetSelection(index);
    // Selecting from code sends no wxEVT_CHOICE, so OnSplit does not run and the field is updated
    // here.
    m_minutes->Enable(GetSplit() == AudiobookSplit::Minutes);
}

int NarrixExportDlg::GetMinutes() const
{
    return m_minutes ? m_minutes->GetValue() : 30;
}

void NarrixExportDlg::SetMinutes(int minutes)
{
    if (m_minutes)
        m_minutes->SetValue(minutes);
}

TimedTextFormat NarrixExportDlg::GetTimedText() const
{
    static const TimedTextFormat kFormats[] = {TimedTextFormat::None, TimedTextFormat::Srt, TimedTextFormat::WebVtt,
                                               TimedTextFormat::Lrc};
    const int chosen = m_timedText ? m_timedText->GetSelection() : wxNOT_FOUND;
    return chosen >= 0 && chosen < 4 ? kFormats[chosen] : TimedTextFormat::None;
}

void NarrixExportDlg::SetTimedText(TimedTextFormat format)
{
    // The enum's number serves as the entry's index, so the enum has to keep the order of the
    // entries.
    if (m_timedText)
        m_timedText->SetSelection(static_cast<int>(format));
}

void NarrixExportDlg::OnSplit(wxCommandEvent&)
{
    m_minutes->Enable(GetSplit() == AudiobookSplit::Minutes);
}

void NarrixExportDlg::OnNextExportSpeech(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

// Return goes on with the format shown and Escape cancels, wherever the focus is (the
// page's tab and the chooser's entry would keep the keys from the buttons).
void NarrixExportDlg::OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // The char hook comes before the focused control gets the key, so Return means Next even while
    // the Cancel button has the focus. With a modifier held, the key goes on as usual.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        EndModal(wxID_OK);
        return;
    }
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        EndModal(wxID_CANCEL);
        return;
    }
    // Without Skip the other keys, such as digits for the minutes field or Tab, would stop here.
    event.Skip();
}

void NarrixExportDlg::OnCancelExportSpeech(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
