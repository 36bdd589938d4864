// NarrixExportDlg: the export dialog shown by the Export command — one page with the
// chooser of the sound file format, how the export is split (one file, one file per
// chapter when the text has chapters, a file every N minutes), the timed text beside
// each sound file, and Next/Cancel buttons. Next ends it with wxID_OK,
// Cancel and the close box with wxID_CANCEL; the command then reads the chosen format.
// Return anywhere in it is Next.
#ifndef NARRIX_EXPORT_NARRIXEXPORTDLG_H
#define NARRIX_EXPORT_NARRIXEXPORTDLG_H

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/propdlg.h>
#include <wx/spinctrl.h>

#include <vector>

#include "export/AudiobookPlan.h"
#include "export/TimedTextWriter.h"

enum {
    ID_EXPORT_PAGE = 10002,
    ID_EXPORT_NEXT = 10007,
    ID_EXPORT_CANCEL = 10008,
    ID_EXPORT_DIALOG = 10009,
    ID_EXPORT_FORMAT = 10010,
    ID_EXPORT_SPLIT = 10011,
    ID_EXPORT_MINUTES = 10012,
    ID_EXPORT_TIMED_TEXT = 10013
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

    // Whether "One file per chapter" is offered (the text has chapters); by default not.
    void SetHasChapters(bool hasChapters);
    AudiobookSplit GetSplit() const;
    void SetSplit(AudiobookSplit split);
    // The minutes of "A file every N minutes".
    int GetMinutes() const;
    void SetMinutes(int minutes);
    TimedTextFormat GetTimedText() const;
    void SetTimedText(TimedTextFormat format);
    wxChoice* Getm_split() const { return m_split; }
    wxSpinCtrl* Getm_minutes() const { return m_minutes; }
    wxChoice* Getm_timedText() const { return m_timedText; }

    void OnNextExportSpeech(wxCommandEvent& event);
    void OnCancelExportSpeech(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnSplit(wxCommandEvent& event);

private:
    wxComboBox* m_combo;
    wxChoice* m_split = nullptr;
    wxSpinCtrl* m_minutes = nullptr;
    wxChoice* m_timedText = nullptr;
    std::vector<AudiobookSplit> m_splits; // the split of each entry of m_split

    wxDECLARE_DYNAMIC_CLASS(NarrixExportDlg);
    wxDECLARE_EVENT_TABLE();
};

#endif
