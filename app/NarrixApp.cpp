// NarrixApp: start-up (image handlers, help book, main window, the document named on
// the command line) and shutdown (the help controller goes with the main loop).
#include "app/NarrixApp.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/NarrixFrame.h"
#include "editor/NarrixRichEdit.h"
#include "app/NarrixModalTracker.h"
#include "app/NarrixSingleInstance.h"
#include "app/NarrixTranslations.h"
#include "voice/NarrixVoiceList.h"

wxIMPLEMENT_APP_NO_MAIN(NarrixApp);

wxBEGIN_EVENT_TABLE(NarrixApp, NarrixAppBase)
wxEND_EVENT_TABLE()

namespace {

// The help book is the program's own path with ".htb" appended. A bare command name
// found through the search path is made absolute from the program's real location.
wxString HelpBookPath(const wxString& argv0)
{
    wxString program = argv0;
    if (!program.Contains(wxFILE_SEP_PATH))
        program = wxStandardPaths::Get().GetExecutablePath();
    return wxFileName(program).GetAbsolutePath() + ".htb";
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

    m_helpcontroller = new wxHtmlHelpController(wxHF_CONTENTS | wxHF_INDEX | wxHF_SEARCH | wxHF_BOOKMARKS | wxHF_PRINT |
                                                    wxHF_FLAT_TOOLBAR | wxHF_MERGE_BOOKS,
                                                nullptr);

    m_frame = new NarrixFrame(nullptr, ID_MAIN_FRAME, wxGetTranslation("Untitled"), wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_FRAME_STYLE);
    m_frame->Show(true);
    // The speech engines start and the voices are gathered on a thread of their own now
    // that the window is on its way to the screen, so that they do not compete with its
    // making; its voice controls fill themselves the moment the list is ready.
    NarrixVoiceList::Start();
    // Typing right after the start goes into the text.
    m_frame->Getm_pRichEdit()->SetFocus();
    // The document is read once the window is up at its size: the text view lays a text
    // out for the width it has, and a very long paragraph costs seconds each time (a
    // window that changed size after the text was in would pay twice).
    if (argc > 1) {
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
    const wxString path = wxFileName(argv[1]).GetAbsolutePath();
    return NarrixSingleInstance().SendToRunning(path.utf8_string());
}

void NarrixApp::ListenForOpenRequests()
{
    m_instance.reset(new NarrixSingleInstance);
    m_modals.reset(new NarrixModalTracker);
    const bool listening = m_instance->Listen([this](const std::string& path) {
        CallAfter([this, path] {
            m_modals->RunOutsideModal([this, path] {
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

int NarrixApp::OnExit()
{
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
    if (m_frame->AskSaveDocument())
        m_frame->OpenDocument(path);
}
