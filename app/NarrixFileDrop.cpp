// NarrixFileDrop: a wx file drop target on the window and a GTK handler of file lists
// on the editor's text view; see NarrixFileDrop.h.
#include "app/NarrixFileDrop.h"

#include <memory>
#include <vector>

#include <wx/dnd.h>
#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

class FileDropTarget : public wxFileDropTarget {
public:
    FileDropTarget(wxWindow* window, NarrixFileDrop::Handler onDrop) : m_window(window), m_onDrop(std::move(onDrop)) { }

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) override
    {
        if (paths.empty())
            return false;
        NarrixFileDrop::Handler onDrop = m_onDrop;
        m_window->CallAfter([onDrop, paths] { onDrop(paths); });
        return true;
    }

private:
    wxWindow* m_window;
    NarrixFileDrop::Handler m_onDrop;
};

#ifdef __WXGTK__
struct EditorDrop {
    wxWindow* window;
    NarrixFileDrop::Handler onDrop;
};

GdkAtom UriList()
{
    return gdk_atom_intern_static_string("text/uri-list");
}

bool OffersFiles(GdkDragContext* context)
{
    std::vector<std::string> targets;
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
        targets.push_back(name ? name : "");
        g_free(name);
    }
    return NarrixFileDrop::IsFileDrop(targets);
}

// GTK hands a drop's data to the view only in a type of its list of targets: the view
// (which builds that list afresh from its buffer) is given file lists each time.
void AcceptFileLists(GtkWidget* view)
{
    GtkTargetList* own = gtk_drag_dest_get_target_list(view);
    if (own && gtk_target_list_find(own, UriList(), nullptr))
        return;
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    if (own) {
        gint count = 0;
        GtkTargetEntry* table = gtk_target_table_new_from_list(own, &count);
        gtk_target_list_add_table(targets, table, static_cast<guint>(count));
        gtk_target_table_free(table, count);
    }
    gtk_target_list_add_uri_targets(targets, 0);
    gtk_drag_dest_set_target_list(view, targets);
    gtk_target_list_unref(targets);
}

// The text view's own handlers run unless these take the drag: a file list is the
// window's to open, not text to insert.
gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (!OffersFiles(context))
        return FALSE;
    AcceptFileLists(widget);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (!OffersFiles(context))
        return FALSE;
    AcceptFileLists(widget);
    gtk_drag_get_data(widget, context, UriList(), time);
    return TRUE;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint time, gpointer user)
{
    if (gtk_selection_data_get_target(data) != UriList())
        return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    const wxArrayString paths = bytes && length > 0
        ? NarrixFileDrop::PathsFromUriList(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)))
        : wxArrayString();
    // Copied, never moved: the files stay where they are.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (paths.empty())
        return;
    EditorDrop* drop = static_cast<EditorDrop*>(user);
    NarrixFileDrop::Handler onDrop = drop->onDrop;
    drop->window->CallAfter([onDrop, paths] { onDrop(paths); });
}

void InstallOnTextView(wxTextCtrl* editor, wxWindow* window, const NarrixFileDrop::Handler& onDrop)
{
    GtkWidget* outer = static_cast<GtkWidget*>(editor->GetHandle());
    GtkWidget* view = outer && GTK_IS_BIN(outer) ? gtk_bin_get_child(GTK_BIN(outer)) : nullptr;
    if (!view || !GTK_IS_TEXT_VIEW(view))
        return;
    EditorDrop* drop = new EditorDrop{window, onDrop};
    g_signal_connect(view, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
    g_signal_connect_data(view, "drag-data-received", G_CALLBACK(OnDragDataReceived), drop,
                          [](gpointer data, GClosure*) { delete static_cast<EditorDrop*>(data); },
                          GConnectFlags(0));
}
#endif

} // namespace

void NarrixFileDrop::Install(wxWindow* window, wxTextCtrl* editor, Handler onDrop)
{
    window->SetDropTarget(new FileDropTarget(window, onDrop));
#ifdef __WXGTK__
    if (editor)
        InstallOnTextView(editor, window, onDrop);
#endif
}

bool NarrixFileDrop::IsFileDrop(const std::vector<std::string>& targets)
{
    bool uris = false;
    for (const std::string& t : targets) {
        // A link dragged out of a web browser is text to insert, not files to open.
        if (t == "_NETSCAPE_URL" || t == "text/x-moz-url")
            return false;
        uris = uris || t == "text/uri-list";
    }
    return uris;
}

wxArrayString NarrixFileDrop::PathsFromUriList(const std::string& uris)
{
    wxArrayString paths;
#ifdef __WXGTK__
    gchar** list = g_uri_list_extract_uris(uris.c_str());
    for (gchar** uri = list; uri && *uri; ++uri) {
        if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.push_back(wxString::FromUTF8(file));
            g_free(file);
        }
    }
    g_strfreev(list);
#endif
    return paths;
}
