// NarrixApp: start-up (image handlers, help book, main window, the document named on
// the command line) and shutdown (the help controller goes with the main loop).
#include "app/NarrixApp.h"

#include <csignal>

#include <glib-unix.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/NarrixFrame.h"
#include "editor/NarrixRichEdit.h"
#include "app/NarrixHelpController.h"
#include "app/NarrixModalTracker.h"
#include "app/NarrixSingleInstance.h"
#include "document/NarrixTranslations.h"
#include "document/RecoveryCopy.h"
#include "voice/NarrixVoiceList.h"

wxIMPLEMENT_APP_NO_MAIN(NarrixApp);

wxBEGIN_EVENT_TABLE(NarrixApp, NarrixAppBase)
wxEND_EVENT_TABLE()

namespace {

// The help book is the program's own path with ".htb" appended, where there is one (a
// program run from its build folder). An installed program finds it as
// share/narrix/narrix.htb of its own prefix, else of the prefix it was built for. A bare
// command name found through the search path is made absolute from the program's real
// location.
wxString HelpBookPath(const wxString& argv0)
{
    wxString program = argv0;
    if (!program.Contains(wxFILE_SEP_PATH))
        program = wxStandardPaths::Get().GetExecutablePath();
    const wxString beside = wxFileName(program).GetAbsolutePath() + ".htb";
    if (wxFileExists(beside))
        return beside;
    wxFileName installed(wxFileName(program).GetAbsolutePath());
    installed.RemoveLastDir();
    installed.AppendDir("share");
    installed.AppendDir("narrix");
    installed.SetFullName("narrix.htb");
    installed.Normalize(wxPATH_NORM_DOTS);
    if (installed.FileExists())
        return installed.GetFullPath();
    const wxString configured = wxString::FromUTF8(NARRIX_HELP_DIR "/narrix.htb");
    return wxFileExists(configured) ? configured : beside;
}

const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

gboolean OnTerminationSignal(gpointer signal)
{
    wxGetApp().EndBySignal(GPOINTER_TO_INT(signal));
    return G_SOURCE_REMOVE;
}

// `narrix --speak-clipboard` and `narrix --speak-selection`: read what was copied, or
// what is selected in any program, instead of opening a document.
bool IsSpeakRequest(const wxString& argument)
{
    return argument == NarrixSingleInstance::kSpeakClipboard || argument == NarrixSingleInstance::kSpeakSelection;
}

} // namespace

NarrixApp::NarrixApp() : m_helpcontroller(nullptr), m_frame(nullptr)
{
}

NarrixApp::~NarrixApp() = default;

bool NarrixApp::OnInit()
{
    NarrixTranslations::Start(NarrixTranslations::kWithToolkit);
    if (argc > 1 && HandOverToRunningInstance()) {
        // The running Narrix opens the document: this start ends quietly.
        CallAfter([this] { ExitMainLoop(); });
        return true;
    }

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);

    m_helpcontroller = new NarrixHelpController(wxHF_CONTENTS | wxHF_INDEX | wxHF_SEARCH | wxHF_BOOKMARKS | wxHF_PRINT |
                                                    wxHF_FLAT_TOOLBAR | wxHF_MERGE_BOOKS,
                                                nullptr);

    m_frame = new NarrixFrame(nullptr, ID_MAIN_FRAME, wxGetTranslation("Untitled"), wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_FRAME_STYLE);
    StartRecoveryCopy();
    HandleTerminationSignals();
    m_frame->RestoreRememberedSettings();
    m_frame->Show(true);
    // The pronunciation rules are read before any command can speak.
    CallAfter([this] {
        if (m_frame)
            m_frame->LoadPronunciationRules();
    });
    // The speech engines start and the voices are gathered on a thread of their own now
    // that the window is on its way to the screen, so that they do not compete with its
    // making; its voice controls fill themselves the moment the list is ready.
    NarrixVoiceList::Start();
    // Typing right after the start goes into the text.
    m_frame->Getm_pRichEdit()->SetFocus();
    // The document is read once the window is up at its size: the text view lays a text
    // out for the width it has, and a very long paragraph costs seconds each time (a
    // window that changed size after the text was in would pay twice).
    // What a Narrix that crashed or was killed left unsaved is offered first, then the
    // document named on the command line is opened (with the save question, if a text
    // was restored).
    CallAfter([this] { OfferRecoveredText(); });
    if (argc > 1 && IsSpeakRequest(argv[1])) {
        const bool selection = argv[1] == NarrixSingleInstance::kSpeakSelection;
        CallAfter([this, selection] { m_frame->SpeakClipboard(selection); });
    } else if (argc > 1) {
        const wxString document = argv[1];
        CallAfter([this, document] { OpenFile(document); });
    }
    // Reading the book costs a noticeable moment (the toolkit loads the desktop's file
    // types for it): it is done once the window is up, before any command can ask for it.
    const wxString book = HelpBookPath(argv[0]);
    CallAfter([this, book] {
        if (m_helpcontroller)
            m_helpcontroller->Initialize(book, 0);
    });
    ListenForOpenRequests();
    return true;
}

bool NarrixApp::HandOverToRunningInstance()
{
    const wxString request = IsSpeakRequest(argv[1]) ? argv[1] : wxFileName(argv[1]).GetAbsolutePath();
    return NarrixSingleInstance().SendToRunning(request.utf8_string());
}

void NarrixApp::ListenForOpenRequests()
{
    m_instance.reset(new NarrixSingleInstance);
    m_modals.reset(new NarrixModalTracker);
    const bool listening = m_instance->Listen([this](const std::string& path) {
        CallAfter([this, path] {
            m_modals->RunOutsideModal([this, path] {
                if (IsSpeakRequest(path))
                    SpeakClipboard(path == NarrixSingleInstance::kSpeakSelection);
                else
                    OpenFile(wxString::FromUTF8(path));
                if (m_frame && wxTopLevelWindows.Find(m_frame))
                    m_frame->Raise();
            });
        });
    });
    if (!listening) {
        m_instance.reset();
        m_modals.reset();
    }
}

void NarrixApp::StartRecoveryCopy()
{
    m_recovery.reset(new RecoveryCopy(std::make_unique<RecoveryStore>()));
    if (!m_recovery->Start()) {
        m_recovery.reset();
        return;
    }
    m_frame->SetRecoveryCopy(m_recovery.get());
}

void NarrixApp::OfferRecoveredText()
{
    if (!m_recovery || !m_frame || !wxTopLevelWindows.Find(m_frame))
        return;
    RecoveryStore& store = m_recovery->Store();
    for (const RecoveryStore::Orphan& orphan : store.FindOrphans()) {
        RecoveryStore::Contents contents;
        if (!RecoveryStore::Read(orphan.path, &contents) || contents.text.empty()) {
            store.Discard(orphan); // nothing in it to give back
            continue;
        }
        const wxString when = wxDateTime(orphan.written).Format("%c");
        const wxString message = contents.source.empty()
            ? wxString::Format(wxGetTranslation("Narrix ended before your text was saved. A copy of it from %s was "
                                                "kept.\n\nRestore it as an unsaved document, or discard it?"),
                               when)
            : wxString::Format(wxGetTranslation("Narrix ended before your changes to \"%s\" were saved. A copy of the "
                                                "text from %s was kept.\n\nRestore it as an unsaved document, or "
                                                "discard it?"),
                               wxFileName(wxString::FromUTF8(contents.source)).GetFullName(), when);
        wxMessageDialog ask(m_frame, message, "Narrix", wxYES_NO | wxICON_QUESTION);
        ask.SetYesNoLabels(wxGetTranslation("&Restore"), wxGetTranslation("&Discard"));
        const int answer = ask.ShowModal();
        if (answer == wxID_YES) {
            // Taken over as this session's copy: it stays until the text is saved or given up.
            store.Adopt(orphan);
            m_frame->RestoreRecoveredText(contents);
            return;
        }
        if (answer != wxID_NO)
            return; // no answer: the copy waits for the next start
        store.Discard(orphan);
    }
}

void NarrixApp::HandleTerminationSignals()
{
    // Dispatched by the event loop, which runs also while a dialog or an export's
    // progress is up. A signal ignored from the start (a job a script started in the
    // background, nohup) stays ignored.
    for (size_t i = 0; i < 3; ++i) {
        struct sigaction current;
        if (sigaction(kTerminationSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        m_signalSources[i] = g_unix_signal_add(kTerminationSignals[i], OnTerminationSignal,
                                               GINT_TO_POINTER(kTerminationSignals[i]));
    }
}

void NarrixApp::EndBySignal(int signal)
{
    if (m_frame && wxTopLevelWindows.Find(m_frame)) {
        // The export's hidden file goes; the text not saved is in the recovery copy,
        // which the next start offers back.
        m_frame->AbandonExport();
        m_frame->KeepRecoveryCopyNow();
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int NarrixApp::OnExit()
{
    for (unsigned& source : m_signalSources)
        if (source) {
            g_source_remove(source);
            source = 0;
        }
    m_recovery.reset();
    m_instance.reset();
    delete m_helpcontroller;
    m_helpcontroller = nullptr;
    return wxApp::OnExit();
}

void NarrixApp::MacOpenFile(const wxString& path)
{
    OpenFile(path);
}

void NarrixApp::OpenFile(const wxString& path)
{
    // The window may be gone already when a request from the desktop arrives late.
    if (!m_frame || !wxTopLevelWindows.Find(m_frame) || m_frame->IsBeingDeleted())
        return;
    if (m_frame->AskSaveDocument()) {
        m_frame->RememberRecentFile(path);
        m_frame->OpenOrImport(path);
    }
}

void NarrixApp::SpeakClipboard(bool selection)
{
    if (m_frame && wxTopLevelWindows.Find(m_frame) && !m_frame->IsBeingDeleted())
        m_frame->SpeakClipboard(selection);
}
