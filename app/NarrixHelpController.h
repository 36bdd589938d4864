// NarrixHelpController: the toolkit's HTML help controller, whose new help viewer gets its
// size and place, and its pages their layout, before it is shown. The toolkit would show
// it with its contents tree at the size it was made with (a few pixels), which GTK
// reports as a critical fault of the tree's scroll bars, and give it its size only after.
#ifndef NARRIX_APP_NARRIXHELPCONTROLLER_H
#define NARRIX_APP_NARRIXHELPCONTROLLER_H

#include <wx/html/helpctrl.h>

class NarrixHelpController : public wxHtmlHelpController {
public:
    NarrixHelpController(int style, wxWindow* parent) : wxHtmlHelpController(style, parent) { }

    // The outer rectangle of the next viewer that is made (an empty one leaves it to the
    // toolkit). A viewer that is open already keeps the place the user gave it.
    void SetNewViewerRect(const wxRect& rect) { m_newViewerRect = rect; }

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override;

private:
    wxRect m_newViewerRect;
};

#endif
