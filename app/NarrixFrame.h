// NarrixFrame: the main window — the editor as client area, the menus, the tool bar
// with the voice chooser and the speed and volume spinners, the status bar and the
// command table. Handlers stay short: they read controls, call the speech controller
// or the document code, then bring the window in line (Sync...). The one speech
// controller of the process is the static member m_NarrixTTS. The class is spread
// over files by job: NarrixFrame.cpp (building, synchronisation, edit routing, About
// and Help), NarrixFrameSpeech.cpp, NarrixFrameDocument.cpp and NarrixFrameExport.cpp.
#ifndef NARRIX_APP_NARRIXFRAME_H
#define NARRIX_APP_NARRIXFRAME_H

#include <wx/spinctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "base/NarrixCommandIds.h"
#include "app/NarrixFrameBase.h"
#include "speech/NarrixTTS.h"

class NarrixRichEdit;
class NarrixVoiceCombo;
class NarrixVoiceSpin;
class NarrixVoiceSettingsDlg;
class wxToolBar;

class NarrixFrame : public NarrixFrameBase {
public:
    NarrixFrame(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size, long style);
    ~NarrixFrame() override;

    bool Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size, long style);

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

    const wxString& Getm_title() const { return m_title; }
    void Setm_title(const wxString& title) { m_title = title; }
    const wxString& Getm_filename() const { return m_filename; }
    void Setm_filename(const wxString& filename) { m_filename = filename; }
    NarrixRichEdit* Getm_pRichEdit() { return m_pRichEdit; }
    const NarrixTTS& Getm_NarrixTTS() const { return m_NarrixTTS; }
    void* Getpm_NarrixTTS() override { return &m_NarrixTTS; }
    int Getm_exportformat() const { return m_exportformat; }
    void Setm_exportformat(const int& format) override { m_exportformat = format; }
    void Setm_dataexportformat(void* data) override { m_dataexportformat = data; }
    NarrixVoiceCombo* Getm_voicecombo() { return m_voicecombo; }
    NarrixVoiceSpin* Getm_speedspin() { return m_speedspin; }
    NarrixVoiceSpin* Getm_volumespin() { return m_volumespin; }
    NarrixVoiceSettingsDlg* Getm_NarrixVoiceSettingsDlg() { return m_NarrixVoiceSettingsDlg; }
    // The tool bar's second row: the voice chooser, the speed and volume spinners and
    // Help (the frame's own tool bar, GetToolBar, holds the tools before them).
    wxToolBar* Getm_voicebar() { return m_voicebar; }

    // Shows the voice status: status text, the chooser and the Speak/Pause/Stop tools.
    void SyncFrameWithVoice();
    // Show the record's voice, pitch, speed and volume in the dialog / the tool bar.
    void SyncNarrixVoiceSettingsDlg();
    void SyncNarrixVoiceSettingsToolbarControls() override;
    void ShowSpeechNote(const wxString& note) override;
    // Fills the voice chooser and the speed and volume spinners from the voice list,
    // waiting for the list if it is still being gathered; once. The window fills them
    // itself as soon as the list is ready; what needs them before (a document opened at
    // the start) calls this first.
    void FillVoiceControls();

    // Documents.
    bool AskSaveDocument();
    void OpenDocument(const wxString& filename);

    static NarrixTTS m_NarrixTTS;

private:
    static constexpr const char* kProductName = "Narrix";
    // Refusals and file errors: a modal box captioned "Narrix" with the error icon.
    static void ShowError(const wxString& message);
    // A file that could not be written (full disk, no permission, folder gone), the same
    // words for a document and for an audio export.
    static void ShowWriteError();

    void CreateFrameControls();
    // The chooser as wide as its longest voice name, up to what the second tool bar row
    // leaves it at the narrowest screen the window is made for.
    void SizeVoiceCombo();
    // The chooser's tool tip: the selected voice's whole name.
    void SyncVoiceComboToolTip();
    // Save, with the file dialog when the document has no usable name yet; true when the
    // document was written.
    bool SaveCurrentDocument();
    bool SaveDocument(const wxString& filename);
    // Reads the file after the file dialog has gone from the screen, and drops the keys
    // typed while it was being read (they were meant for the dialog).
    void OpenChosenDocument(const wxString& filename);
    // The save file dialog: the path with the document extension, or empty when the
    // user cancels (also when that name is taken and the user keeps the file there).
    wxString AskDocumentPath();
    void StopSpeechForNewDocument();
    bool ForwardToFocusedText(wxCommandEvent& event);
    wxTextCtrl* FocusedText();
    void RegisterSpokenText(long start);
    void RefuseToSpeak(const wxString& message);
    // Export: the sound file's path with the format's extension, or empty when the user
    // cancels; then the rendering with its progress dialog and the report of a failure.
    wxString AskExportPath(int format);
    void ExportWithProgress(const wxString& text, const wxString& path, int format);

    void OnOpenDocument(wxCommandEvent& event);
    void OnSpeak(wxCommandEvent& event);
    void OnPauseResume(wxCommandEvent& event);
    void OnStopSpeak(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSpeakFromCursor(wxCommandEvent& event);
    void OnSaveDocument(wxCommandEvent& event);
    void OnSaveAsDocument(wxCommandEvent& event);
    void OnNewDocument(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnVoiceSettings(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnVoiceComboSelect(wxCommandEvent& event);
    void OnSpeedSpinChange(wxSpinEvent& event);
    void OnVolumeSpinChange(wxSpinEvent& event);
    // Typing into a spinner: the value counts before Enter or leaving it (a tool, a key or
    // Save may come first).
    void OnSpeedSpinText(wxCommandEvent& event);
    void OnVolumeSpinText(wxCommandEvent& event);
    void OnClearAll(wxCommandEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);
    void OnSpeakKey(wxKeyEvent& event);
    void OnVoicesTimer(wxTimerEvent& event);

    NarrixRichEdit* m_pRichEdit;
    wxString m_title;
    wxString m_filename;
    int m_exportformat;
    void* m_dataexportformat;
    NarrixVoiceSettingsDlg* m_NarrixVoiceSettingsDlg;
    NarrixVoiceCombo* m_voicecombo;
    NarrixVoiceSpin* m_speedspin;
    NarrixVoiceSpin* m_volumespin;
    wxToolBar* m_voicebar;
    // Looks whether the voice list is ready while the voice controls are still empty.
    wxTimer m_voicesTimer;
    bool m_voicesFilled = false;
    // The help viewer that was last given its size and place (a new one is made each time
    // the user has closed it).
    wxWeakRef<wxFrame> m_placedHelpViewer;

    wxDECLARE_EVENT_TABLE();
};

#endif
