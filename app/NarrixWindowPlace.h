// NarrixWindowPlace: gives the main window its outer size (the window manager's frame
// included) and, for a remembered place, its position, whatever the window manager's
// timing. A window shown before the window manager has said how thick its frame is gets
// the frame on top of the size it was given, and a window manager may place a window
// elsewhere than asked; size and place are given again once the frame is there. It also
// keeps the window's last rectangle while it is neither maximised nor minimised, which
// is what a maximised window is remembered by.
#ifndef NARRIX_APP_NARRIXWINDOWPLACE_H
#define NARRIX_APP_NARRIXWINDOWPLACE_H

#include <chrono>

#include <wx/event.h>
#include <wx/gdicmn.h>

class wxTopLevelWindow;

class NarrixWindowPlace {
public:
    explicit NarrixWindowPlace(wxTopLevelWindow* window);
    ~NarrixWindowPlace();

    // The outer size `size`, and the position `pos` unless it is wxDefaultPosition.
    void Place(const wxPoint& pos, const wxSize& size);
    // The window's outer rectangle when it was last neither maximised nor minimised.
    wxRect NormalRect() const { return m_normal; }

private:
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void Check();
    void KeepNormalRect();

    wxTopLevelWindow* m_window;
    wxSize m_size;
    wxPoint m_pos;
    int m_corrections = 0;
    // When the window manager's frame was first seen around the window.
    bool m_framed = false;
    std::chrono::steady_clock::time_point m_framedAt;
    wxRect m_normal;
};

#endif
