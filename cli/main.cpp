// narrix-export: renders a Narrix document or a text into a sound file from the
// command line (see NarrixExportCommand.h). Needs no display.
#include <cstdio>

#include <wx/init.h>

#include "app/NarrixTranslations.h"
#include "cli/NarrixExportCommand.h"

int main(int argc, char** argv)
{
    // Strings and conversions of the toolkit's base library; no GUI.
    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fputs("narrix-export: cannot initialise\n", stderr);
        return NarrixExportCommand::kFailed;
    }
    NarrixTranslations::FollowLanguageInSystemMessages();
    NarrixTranslations::Start(NarrixTranslations::kProgramOnly);
    return NarrixExportCommand(stdout, stderr).Run(argc, argv);
}
