// NarrixRecentFiles: File > Recent — the last documents and imported files opened or
// saved, newest first, kept in the settings file at every change so that they outlive
// the program. The menu's items carry the toolkit's identifiers wxID_FILE1 to wxID_FILE9.
#ifndef NARRIX_APP_NARRIXRECENTFILES_H
#define NARRIX_APP_NARRIXRECENTFILES_H

#include <memory>

#include <wx/string.h>

class NarrixSettings;
class wxFileHistoryBase;
class wxMenu;

class NarrixRecentFiles {
public:
    // Fills `menu` from `settings`; both must outlive this object.
    NarrixRecentFiles(NarrixSettings& settings, wxMenu* menu);
    ~NarrixRecentFiles();

    // Puts `path` first (moving it there when it is in the list already).
    void Add(const wxString& path);
    void Remove(const wxString& path);
    // The path of the menu item `id`, or empty when there is none.
    wxString Path(int id) const;
    size_t Count() const;

private:
    void Save();

    NarrixSettings& m_settings;
    std::unique_ptr<wxFileHistoryBase> m_history;
};

#endif
