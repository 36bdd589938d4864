// The program's entry point: everything happens in the toolkit's entry, which creates
// NarrixApp and runs its main loop.
#include <wx/init.h>

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
