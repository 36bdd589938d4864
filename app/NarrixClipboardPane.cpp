// NarrixClipboardPane: a title, a Close button and a read-only text view.
#include "app/NarrixClipboardPane.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "voice/NarrixAccessibility.h"

namespace {

// A word selected in the view must not become the desktop's selection (X's PRIMARY): the
// next "read what I selected" would read that word instead of what the user selected
// in another program. The text view takes part in that selection from its realisation
// to its unrealisation, where it leaves it again: it is given back to it for that.
void KeepOutOfThePrimarySelection(GtkWidget* view, gpointer)
{
    gtk_text_buffer_remove_selection_clipboard(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)),
                                               gtk_widget_get_clipboard(view, GDK_SELECTION_PRIMARY));
}

void GiveBackThePrimarySelection(GtkWidget* view, gpointer)
{
    gtk_text_buffer_add_selection_clipboard(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)),
                                            gtk_widget_get_clipboard(view, GDK_SELECTION_PRIMARY));
}

} // namespace

NarrixClipboardPane::NarrixClipboardPane(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    m_title = new wxStaticText(this, wxID_ANY, wxEmptyString);
    wxButton* close = new wxButton(this, ID_CLOSE_CLIPBOARD_PANE, wxGetTranslation("Close"), wxDefaultPosition,
                                   wxDefaultSize, wxBU_EXACTFIT);
    m_text =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
    NarrixAccessibility::Name(m_text, wxGetTranslation("Text being read"));
    GtkWidget* handle = m_text->GetHandle();
    if (GtkWidget* view = handle && GTK_IS_BIN(handle) ? gtk_bin_get_child(GTK_BIN(handle)) : nullptr) {
        if (gtk_widget_get_realized(view))
            KeepOutOfThePrimarySelection(view, nullptr);
        g_signal_connect_after(view, "realize", G_CALLBACK(KeepOutOfThePrimarySelection), nullptr);
        g_signal_connect(view, "unrealize", G_CALLBACK(GiveBackThePrimarySelection), nullptr);
    }

    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_title, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    top->Add(close, 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(top, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
    rows->Add(m_text, 1, wxEXPAND);
    SetSizer(rows);
}

void NarrixClipboardPane::ShowText(const wxString& text, bool fromSelection)
{
    m_title->SetLabel(fromSelection ? wxGetTranslation("Reading the text selected in another program")
                                    : wxGetTranslation("Reading the text on the clipboard"));
    m_text->ChangeValue(text);
    m_text->SetInsertionPoint(0);
}
