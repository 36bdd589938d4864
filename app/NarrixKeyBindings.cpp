// NarrixKeyBindings: GTK's widget bindings that take the menus' keys.
#include "app/NarrixKeyBindings.h"

#include <initializer_list>

#include <gtk/gtk.h>

void NarrixKeyBindings::FreeCommandKeys()
{
    gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    GtkBindingSet* bindings = gtk_binding_set_by_class(widgetClass);
    for (guint key : {GDK_KEY_F1, GDK_KEY_KP_F1})
        gtk_binding_entry_remove(bindings, key, GDK_CONTROL_MASK);
    g_type_class_unref(widgetClass);
}
