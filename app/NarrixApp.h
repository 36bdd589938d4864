// NarrixApp: the application object. It owns the help controller, creates the main
// window, opens a document named on the command line or handed over by the desktop,
// and deletes the help controller when the main loop ends.
#ifndef NARRIX_APP_NARRIXAPP_H
#define NARRIX_APP_NARRIXAPP_H

#include <memory>

#include <wx/app.h>

class NarrixFrame;
class NarrixModalTracker;
class NarrixSingleInstance;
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

    wxHtmlHelpController* m_helpcontroller;

private:
    // Hands argv[1] to a Narrix already running for this user; true if it took it.
    bool HandOverToRunningInstance();
    void ListenForOpenRequests();

    NarrixFrame* m_frame;
    std::unique_ptr<NarrixSingleInstance> m_instance;
    // Documents handed over while a modal dialog is up are opened after it.
    std::unique_ptr<NarrixModalTracker> m_modals;

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(NarrixApp);

#endif
