// NarrixExportDlg: the export dialog shown by the Export command — one page with a
// place for a file format chooser and Next/Cancel buttons. Narrix writes no audio.
#ifndef NARRIX_EXPORT_NARRIXEXPORTDLG_H
#define NARRIX_EXPORT_NARRIXEXPORTDLG_H

#include <wx/combobox.h>
#include <wx/propdlg.h>

enum {
    ID_EXPORT_PAGE = 10002,
    ID_EXPORT_NEXT = 10007,
    ID_EXPORT_CANCEL = 10008,
    ID_EXPORT_DIALOG = 10009
};

class NarrixExportDlg : public wxPropertySheetDialog {
public:
    NarrixExportDlg();
    NarrixExportDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                    const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    void OnNextExportSpeech(wxCommandEvent& event);
    void OnCancelExportSpeech(wxCommandEvent& event);

private:
    wxComboBox* m_combo;

    wxDECLARE_DYNAMIC_CLASS(NarrixExportDlg);
    wxDECLARE_EVENT_TABLE();
};

#endif
