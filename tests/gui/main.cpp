// Entry point of the GUI tests: the real application object is started as the
// program starts it (main window built and shown) on the Xvfb display, then the
// GoogleTest cases run on the GUI thread, pumping events as they need. Toolkit
// assertions fail the running test rather than showing a box.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/NarrixApp.h"

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new NarrixApp);
    char arg0[] = "narrix_gui_tests";
    char* args[] = {arg0, nullptr};
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, args))
        return 2;
    wxSetAssertHandler(FailOnAssert);
    // Errors logged by the program go to stderr, not to a modal box.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return 3;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
