// NarrixClipboardPane: the strip above the editor in which a text copied or selected in
// another program is shown while it is read aloud (Speech > Speak Clipboard, and
// `narrix --speak-clipboard` / `--speak-selection`). The document is not touched: the
// text goes into a read-only view of its own, in which each spoken word is selected as in
// the editor, and stays there until the pane is closed (its Close button sends
// ID_CLOSE_CLIPBOARD_PANE to the window) or the next text replaces it.
#ifndef NARRIX_APP_NARRIXCLIPBOARDPANE_H
#define NARRIX_APP_NARRIXCLIPBOARDPANE_H

#include <wx/panel.h>

class wxStaticText;
class wxTextCtrl;

class NarrixClipboardPane : public wxPanel {
public:
    enum {
        ID_CLOSE_CLIPBOARD_PANE = 10110
    };

    explicit NarrixClipboardPane(wxWindow* parent);

    wxTextCtrl* GetText() const { return m_text; }
    // Shows `text`, titled by where it came from: the clipboard, or the selection of the
    // program where it was selected.
    void ShowText(const wxString& text, bool fromSelection);

private:
    wxStaticText* m_title;
    wxTextCtrl* m_text;
};

#endif
