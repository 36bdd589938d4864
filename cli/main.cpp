// narrix-export: renders a Narrix document or a text into a sound file from the
// command line (see NarrixExportCommand.h). Needs no display.
#include <csignal>
#include <cstdio>

#include <wx/init.h>

#include "document/NarrixTranslations.h"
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
    NarrixExportCommand command(stdout, stderr);
    const int status = command.Run(argc, argv);
    // Interrupted: the file is gone; the program ends by the signal, as the shell
    // expects of a program it stopped.
    if (const int signal = command.InterruptingSignal()) {
        std::fflush(nullptr);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
