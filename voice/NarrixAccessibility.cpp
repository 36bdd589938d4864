// NarrixAccessibility: names, label links and the status bar's role and text, set on
// the accessible objects (ATK) of the GTK widgets behind the wx controls. The GTK
// accessibility bridge carries them to the AT-SPI bus, where Orca reads them.
#include "voice/NarrixAccessibility.h"

#include <cstring>

#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

#ifdef __WXGTK__
AtkObject* AccessibleOf(wxWindow* window)
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

// Sets the name unless the object already has it: every real change is announced on
// the bus, so repeating the same text would make a screen reader repeat it too.
void SetAccessibleName(AtkObject* accessible, const wxString& name)
{
    if (!accessible)
        return;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const char* current = atk_object_get_name(accessible);
    if (current && std::strcmp(current, utf8.data()) == 0)
        return;
    atk_object_set_name(accessible, utf8.data());
}

// The text entry of a spin control or combo box, the button that opens a combo box's
// list and the text view inside a multi-line text control are where the keyboard focus
// goes; a screen reader speaks their names,
// not the outer widget's. Internal children are included (gtk_container_forall).
void NameInnerParts(GtkWidget* widget, const wxString& name)
{
    if (!GTK_IS_CONTAINER(widget))
        return;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            const wxString& childName = *static_cast<const wxString*>(data);
            if (GTK_IS_ENTRY(child) || GTK_IS_BUTTON(child) || GTK_IS_TEXT_VIEW(child))
                SetAccessibleName(gtk_widget_get_accessible(child), childName);
            NameInnerParts(child, childName);
        },
        const_cast<wxString*>(&name));
}
#endif

} // namespace

void NarrixAccessibility::Name(wxWindow* control, const wxString& name)
{
#ifdef __WXGTK__
    if (!control)
        return;
    SetAccessibleName(AccessibleOf(control), name);
    NameInnerParts(static_cast<GtkWidget*>(control->GetHandle()), name);
#endif
}

void NarrixAccessibility::Label(wxWindow* control, wxWindow* label)
{
    if (!control || !label)
        return;
    Name(control, NameFromLabel(label->GetLabel()));
#ifdef __WXGTK__
    AtkObject* controlAccessible = AccessibleOf(control);
    AtkObject* labelAccessible = AccessibleOf(label);
    if (controlAccessible && labelAccessible) {
        atk_object_add_relationship(controlAccessible, ATK_RELATION_LABELLED_BY, labelAccessible);
        atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, controlAccessible);
    }
#endif
}

void NarrixAccessibility::ExposeStatus(wxStatusBar* bar, const wxString& text)
{
#ifdef __WXGTK__
    // wx draws the status bar on a plain container widget, which GTK reports as a
    // nameless panel: give it the status bar role and the shown text as its name,
    // which is what Orca speaks when asked to read the status bar.
    AtkObject* accessible = AccessibleOf(bar);
    if (!accessible)
        return;
    if (atk_object_get_role(accessible) != ATK_ROLE_STATUSBAR)
        atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    SetAccessibleName(accessible, text);
#endif
}

wxString NarrixAccessibility::NameFromLabel(const wxString& label)
{
    wxString name = wxStripMenuCodes(label, wxStrip_Mnemonics);
    name.Trim(true).Trim(false);
    if (name.EndsWith(":")) {
        name.RemoveLast();
        name.Trim(true);
    }
    return name;
}
