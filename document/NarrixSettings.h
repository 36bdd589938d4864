// NarrixSettings: what Narrix remembers from one start to the next — the voice settings
// last chosen, the main window's place, the folders last used by Open, Save and Export,
// and the recent files — in the user's settings file, $XDG_CONFIG_HOME/narrix/narrix.conf
// (~/.config/narrix/narrix.conf without it). A value that makes no sense (a file edited
// by hand, or damaged) counts as not remembered. A plain class of the core layer: it
// knows no window (whether a place is on a screen is asked with the screens' areas).
#ifndef NARRIX_DOCUMENT_NARRIXSETTINGS_H
#define NARRIX_DOCUMENT_NARRIXSETTINGS_H

#include <memory>
#include <vector>

#include <wx/string.h>

#include "speech/service/SpeechSynthesis.h"

class wxFileConfig;

class NarrixSettings {
public:
    // The voice record's values as the voice controls set them.
    struct Voice {
        wxString name; // as the voice list names the voice
        Fixed pitch = -1;
        Fixed speed = -1;
        Fixed volume = -1;
        bool highlight = true;
        bool isxml = true;
    };
    // A rectangle on the screen, in pixels (the toolkit's rectangles are GUI).
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The main window's outer rectangle (frame included) when it is not maximised.
    struct Window {
        Rect rect;
        bool maximized = false;
    };
    enum Folder {
        OpenFolder,
        SaveFolder,
        ExportFolder
    };
    static const size_t kRecentFiles = 9;

    // The file at `path`; it need not exist yet.
    explicit NarrixSettings(const wxString& path = DefaultPath());
    ~NarrixSettings();

    static wxString DefaultPath();
    const wxString& Path() const { return m_path; }

    bool ReadVoice(Voice& voice) const;
    void WriteVoice(const Voice& voice);
    bool ReadWindow(Window& window) const;
    void WriteWindow(const Window& window);
    // A folder that no longer exists counts as not remembered: empty.
    wxString ReadFolder(Folder folder) const;
    void WriteFolder(Folder folder, const wxString& path);
    // Newest first; at most kRecentFiles.
    std::vector<wxString> ReadRecentFiles() const;
    void WriteRecentFiles(const std::vector<wxString>& files);

    // Writes what changed to the file (its folder is made when missing). False when it
    // could not be written.
    bool Flush();

    // Whether a window at `rect` can be reached on one of `screens` (their areas): its top
    // edge, where the title bar is, lies on one of them with enough of it inside to be
    // taken with the mouse.
    static bool IsReachable(const Rect& rect, const std::vector<Rect>& screens);

private:
    wxString m_path;
    std::unique_ptr<wxFileConfig> m_config;
    bool m_dirty = false;
};

#endif
