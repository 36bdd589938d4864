// NarrixRecentFiles: the toolkit's file history (without the desktop's own list of recent
// files: the list is Narrix's) kept in NarrixSettings.
#include "app/NarrixRecentFiles.h"

#include <vector>

#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include "document/NarrixSettings.h"

NarrixRecentFiles::NarrixRecentFiles(NarrixSettings& settings, wxMenu* menu)
    : m_settings(settings), m_history(new wxFileHistoryBase(NarrixSettings::kRecentFiles, wxID_FILE1))
{
    m_history->UseMenu(menu);
    const std::vector<wxString> files = m_settings.ReadRecentFiles();
    for (auto file = files.rbegin(); file != files.rend(); ++file)
        m_history->AddFileToHistory(*file);
}

NarrixRecentFiles::~NarrixRecentFiles() = default;

// A path given on the command line may be relative to where Narrix was started.
void NarrixRecentFiles::Add(const wxString& path)
{
    if (path.empty())
        return;
    m_history->AddFileToHistory(wxFileName(path).GetAbsolutePath());
    Save();
}

void NarrixRecentFiles::Remove(const wxString& path)
{
    const wxString absolute = wxFileName(path).GetAbsolutePath();
    for (size_t i = 0; i < m_history->GetCount(); ++i) {
        if (m_history->GetHistoryFile(i) == absolute) {
            m_history->RemoveFileFromHistory(i);
            Save();
            return;
        }
    }
}

wxString NarrixRecentFiles::Path(int id) const
{
    const int index = id - wxID_FILE1;
    return index >= 0 && size_t(index) < m_history->GetCount() ? m_history->GetHistoryFile(size_t(index)) : wxString();
}

size_t NarrixRecentFiles::Count() const
{
    return m_history->GetCount();
}

void NarrixRecentFiles::Save()
{
    std::vector<wxString> files;
    for (size_t i = 0; i < m_history->GetCount(); ++i)
        files.push_back(m_history->GetHistoryFile(i));
    m_settings.WriteRecentFiles(files);
    m_settings.Flush();
}
