// NarrixWordFollower: the GTK text view's visible part, its scroll bar and wheel, and
// the turn of the view to the spoken word.
#include "editor/NarrixWordFollower.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include "speech/NarrixTTS.h"

namespace {

// Where the spoken word's line comes to stand when the view turns to it: a fifth of the
// view's height from the top, so that the lines before it are still seen.
const double kLineAlign = 0.2;
// How long a turn of the view to a line may take before it is asked for again.
const std::chrono::milliseconds kTurnPatience(1000);

gboolean OnBarPressed(GtkWidget*, GdkEvent*, gpointer follower)
{
    static_cast<NarrixWordFollower*>(follower)->UserScrolled(true);
    return FALSE;
}

gboolean OnBarReleased(GtkWidget*, GdkEvent*, gpointer follower)
{
    static_cast<NarrixWordFollower*>(follower)->UserScrolled(false);
    return FALSE;
}

} // namespace

void NarrixWordFollower::Attach(wxTextCtrl* text)
{
    text->SetClientObject(new NarrixWordFollower(text));
}

// The GTK handlers go with the control's widgets, which go before this object.
NarrixWordFollower::NarrixWordFollower(wxTextCtrl* text) : m_text(text)
{
    m_text->Bind(EVT_NARRIX_SPOKEN_WORD, [this](wxCommandEvent& event) {
        ShowWord(event.GetInt(), event.GetExtraLong());
        event.Skip();
    });
    // The paging keys move the view with the insertion point. With Alt they move the
    // speech instead (Next/Previous Paragraph), which the view is to follow.
    m_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        switch (event.AltDown() ? WXK_NONE : event.GetKeyCode()) {
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
        case WXK_UP:
        case WXK_DOWN:
        case WXK_HOME:
        case WXK_END: UserScrolled(false); break;
        default: break;
        }
        event.Skip();
    });
    // The wheel reaches the toolkit's handler on the text view, which keeps GTK's signal
    // from other handlers.
    m_text->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
        UserScrolled(false);
        event.Skip();
    });
    if (GtkWidget* scrolled = m_text->GetHandle(); scrolled && GTK_IS_SCROLLED_WINDOW(scrolled)) {
        if (GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled))) {
            g_signal_connect(bar, "button-press-event", G_CALLBACK(OnBarPressed), this);
            g_signal_connect(bar, "button-release-event", G_CALLBACK(OnBarReleased), this);
        }
    }
}

GtkWidget* NarrixWordFollower::TextView() const
{
    GtkWidget* handle = m_text->GetHandle();
    GtkWidget* view = handle && GTK_IS_BIN(handle) ? gtk_bin_get_child(GTK_BIN(handle)) : nullptr;
    return view && GTK_IS_TEXT_VIEW(view) ? view : nullptr;
}

void NarrixWordFollower::UserScrolled(bool holding)
{
    m_holding = holding;
    m_scrolled = true;
    m_lastScroll = std::chrono::steady_clock::now();
}

void NarrixWordFollower::ShowWord(long from, long to)
{
    if (m_holding || (m_scrolled && std::chrono::steady_clock::now() - m_lastScroll < kStayAfterScroll))
        return;
    GtkWidget* view = TextView();
    if (!view || m_text->IsFrozen())
        return;
    GtkTextView* textView = GTK_TEXT_VIEW(view);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(textView);
    GtkTextIter first, last;
    gtk_text_buffer_get_iter_at_offset(buffer, &first, gint(from));
    gtk_text_buffer_get_iter_at_offset(buffer, &last, gint(to > from ? to - 1 : from));
    GdkRectangle visible, begin, end;
    gtk_text_view_get_visible_rect(textView, &visible);
    gtk_text_view_get_iter_location(textView, &first, &begin);
    gtk_text_view_get_iter_location(textView, &last, &end);
    if (begin.y >= visible.y && end.y + end.height <= visible.y + visible.height)
        return;
    // A turn to this line asked for a moment ago may still be under way (a long text is
    // laid out a piece at a time before it can scroll there): asking again would start it
    // over with every word.
    const int line = gtk_text_iter_get_line(&first);
    const auto now = std::chrono::steady_clock::now();
    if (line == m_turnLine && now - m_turnAt < kTurnPatience)
        return;
    m_turnLine = line;
    m_turnAt = now;
    // Through a mark: the view scrolls once the lines up to the word are laid out, which
    // a long text does a piece at a time.
    GtkTextMark* mark = gtk_text_buffer_get_mark(buffer, "narrix-spoken-word");
    if (!mark)
        mark = gtk_text_buffer_create_mark(buffer, "narrix-spoken-word", &first, TRUE);
    else
        gtk_text_buffer_move_mark(buffer, mark, &first);
    gtk_text_view_scroll_to_mark(textView, mark, 0.0, TRUE, 0.0, kLineAlign);
}
