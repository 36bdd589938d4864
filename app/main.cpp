// The program's entry point: everything happens in the toolkit's entry, which creates
// NarrixApp and runs its main loop. Before it, the character type is made UTF-8 when
// the environment leaves the program in the C locale, so that a document named on the
// command line with letters outside ASCII ("Grüße.t2s") keeps its name.
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/strconv.h>
#include <wx/string.h>

#include "document/NarrixTranslations.h"
#include "voice/NarrixVoiceList.h"

namespace {

// True when the environment named no locale but C (or POSIX) and the character type is
// now C.UTF-8 instead.
bool UseUtf8CharactersInTheCLocale()
{
    const char* current = std::setlocale(LC_CTYPE, "");
    if (current && std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0)
        return false;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

// The toolkit's entry, with the arguments in the encoding now in force.
int RunToolkit(int argc, char** argv, bool utf8)
{
    if (!utf8)
        return wxEntry(argc, argv);
    // The toolkit's own conversion of the arguments keeps the encoding the environment
    // named when the program was loaded (ASCII): convert them with the one now in force.
    std::vector<std::wstring> texts;
    for (int i = 0; i < argc; ++i) {
        wxString text(argv[i], wxConvLibc);
        if (text.empty() && argv[i][0] != '\0')
            text = wxString(argv[i], wxConvLocal);
        texts.push_back(text.ToStdWstring());
    }
    std::vector<wchar_t*> args;
    for (std::wstring& text : texts)
        args.push_back(&text[0]);
    args.push_back(nullptr);
    return wxEntry(argc, args.data());
}

} // namespace

int main(int argc, char** argv)
{
    const bool utf8 = UseUtf8CharactersInTheCLocale();
    NarrixTranslations::FollowLanguageInSystemMessages();
    // The voices are gathered on a thread of their own once the window is up; the change
    // to the whole process that the engines' start makes is made now, while this is the
    // only thread.
    NarrixVoiceList::Prepare();
    return RunToolkit(argc, argv, utf8);
}
