// NarrixWindowPlace: the outer size given again when the window manager's frame arrives.
#include "app/NarrixWindowPlace.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace {

// A window manager that will not take the size is not argued with for ever.
const int kMostCorrections = 6;
const std::chrono::milliseconds kSettling(1500);

// What the window manager's frame adds to the window, as the window manager has put it
// around the window (nothing before it has, and without a window manager).
wxSize WindowManagerFrame(wxTopLevelWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    GdkWindow* gdk = widget && gtk_widget_get_realized(widget) ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk)
        return wxSize(0, 0);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return wxSize(frame.width - gdk_window_get_width(gdk), frame.height - gdk_window_get_height(gdk));
}

} // namespace

NarrixWindowPlace::NarrixWindowPlace(wxTopLevelWindow* window) : m_window(window)
{
    m_window->Bind(wxEVT_SIZE, &NarrixWindowPlace::OnSize, this);
    m_window->Bind(wxEVT_MOVE, &NarrixWindowPlace::OnMove, this);
    m_normal = m_window->GetRect();
}

NarrixWindowPlace::~NarrixWindowPlace()
{
    m_window->Unbind(wxEVT_SIZE, &NarrixWindowPlace::OnSize, this);
    m_window->Unbind(wxEVT_MOVE, &NarrixWindowPlace::OnMove, this);
}

void NarrixWindowPlace::Place(const wxPoint& pos, const wxSize& size)
{
    m_size = size;
    m_pos = pos;
    m_corrections = 0;
    m_framed = false;
    if (pos != wxDefaultPosition)
        m_window->Move(pos);
    m_window->SetSize(size);
    KeepNormalRect();
}

void NarrixWindowPlace::OnSize(wxSizeEvent& event)
{
    event.Skip();
    Check();
}

void NarrixWindowPlace::OnMove(wxMoveEvent& event)
{
    event.Skip();
    Check();
}

// Once the window manager has framed the window, the size (and the place) it was given
// is asked for again while it does not hold, for a short while: the toolkit kept the
// client size when the frame came, and the window manager may put the window where it
// likes, in several steps. After that, changes (the user's, maximising) are left alone.
void NarrixWindowPlace::Check()
{
    const wxSize frame = WindowManagerFrame(m_window);
    if (m_size != wxDefaultSize && frame.y > 0 && !m_window->IsMaximized() && !m_window->IsIconized()) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_framed) {
            m_framed = true;
            m_framedAt = now;
        }
        const bool moved = m_pos != wxDefaultPosition && m_window->GetPosition() != m_pos;
        if (now - m_framedAt < kSettling && m_corrections < kMostCorrections &&
            (m_window->GetSize() != m_size || moved)) {
            ++m_corrections;
            m_window->SetSize(m_size);
            if (moved)
                m_window->Move(m_pos);
        }
    }
    KeepNormalRect();
}

void NarrixWindowPlace::KeepNormalRect()
{
    if (!m_window->IsMaximized() && !m_window->IsIconized() && !m_window->IsFullScreen())
        m_normal = m_window->GetRect();
}
