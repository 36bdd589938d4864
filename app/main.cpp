// The program's entry point: everything happens in the toolkit's entry, which creates
// NarrixApp and runs its main loop. Before it, the character type is made UTF-8 when
// the environment leaves the program in the C locale, so that a document named on the
// command line with letters outside ASCII ("Grüße.t2s") keeps its name.
#include <clocale>
#include <cstring>

#include <wx/init.h>

namespace {

void UseUtf8CharactersInTheCLocale()
{
    const char* current = std::setlocale(LC_CTYPE, "");
    if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

int main(int argc, char** argv)
{
    UseUtf8CharactersInTheCLocale();
    return wxEntry(argc, argv);
}
