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

NarrixApp::NarrixApp() : m_helpcontroller(nullptr), m_frame(nullptr) {}

bool NarrixApp::OnInit()
{
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);

    m_helpcontroller = new wxHtmlHelpController(wxHF_CONTENTS | wxHF_INDEX | wxHF_SEARCH | wxHF_BOOKMARKS |
                                                    wxHF_PRINT | wxHF_FLAT_TOOLBAR | wxHF_MERGE_BOOKS,
                                                nullptr);
    m_helpcontroller->Initialize(HelpBookPath(argv[0]), 0);

    m_frame = new NarrixFrame(nullptr, ID_MAIN_FRAME, wxGetTranslation("Untitled"), wxDefaultPosition,
                              wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    if (argc > 1)
        OpenFile(argv[1]);
    m_frame->Show(true);
    return true;
}

int NarrixApp::OnExit()
{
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
    if (!m_frame)
        return;
    if (m_frame->AskSaveDocument())
        m_frame->OpenDocument(path);
}
