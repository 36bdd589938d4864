// NarrixKeyBindings: frees the keys of the program's menus from GTK's own bindings, so
// that every shortcut works wherever the keyboard focus is in the window. GTK binds
// Ctrl+F1 on every widget ("show help": a tool tip shown from the keyboard) and the
// widget with the focus takes the key before the menus see it: after a voice is chosen
// in the chooser, Ctrl+F1 (Speak) did nothing.
#ifndef NARRIX_APP_NARRIXKEYBINDINGS_H
#define NARRIX_APP_NARRIXKEYBINDINGS_H

class NarrixKeyBindings {
public:
    // Removes the bindings, for the whole process; once is enough, more is harmless.
    static void FreeCommandKeys();
};

#endif
