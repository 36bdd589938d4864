// NarrixWordFollower: keeps the spoken word in view in a multi-line text control. When
// a spoken word is shown (EVT_NARRIX_SPOKEN_WORD) outside the visible part of the text,
// the view turns to it, with the word's line near the top, like turning a page; a word
// already in view moves nothing. When the person scrolls the text by hand (wheel, scroll
// bar, paging keys), the view stays where they took it for a few seconds after their last
// scroll. The follower is its control's client object: it lives with it and goes with it.
#ifndef NARRIX_EDITOR_NARRIXWORDFOLLOWER_H
#define NARRIX_EDITOR_NARRIXWORDFOLLOWER_H

#include <chrono>

#include <wx/clntdata.h>

class wxTextCtrl;
typedef struct _GtkWidget GtkWidget;

class NarrixWordFollower : public wxClientData {
public:
    // How long the view stays where the person scrolled it.
    static constexpr std::chrono::milliseconds kStayAfterScroll{5000};

    // Follows the spoken words of `text` from now on, until the control is destroyed.
    static void Attach(wxTextCtrl* text);

    // Brings [from, to) into view unless it is there already or the person has scrolled
    // lately.
    void ShowWord(long from, long to);
    // The person scrolled the text (or is holding its scroll bar: `holding`).
    void UserScrolled(bool holding);

private:
    explicit NarrixWordFollower(wxTextCtrl* text);
    GtkWidget* TextView() const;

    wxTextCtrl* m_text;
    bool m_holding = false;
    std::chrono::steady_clock::time_point m_lastScroll;
    bool m_scrolled = false;
    // The line the view was last asked to turn to, and when.
    int m_turnLine = -1;
    std::chrono::steady_clock::time_point m_turnAt;
};

#endif
