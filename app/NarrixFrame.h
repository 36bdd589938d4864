// NarrixFrame: the main window — the editor as client area, the menus, the tool bar
// with the voice chooser and the speed and volume spinners, the status bar and the
// command table. Handlers stay short: they read controls, call the speech controller
// or the document code, then bring the window in line (Sync...). The one speech
// controller of the process is the static member m_NarrixTTS. The class is spread
// over files by job: NarrixFrame.cpp (building, synchronisation, edit routing, About
// and Help), NarrixFrameVoice.cpp (the voice controls and dialog), NarrixFrameSpeech.cpp, NarrixFrameDocument.cpp, NarrixFrameExport.cpp,
// NarrixFramePronunciation.cpp, NarrixFrameImport.cpp, NarrixFrameReading.cpp (moving
// while reading, Speak Clipboard) and NarrixFrameSettings.cpp (what is remembered
// between starts, the recent files, Quit).
#ifndef NARRIX_APP_NARRIXFRAME_H
#define NARRIX_APP_NARRIXFRAME_H

#include <memory>
#include <string>

#include <wx/spinctrl.h>
#include <wx/timer.h>

#include "base/NarrixCommandIds.h"
#include "app/NarrixFrameBase.h"
#include "document/DocumentHead.h"
#include "document/RecoveryStore.h"
#include "export/AudiobookPlan.h"
#include "export/TimedTextWriter.h"
#include "import/BookOutline.h"
#include "speech/NarrixTTS.h"

class AudiobookJob;
class NarrixClipboardPane;
class NarrixRecentFiles;
class NarrixRichEdit;
class NarrixSettings;
class NarrixVoiceCombo;
class NarrixWindowPlace;
class NarrixVoiceSpin;
class NarrixVoiceSettingsDlg;
class RecoveryCopy;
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

    // Reads the pronunciation rules file into the speech service, naming in a message
    // the lines it skips (NarrixFramePronunciation.cpp).
    void LoadPronunciationRules();

    // Documents.
    bool AskSaveDocument();
    void OpenDocument(const wxString& filename);
    // Opens a Narrix document, imports any other file (NarrixFrameImport.cpp).
    void OpenOrImport(const wxString& path);
    // The imported file's path (empty when the text was not imported) and what the
    // import knew of its structure: title, author, chapters.
    const wxString& Getm_importedPath() const { return m_importedPath; }
    const BookOutline& Getm_outline() const { return m_outline; }

    // The copy of an unsaved text kept against a crash (the application owns it), or
    // null: the window has it written a moment after each change and removed when the
    // text is saved or given up.
    void SetRecoveryCopy(RecoveryCopy* copy) { m_recovery = copy; }
    // Has the copy written now, if the text differs from the saved one, and waits for it.
    void KeepRecoveryCopyNow();
    // Puts a text an earlier Narrix kept into the window as an unsaved, untitled document.
    void RestoreRecoveredText(const RecoveryStore::Contents& contents);
    // Stops a running export at once and waits until it has removed its files (an
    // audiobook's finished parts too).
    void AbandonExport();

    // Gives the window the place it was closed at, where that is still on a screen, and the
    // voice settings the user chose last, once the voices are gathered: the application
    // calls it for its window before it shows it.
    void RestoreRememberedSettings();
    // Speaks the text on the clipboard, or the text selected in any program (X's primary
    // selection), in the clipboard pane: the document is not touched.
    void SpeakClipboard(bool selection);
    NarrixClipboardPane* Getm_clipboardpane() { return m_clipboardPane; }
    // File > Recent: a file opened (or saved) goes first; one that could not be opened
    // goes out.
    void RememberRecentFile(const wxString& path);
    void ForgetRecentFile(const wxString& path);
    NarrixRecentFiles* Getm_recentfiles() { return m_recentFiles.get(); }

    // The process's shared speech controller (NarrixTTS::Shared()).
    static NarrixTTS& m_NarrixTTS;
    // The speech controller's routine for a speech that has ended by itself: the window
    // whose editor spoke it stops, and says so when the voice failed.
    static void OnSpeechEnded(wxTextCtrl* editor, bool failed);

private:
    static constexpr const char* kProductName = "Narrix";
    // Refusals and file errors: a modal box captioned "Narrix" with the error icon.
    static void ShowError(const wxString& message);
    // A file that could not be written (full disk, no permission, folder gone), the same
    // words for a document and for an audio export.
    static void ShowWriteError();
    // A document that could not be saved, and where its text is now: still in the
    // window, and whole in the file `keptAt` when the document was rewritten in place.
    static void ShowSaveError(const std::string& keptAt);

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
    // After a file dialog that asked about replacing the name as `typed`: whether `path`,
    // the name with its extension added, may be written (asks when it names another file
    // that exists).
    bool MayReplace(const wxString& typed, const wxString& path);
    void StopSpeechForNewDocument();
    // Before the user edits the text while speech runs or is paused: speech stops as Stop
    // stops it and the insertion point goes back where the user had it.
    void StopSpeechForEditing();
    // The voice settings as a document keeps them; false (with the speech service's
    // code) when the voice cannot be described.
    bool DocumentVoiceValues(DocumentHead::Values* values, OSErr* error);
    // Takes a document's voice settings into the voice record, and says once when the
    // document's voice (or its speech engine) is not here and which voice it is read with.
    void ApplyDocumentVoice(const DocumentHead::Values& values);
    void KeepRecoveryCopy();
    void CleanRecoveryCopy();
    // Import: the file's text replaces the editor's; false (with a message) when it
    // cannot, the window unchanged.
    bool ImportDocument(const wxString& path);
    void OpenDroppedFiles(const wxArrayString& paths);
    // The Open dialog's filters: documents, files to import, all files.
    static wxString OpenDialogWildcard();
    // The name Save proposes for an imported text: the source's, as a document.
    wxString ImportedSaveName() const;
    void ForgetImport();
    bool ForwardToFocusedText(wxCommandEvent& event);
    wxTextCtrl* FocusedText();
    void RegisterSpokenText(long start);
    void RefuseToSpeak(const wxString& message);
    // Export: the sound file's path with the format's extension, or empty when the user
    // cancels; then the rendering with its progress dialog and the report of a failure.
    wxString AskExportPath(int format);
    void ExportWithProgress(const wxString& text, const wxString& path, int format);
    // Tells the user how an export of `path` failed (nothing for noErr and a cancel).
    void ReportExportResult(OSErr result, const wxString& path, int format);
    // Audiobook exports (NarrixFrameAudiobook.cpp): split, with timed text, or both; a
    // split export asks for a folder.
    void ExportAudiobook(const wxString& text, bool wholeText, int format, AudiobookSplit split, int minutes,
                         TimedTextFormat timedText);
    wxString AskExportFolder();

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
    void OnPronunciation(wxCommandEvent& event);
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
    void OnEditorText(wxCommandEvent& event);
    void OnRecoveryTimer(wxTimerEvent& event);

    // Moving while reading and reading what was copied (NarrixFrameReading.cpp).
    void OnMoveWhileReading(wxCommandEvent& event);
    void OnSpeakClipboard(wxCommandEvent& event);
    void OnCloseClipboardPane(wxCommandEvent& event);
    // Speaks `text` from `start` to its end, as Speak from Cursor does in the editor.
    void ReadFrom(wxTextCtrl* text, long start);
    // After a Stop: the insertion point at the start of the word that was being spoken,
    // the view left where it is.
    void KeepReadersPlace();
    // The language of the voice (an ISO 639 code), for the sentence rules.
    std::string VoiceLanguage();

    // What is remembered between starts, the recent files, Quit (NarrixFrameSettings.cpp).
    void RestoreWindowPlace();
    void RestoreRememberedVoice();
    void RememberVoice();
    void RememberWindowPlace();
    // The folder a file dialog opens in (a NarrixSettings::Folder), and the folder of the
    // path it gave.
    wxString RememberedFolder(int folder);
    void RememberFolder(int folder, const wxString& path);
    void OnRecentFile(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);

    NarrixRichEdit* m_pRichEdit;
    wxString m_title;
    wxString m_filename;
    wxString m_importedPath;
    BookOutline m_outline;
    AudiobookJob* m_audiobookJob = nullptr; // while an audiobook export runs
    int m_exportformat;
    void* m_dataexportformat;
    NarrixVoiceSettingsDlg* m_NarrixVoiceSettingsDlg;
    NarrixVoiceCombo* m_voicecombo;
    NarrixVoiceSpin* m_speedspin;
    NarrixVoiceSpin* m_volumespin;
    wxToolBar* m_voicebar;
    // Looks whether the voice list is ready while the voice controls are still empty.
    // This window while it lives, for the voice list's completion (see CreateControls).
    std::shared_ptr<NarrixFrame*> m_self = std::make_shared<NarrixFrame*>(this);
    bool m_voicesFilled = false;
    RecoveryCopy* m_recovery = nullptr;
    // Asks for the recovery copy a moment after a change.
    wxTimer m_recoveryTimer;
    // A document's voice that is not installed here: its name, kept for Save while the
    // voice read with in its place is still `m_standInVoice`.
    std::string m_documentVoiceName;
    const VoiceSpec* m_standInVoice = nullptr;
    // Reading comfort: the settings file, File > Recent, the window's outer size and place,
    // and the pane that shows a text from the clipboard while it is read.
    std::unique_ptr<NarrixSettings> m_settings;
    std::unique_ptr<NarrixRecentFiles> m_recentFiles;
    std::unique_ptr<NarrixWindowPlace> m_place;
    NarrixClipboardPane* m_clipboardPane = nullptr;
    bool m_restoreVoice = false;

    wxDECLARE_EVENT_TABLE();
};

#endif
