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

// Once the window manager has framed the window, for a short while: when its frame came
// on top of the size the window was given (the toolkit keeps the client size then), the
// size is asked for again; when it put the window elsewhere than asked, the place is.
// Any other size (the user's, a tiling window manager's) and, after that while, any
// change at all is left alone.
void NarrixWindowPlace::Check()
{
    const wxSize frame = WindowManagerFrame(m_window);
    if (m_size != wxDefaultSize && frame.y > 0 && !m_window->IsMaximized() && !m_window->IsIconized()) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_framed) {
            m_framed = true;
            m_framedAt = now;
        }
        const wxSize size = m_window->GetSize();
        const bool frameOnTop = size != m_size && (size.x - m_size.x == frame.x || size.y - m_size.y == frame.y);
        const bool moved = m_pos != wxDefaultPosition && m_window->GetPosition() != m_pos;
        if (now - m_framedAt < kSettling && m_corrections < kMostCorrections && (frameOnTop || moved)) {
            ++m_corrections;
            if (frameOnTop)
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
