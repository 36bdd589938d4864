/* A drag source for the drop test: a window with one button at X, Y that gives the file
 * PATH, when dragged, as a list of files (text/uri-list) and as text, the way a file
 * manager does. Prints "dropped" when a drag has ended.
 *   narrix_drag_source PATH X Y */
#include <stdio.h>
#include <stdlib.h>

#include <gtk/gtk.h>

static char* uri;

static void OnDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                      gpointer user)
{
    if (info == 1) {
        char* uris[] = {uri, NULL};
        gtk_selection_data_set_uris(data, uris);
    } else {
        gtk_selection_data_set_text(data, uri, -1);
    }
}

static void OnDragEnd(GtkWidget* widget, GdkDragContext* context, gpointer user)
{
    printf("dropped\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    gtk_init(&argc, &argv);
    uri = g_filename_to_uri(argv[1], NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "narrix drag source");
    GtkWidget* button = gtk_button_new_with_label("file");
    gtk_container_add(GTK_CONTAINER(window), button);
    GtkTargetEntry targets[] = {{"text/uri-list", 0, 1}, {"UTF8_STRING", 0, 2}};
    gtk_drag_source_set(button, GDK_BUTTON1_MASK, targets, 2, GDK_ACTION_COPY | GDK_ACTION_MOVE);
    g_signal_connect(button, "drag-data-get", G_CALLBACK(OnDataGet), NULL);
    g_signal_connect(button, "drag-end", G_CALLBACK(OnDragEnd), NULL);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 60);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_free(uri);
    return 0;
}
