// NarrixApp: the application object. It owns the help controller, creates the main
// window, opens a document named on the command line or handed over by the desktop,
// and deletes the help controller when the main loop ends. It also keeps the recovery
// copy of unsaved text (offering back what a Narrix that crashed or was killed left),
// and ends the program in order on SIGTERM, SIGINT or SIGHUP.
#ifndef NARRIX_APP_NARRIXAPP_H
#define NARRIX_APP_NARRIXAPP_H

#include <memory>

#include <wx/app.h>

class NarrixFrame;
class NarrixModalTracker;
class NarrixSingleInstance;
class RecoveryCopy;
class wxHtmlHelpController;

class NarrixAppBase : public wxApp { };

class NarrixApp : public NarrixAppBase {
public:
    NarrixApp();
    ~NarrixApp() override;

    bool OnInit() override;
    int OnExit() override;
    // The desktop's request to open a document (the toolkit's hook on platforms that have
    // one; on Linux a second start of the program hands its path over, see OpenFile).
    void MacOpenFile(const wxString& path);
    void OpenFile(const wxString& path);
    // `--speak-clipboard` / `--speak-selection` from a second start: the window reads it.
    void SpeakClipboard(bool selection);

    NarrixFrame* GetMainFrame() const { return m_frame; }
    // Knows whether a modal dialog (or the export's progress) is up; null when this
    // Narrix takes no documents from later starts.
    NarrixModalTracker* GetModalTracker() const { return m_modals.get(); }
    RecoveryCopy* GetRecoveryCopy() const { return m_recovery.get(); }

    // Offers back, one question each, the texts that ended Narrix sessions left unsaved
    // (the newest first): Restore puts one into the window, Discard removes it. Run once
    // the window is up at the start.
    void OfferRecoveredText();
    // Ends the program on `signal` as the signal would have, once a running export has
    // removed its file and the recovery copy holds the text.
    void EndBySignal(int signal);

    wxHtmlHelpController* m_helpcontroller;

private:
    // Hands argv[1] to a Narrix already running for this user; true if it took it.
    bool HandOverToRunningInstance();
    void ListenForOpenRequests();
    void StartRecoveryCopy();
    void HandleTerminationSignals();

    NarrixFrame* m_frame;
    std::unique_ptr<NarrixSingleInstance> m_instance;
    // Documents handed over while a modal dialog is up are opened after it.
    std::unique_ptr<NarrixModalTracker> m_modals;
    std::unique_ptr<RecoveryCopy> m_recovery;
    unsigned m_signalSources[3] = {0, 0, 0};

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(NarrixApp);

#endif
