// NarrixWindowPlace: the outer size given again when the window manager's frame arrives.
#include "app/NarrixWindowPlace.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace {

// A window manager that will not take the size is not argued with for ever.
const int kMostCorrections = 3;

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
    m_corrections = 0;
    m_placed = false;
    if (pos != wxDefaultPosition)
        m_window->Move(pos);
    m_window->SetSize(size);
    m_frameSeen = WindowManagerFrame(m_window);
    KeepNormalRect();
}

void NarrixWindowPlace::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The frame's thickness has changed since the size was given (the window manager's
    // frame became known after the window was shown): the toolkit kept the client size
    // and the frame came on top. The outer size is given again.
    // Once it has its size inside a frame of the window manager, later changes (the user's,
    // maximising) are left alone.
    const wxSize frame = WindowManagerFrame(m_window);
    if (!m_placed && m_size != wxDefaultSize && !m_window->IsMaximized() && !m_window->IsIconized()) {
        if (frame != m_frameSeen && m_window->GetSize() != m_size && m_corrections < kMostCorrections) {
            m_frameSeen = frame;
            ++m_corrections;
            m_window->SetSize(m_size);
        } else if (frame.y > 0 && m_window->GetSize() == m_size) {
            m_placed = true;
        }
    }
    KeepNormalRect();
}

void NarrixWindowPlace::OnMove(wxMoveEvent& event)
{
    event.Skip();
    KeepNormalRect();
}

void NarrixWindowPlace::KeepNormalRect()
{
    if (!m_window->IsMaximized() && !m_window->IsIconized() && !m_window->IsFullScreen())
        m_normal = m_window->GetRect();
}
