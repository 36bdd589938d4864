// NarrixSettings: the settings file, read and written through wxFileConfig.
#include "document/NarrixSettings.h"

#include <algorithm>
#include <cstdlib>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

// Keeps the remembered settings in a wxFileConfig that the constructor loads. The read methods
// check what they find and refuse or skip unusable values; the write methods change the
// configuration in memory and set m_dirty. Flush, which the destructor also calls, then brings the
// changes to disk. The keys below are indexed by the Folder enumeration, so their order must match
// it.
const char* const kFolderKeys[] = {"/Folders/Open", "/Folders/Save", "/Folders/Export"};

bool InRange(long value, long low, long high)
{
    return value >= low && value <= high;
}

// The voice values the controls can show: pitch and speed 1 to 1000, volume 0 to 100 %;
// a negative one keeps the voice's own (a voice whose values could not be read has them).
bool VoiceValueInRange(long value, long low, long high)
{
    // Only -1 is accepted outside the range; -2 is refused.
    return value == -1 || InRange(value, low, high);
}

// How much of a window's top edge must lie on a screen to take it with the mouse.
const int kReachableWidth = 100;
const int kTitleBarHeight = 30;

} // namespace

NarrixSettings::NarrixSettings(const wxString& path) : m_path(path)
{
    // A damaged file is read as far as it goes, without a message: it only costs what
    // was remembered.
    wxLogNull quiet;
    m_config.reset(
        new wxFileConfig(wxEmptyString, wxEmptyString, m_path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE, wxConvUTF8));
    // With expansion on, a stored path containing a dollar sign and a name could come back
    // changed.
    m_config->SetExpandEnvVars(false);
    // It names the files the user opened: for the user's eyes only.
    m_config->SetUmask(0077);
}

NarrixSettings::~NarrixSettings()
{
    // The result is dropped here, so a caller that must know whether saving worked has to call
    // Flush itself.
    Flush();
}

wxString NarrixSettings::DefaultPath()
{
    wxString base;
    // A relative XDG_CONFIG_HOME counts as unset; otherwise the file's place would depend on the
    // current directory.
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || !wxIsAbsolutePath(base)) {
        wxString home;
        if (!wxGetEnv("HOME", &home) || home.empty())
            home = wxGetHomeDir();
        base = home + "/.config";
    }
    return base + "/narrix/narrix.conf";
}

bool NarrixSettings::ReadVoice(Voice& voice) const
{
    Voice read;
    long pitch = 0, speed = 0, volume = 0;
    bool highlight = true, isxml = true;
    if (!m_config->Read("/Voice/Name", &read.name) || read.name.empty() || !m_config->Read("/Voice/Pitch", &pitch) ||
        !m_config->Read("/Voice/Speed", &speed) || !m_config->Read("/Voice/Volume", &volume) ||
        !m_config->Read("/Voice/Highlight", &highlight) || !m_config->Read("/Voice/XML", &isxml))
        return false;
    // The stored numbers count 1/65536ths: a pitch of 170 is 11141120 and a volume of 50 % is
    // 32768. One bad value refuses the whole record, and the caller's voice is assigned only after
    // every check.
    if (!VoiceValueInRange(pitch, 1L << 16, 1000L << 16) || !VoiceValueInRange(speed, 1L << 16, 1000L << 16) ||
        !VoiceValueInRange(volume, 0, 1L << 16))
        return false;
    read.pitch = Fixed(pitch);
    read.speed = Fixed(speed);
    read.volume = Fixed(volume);
    read.highlight = highlight;
    read.isxml = isxml;
    voice = read;
    return true;
}

void NarrixSettings::WriteVoice(const Voice& voice)
{
    m_config->Write("/Voice/Name", voice.name);
    m_config->Write("/Voice/Pitch", long(voice.pitch));
    m_config->Write("/Voice/Speed", long(voice.speed));
    m_config->Write("/Voice/Volume", long(voice.volume));
    m_config->Write("/Voice/Highlight", voice.highlight);
    m_config->Write("/Voice/XML", voice.isxml);
    m_dirty = true;
}

bool NarrixSettings::ReadWindow(Window& window) const
{
    long x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    if (!m_config->Read("/Window/X", &x) || !m_config->Read("/Window/Y", &y) ||
        !m_config->Read("/Window/Width", &width) || !m_config->Read("/Window/Height", &height) ||
        !m_config->Read("/Window/Maximized", &maximized))
        return false;
    // The limit of 1048576 lets the values fit an int and keeps sums such as x + width in
    // IsReachable far from overflow. Negative positions are allowed, as a screen may lie left of
    // or above the origin.
    const long limit = 1L << 20;
    if (!InRange(width, 1, limit) || !InRange(height, 1, limit) || !InRange(x, -limit, limit) ||
        !InRange(y, -limit, limit))
        return false;
    window.rect = Rect{int(x), int(y), int(width), int(height)};
    window.maximized = maximized;
    return true;
}

void NarrixSettings::WriteWindow(const Window& window)
{
    m_config->Write("/Window/X", long(window.rect.x));
    m_config->Write("/Window/Y", long(window.rect.y));
    m_config->Write("/Window/Width", long(window.rect.width));
    m_config->Write("/Window/Height", long(window.rect.height));
    m_config->Write("/Window/Maximized", window.maximized);
    m_dirty = true;
}

wxString NarrixSettings::ReadFolder(Folder folder) const
{
    wxString path;
    if (!m_config->Read(kFolderKeys[folder], &path) || !wxIsAbsolutePath(path) || !wxFileName::DirExists(path))
        return wxString();
    return path;
}

void NarrixSettings::WriteFolder(Folder folder, const wxString& path)
{
    // An empty path keeps the folder remembered before.
    if (path.empty())
        return;
    m_config->Write(kFolderKeys[folder], path);
    m_dirty = true;
}

std::vector<wxString> NarrixSettings::ReadRecentFiles() const
{
    std::vector<wxString> files;
    // A missing, relative or repeated entry is skipped and the search goes on, so a gap does not
    // hide later files. Unlike folders, files are not checked for existence.
    for (size_t i = 1; i <= kRecentFiles; ++i) {
        wxString file;
        if (m_config->Read(wxString::Format("/RecentFiles/File%zu", i), &file) && wxIsAbsolutePath(file) &&
            std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

void NarrixSettings::WriteRecentFiles(const std::vector<wxString>& files)
{
    // Without this, a list shrinking from five files to three would leave the old File4 and File5
    // to be read back.
    m_config->DeleteGroup("/RecentFiles");
    for (size_t i = 0; i < files.size() && i < kRecentFiles; ++i)
        m_config->Write(wxString::Format("/RecentFiles/File%zu", i + 1), files[i]);
    m_dirty = true;
}

bool NarrixSettings::Flush()
{
    if (!m_dirty)
        return true;
    const wxFileName file(m_path);
    wxLogNull quiet;
    // The missing parent folders are made too, and before the configuration is flushed, since the
    // file needs a folder to go into.
    if (!file.DirExists() && !wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL))
        return false;
    // After a failure m_dirty stays set, so the next Flush tries again.
    if (!m_config->Flush())
        return false;
    m_dirty = false;
    return true;
}

bool NarrixSettings::IsReachable(const Rect& rect, const std::vector<Rect>& screens)
{
    for (const Rect& screen : screens) {
        // The top edge lies on the screen, with enough of its width inside.
        const bool topInside = rect.y >= screen.y && rect.y + kTitleBarHeight <= screen.y + screen.height;
        // The overlap is negative when window and screen lie apart. On a screen starting at 0, a
        // window 800 wide at x = -700 shows 100 pixels and passes; at -720 it shows 80 and fails.
        // One narrower than 100 must fit entirely. Widths on different screens are not added up.
        const int left = std::max(rect.x, screen.x);
        const int right = std::min(rect.x + rect.width, screen.x + screen.width);
        if (topInside && right - left >= std::min(kReachableWidth, rect.width))
            return true;
    }
    return false;
}
