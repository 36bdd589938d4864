// Entry point of the GUI tests: the real application object is started as the
// program starts it (main window built and shown) on the Xvfb display, then the
// GoogleTest cases run on the GUI thread, pumping events as they need. Toolkit
// assertions fail the running test rather than showing a box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/debug.h>
#include <wx/string.h>

#include "tests/support/NarrixStart.h"

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Settings and rules files go to a folder of this run, never into the real home.
    char config[] = "/tmp/narrix-gui-config.XXXXXX";
    if (!mkdtemp(config))
        return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    if (!StartNarrix("narrix_gui_tests", [] { wxSetAssertHandler(FailOnAssert); }))
        return 2;
    const int result = RUN_ALL_TESTS();
    StopNarrix();
    std::system(("rm -rf '" + std::string(config) + "'").c_str());
    return result;
}
