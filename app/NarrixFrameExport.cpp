// NarrixFrame's Export command: the text to export, the export dialog and the file
// dialog.
#include "app/NarrixFrame.h"

#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"

#include "resources/wait.xpm"

void NarrixFrame::OnExport(wxCommandEvent&)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceEngineType() == MACOSXSPMANAGER) {
        ShowError(wxGetTranslation("Audio export is not available for the voices of the speech engine."));
        return;
    }
    wxString text = m_pRichEdit->GetStringSelection();
    if (text.empty())
        text = m_pRichEdit->GetValue();
    if (text.empty()) {
        ShowError(wxGetTranslation("Please enter text to be exported."));
        return;
    }
    {
        NarrixExportDlg exportDialog(this, ID_EXPORT_DIALOG, wxGetTranslation("Narrix Export to Audio"),
                                     wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        exportDialog.ShowModal();
    }
    wxFileDialog files(this, wxGetTranslation("Save as Narrix file"), "", "", "*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (files.ShowModal() != wxID_OK)
        return;

    wxBitmap wait(wait_xpm);
    wait.SetMask(new wxMask(wait, wxColour(255, 255, 255, 255)));
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    const int left = width / 2 - wait.GetWidth() / 2;
    const int top = height / 2 - wait.GetHeight() / 2;
    wxScreenDC screen;
    screen.DrawBitmap(wait, left, top, true);
    m_pRichEdit->Freeze();
    screen.Clear();
    m_pRichEdit->Thaw();
    m_pRichEdit->Refresh(true, nullptr);
}
