// Entry point of the GUI tests: the real application object is started as the
// program starts it (main window built and shown) on the Xvfb display, then the
// GoogleTest cases run on the GUI thread, pumping events as they need.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "app/NarrixApp.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new NarrixApp);
    char arg0[] = "narrix_gui_tests";
    char* args[] = {arg0, nullptr};
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, args))
        return 2;
    if (!wxTheApp->CallOnInit())
        return 3;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
