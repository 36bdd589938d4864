// NarrixFrame's memory from one start to the next (NarrixSettings): the voice settings the
// user last chose with the tool bar or the Settings dialog, the window's place, the
// folders of the file dialogs and File > Recent; and File > Quit. A document's own voice
// settings are not remembered: they come back with the document.
#include "app/NarrixFrame.h"

#include <algorithm>
#include <vector>

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include "app/NarrixRecentFiles.h"
#include "document/NarrixSettings.h"
#include "app/NarrixWindowPlace.h"
#include "voice/NarrixVoiceCombo.h"

void NarrixFrame::RestoreRememberedSettings()
{
    RestoreWindowPlace();
    // The voice controls may be filled already (the voices were gathered before).
    m_restoreVoice = true;
    if (m_voicesFilled)
        RestoreRememberedVoice();
}

void NarrixFrame::RestoreWindowPlace()
{
    NarrixSettings::Window remembered;
    if (!m_settings->ReadWindow(remembered))
        return;
    std::vector<NarrixSettings::Rect> screens;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect area = wxDisplay(i).GetClientArea();
        screens.push_back({area.x, area.y, area.width, area.height});
    }
    const NarrixSettings::Rect& r = remembered.rect;
    // A place on a screen that is gone (or out of reach) is not used; the size is, as far
    // as the screen the window comes to holds it.
    const bool reachable = NarrixSettings::IsReachable(r, screens);
    int display = reachable ? wxDisplay::GetFromPoint(wxPoint(r.x + std::min(r.width, 100) / 2, r.y + 1)) : 0;
    if (display == wxNOT_FOUND)
        display = 0;
    const wxRect area = wxDisplay(unsigned(display)).GetClientArea();
    const wxSize size(std::min(r.width, area.width), std::min(r.height, area.height));
    m_place->Place(reachable ? wxPoint(r.x, r.y) : wxDefaultPosition, size);
    if (remembered.maximized)
        Maximize();
}

void NarrixFrame::RememberWindowPlace()
{
    const wxRect r = IsMaximized() || IsIconized() ? m_place->NormalRect() : GetRect();
    NarrixSettings::Window place;
    place.rect = {r.x, r.y, r.width, r.height};
    place.maximized = IsMaximized();
    m_settings->WriteWindow(place);
    m_settings->Flush();
}

// Once, for the application's window, when its voice controls are filled.
void NarrixFrame::RestoreRememberedVoice()
{
    if (!m_restoreVoice)
        return;
    m_restoreVoice = false;
    NarrixSettings::Voice remembered;
    if (!m_settings->ReadVoice(remembered))
        return;
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    // A voice that is no longer installed leaves the default voice, without a word; the
    // values still apply, as they do for a document whose voice is not installed.
    if (VoiceSpec* installed = m_voicecombo->FindVoiceByName(remembered.name)) {
        voice.Setm_VoiceEngineType(MACOSXSPMANAGER);
        voice.Setm_pMacOSXSpManVoice(installed);
    }
    voice.Setm_pitch(remembered.pitch);
    voice.Setm_speed(remembered.speed);
    voice.Setm_volume(remembered.volume);
    voice.Setm_highlightWords(remembered.highlight);
    voice.Setm_isXML(remembered.isxml);
    SyncNarrixVoiceSettingsToolbarControls();
}

void NarrixFrame::RememberVoice()
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    VoiceDescription desc;
    if (voice.Getm_VoiceEngineType() != MACOSXSPMANAGER ||
        GetVoiceDescription(voice.Getm_pMacOSXSpManVoice(), &desc, sizeof desc) != noErr)
        return;
    NarrixSettings::Voice chosen;
    chosen.name = wxString::FromUTF8(SpeechVoiceName(desc));
    chosen.pitch = voice.Getm_pitch();
    chosen.speed = voice.Getm_speed();
    chosen.volume = voice.Getm_volume();
    chosen.highlight = voice.Getm_highlightWords();
    chosen.isxml = voice.Getm_isXML();
    m_settings->WriteVoice(chosen);
    m_settings->Flush();
}

wxString NarrixFrame::RememberedFolder(int folder)
{
    return m_settings->ReadFolder(static_cast<NarrixSettings::Folder>(folder));
}

void NarrixFrame::RememberFolder(int folder, const wxString& path)
{
    m_settings->WriteFolder(static_cast<NarrixSettings::Folder>(folder), wxFileName(path).GetPath());
    m_settings->Flush();
}

void NarrixFrame::RememberRecentFile(const wxString& path)
{
    m_recentFiles->Add(path);
    GetMenuBar()->Enable(ID_RECENT_FILES, true);
}

void NarrixFrame::ForgetRecentFile(const wxString& path)
{
    m_recentFiles->Remove(path);
    GetMenuBar()->Enable(ID_RECENT_FILES, m_recentFiles->Count() > 0);
}

void NarrixFrame::OnRecentFile(wxCommandEvent& event)
{
    const wxString path = m_recentFiles->Path(event.GetId());
    if (path.empty())
        return;
    if (!wxFileName::FileExists(path)) {
        ForgetRecentFile(path);
        ShowError(wxString::Format(
            wxGetTranslation("The file \"%s\" no longer exists. It has been removed from the recent files."), path));
        return;
    }
    if (!AskSaveDocument())
        return;
    RememberRecentFile(path);
    OpenDocument(path);
}

void NarrixFrame::OnQuit(wxCommandEvent&)
{
    // The same way as closing the window: the save question first.
    Close();
}
