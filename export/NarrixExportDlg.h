// NarrixExportDlg: the export dialog shown by the Export command — one page with the
// chooser of the sound file format and Next/Cancel buttons. Next ends it with wxID_OK,
// Cancel and the close box with wxID_CANCEL; the command then reads the chosen format.
// Return anywhere in it is Next.
#ifndef NARRIX_EXPORT_NARRIXEXPORTDLG_H
#define NARRIX_EXPORT_NARRIXEXPORTDLG_H

#include <wx/combobox.h>
#include <wx/propdlg.h>

enum {
    ID_EXPORT_PAGE = 10002,
    ID_EXPORT_NEXT = 10007,
    ID_EXPORT_CANCEL = 10008,
    ID_EXPORT_DIALOG = 10009,
    ID_EXPORT_FORMAT = 10010
};

class NarrixExportDlg : public wxPropertySheetDialog {
public:
    NarrixExportDlg();
    NarrixExportDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                    long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    // The chosen format (a SpeechSoundFileFormat); SetFormat chooses one.
    int GetFormat() const;
    void SetFormat(int format);
    wxComboBox* Getm_combo() const { return m_combo; }

    void OnNextExportSpeech(wxCommandEvent& event);
    void OnCancelExportSpeech(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);

private:
    wxComboBox* m_combo;

    wxDECLARE_DYNAMIC_CLASS(NarrixExportDlg);
    wxDECLARE_EVENT_TABLE();
};

#endif
