// NarrixAccessibility: what a screen reader (Orca through AT-SPI) is told about the
// controls that GTK cannot describe by itself. A spin control or a voice chooser next
// to a plain text label comes out nameless, and wx draws its status bar itself, so
// the bus shows it as an empty panel. These functions set the names, the label links
// and the status bar's role and text on the GTK widgets' accessible objects.
// Outside GTK they do nothing.
#ifndef NARRIX_VOICE_NARRIXACCESSIBILITY_H
#define NARRIX_VOICE_NARRIXACCESSIBILITY_H

#include <wx/string.h>

class wxStatusBar;
class wxWindow;

class NarrixAccessibility {
public:
    // Gives the control the accessible name, and with it the parts a screen reader
    // lands on inside it: the text entry of a spin control or a combo box, the
    // button that opens a combo box's list, the text view of a multi-line text
    // control. A null control is ignored.
    static void Name(wxWindow* control, const wxString& name);

    // Names the control after the text label shown beside it (see NameFromLabel) and
    // links the two both ways (labelled-by and label-for relations).
    static void Label(wxWindow* control, wxWindow* label);

    // Shows the status bar on the accessibility bus as a status bar whose name is the
    // text it shows. Call it each time the text changes: a new text is announced as
    // a change of the name, the same text again announces nothing.
    static void ExposeStatus(wxStatusBar* bar, const wxString& text);

    // A label's text as a name: without mnemonic marks ("&"), without the blanks
    // around it and without a trailing colon ("Pitch:  " gives "Pitch").
    static wxString NameFromLabel(const wxString& label);
};

#endif
