// Starting and stopping the real application object in this process.
#include "tests/support/NarrixStart.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"
#include "tests/support/EventPump.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

// The state folder of the application started here (its recovery copies), private to
// this process and removed at the end.
std::string g_stateFolder;

// The folder the program keeps its settings in for this run (removed by StopNarrix when
// it was made here).
std::string g_madeConfigHome;

void UseOwnConfigHome()
{
    if (const char* given = std::getenv("NARRIX_TEST_CONFIG_HOME")) {
        setenv("XDG_CONFIG_HOME", given, 1);
        return;
    }
    char folder[] = "/tmp/narrix-config-XXXXXX";
    if (mkdtemp(folder)) {
        g_madeConfigHome = folder;
        setenv("XDG_CONFIG_HOME", folder, 1);
    }
}

} // namespace

NarrixFrame* StartNarrix(const char* name, void (*beforeInit)())
{
    char tmpl[] = "/tmp/narrix-state-XXXXXX";
    if (mkdtemp(tmpl)) {
        g_stateFolder = tmpl;
        setenv("XDG_STATE_HOME", tmpl, 1);
    }
    UseOwnConfigHome();
    wxApp::SetInstance(new NarrixApp);
    // The toolkit keeps argv for the life of the application.
    static char arg0[64];
    std::snprintf(arg0, sizeof arg0, "%s", name);
    static char* args[] = {arg0, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, args))
        return nullptr;
    if (beforeInit)
        beforeInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return nullptr;
    // The window fills its voice controls by itself once the voices are gathered, as it
    // does for a user: the tests start from there.
    NarrixFrame* frame = wxGetApp().GetMainFrame();
    if (frame && !PumpUntil([frame] { return frame->Getm_voicecombo()->GetCount() > 0; }, 60000)) {
        std::fprintf(stderr, "the main window's voice chooser was not filled within a minute\n");
        return nullptr;
    }
    return frame;
}

void StopNarrix()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
    if (!g_stateFolder.empty())
        std::filesystem::remove_all(g_stateFolder);
    if (!g_madeConfigHome.empty())
        wxFileName::Rmdir(g_madeConfigHome, wxPATH_RMDIR_RECURSIVE);
}
