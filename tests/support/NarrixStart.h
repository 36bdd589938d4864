// Starting the real application object in this process as the program starts it (main
// window built and shown on the display), and shutting it down again: used by the GUI
// tests' main() and by the benchmarks that drive the window.
#ifndef NARRIX_TESTS_SUPPORT_NARRIXSTART_H
#define NARRIX_TESTS_SUPPORT_NARRIXSTART_H

class NarrixFrame;

// Starts NarrixApp under the program name `name` and waits until the main window has
// filled its voice controls; errors the program logs go to stderr, not to a modal box.
// Its state folder (XDG_STATE_HOME, the recovery copies) is a new one of its own.
// The program's settings file is in a new, empty folder (XDG_CONFIG_HOME), so that
// nothing a test or a user left there counts; a test that starts the program twice to
// see what it remembers names its own folder in NARRIX_TEST_CONFIG_HOME.
// `beforeInit`, when given, runs once the toolkit is up and before the application's
// own start-up. Returns the main window, or null when the toolkit or the application
// did not start, or no voices came within a minute.
NarrixFrame* StartNarrix(const char* name, void (*beforeInit)() = nullptr);

// Shuts down what StartNarrix started.
void StopNarrix();

#endif
