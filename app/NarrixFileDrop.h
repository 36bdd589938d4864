// NarrixFileDrop: files dropped on the main window — on the editor or anywhere else on
// it — are handed to the window, which opens them as Open does. The editor is GTK's
// text view, which would take a dropped file's address as text to insert: a drag that
// carries a list of files is taken before the view sees it, while text dragged inside
// it or from another program (a link from a browser too) still moves or copies as
// before. The handler runs once the drop is over, outside the toolkit's drag and drop,
// so that it may ask questions in dialogs.
#ifndef NARRIX_APP_NARRIXFILEDROP_H
#define NARRIX_APP_NARRIXFILEDROP_H

#include <functional>
#include <string>
#include <vector>

#include <wx/arrstr.h>

class wxTextCtrl;
class wxWindow;

class NarrixFileDrop {
public:
    typedef std::function<void(const wxArrayString& paths)> Handler;

    // Makes `window` (with the areas of its children that take no drop themselves) and
    // `editor` accept dropped files.
    static void Install(wxWindow* window, wxTextCtrl* editor, Handler onDrop);

    // Whether a drag offering these data types (their names) brings files to open.
    static bool IsFileDrop(const std::vector<std::string>& targets);

    // The local paths of a text/uri-list: its "file:" addresses decoded, comments and
    // other addresses left out.
    static wxArrayString PathsFromUriList(const std::string& uris);
};

#endif
