// NarrixVoiceCombo: listing the installed voices with their own pitch, speed and volume.
#include "voice/NarrixVoiceCombo.h"

#include <algorithm>
#include <vector>

#include <gtk/gtk.h>

#include <wx/arrstr.h>
#include <wx/font.h>
#include <wx/fontutil.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "speech/NarrixTTS.h"
#include "voice/NarrixVoiceList.h"

wxIMPLEMENT_CLASS(NarrixVoiceCombo, wxComboBox);

wxBEGIN_EVENT_TABLE(NarrixVoiceCombo, wxComboBox)
wxEND_EVENT_TABLE()

NarrixVoiceCombo::NarrixVoiceCombo(wxWindow* parent, int id, const wxString& value, const wxPoint& pos,
                                   const wxSize& size, int n, const wxString choices[], long style, bool withVoices)
    : wxComboBox(parent, id, value, pos, size, n, choices, style, wxDefaultValidator, "comboBox")
{
    if (withVoices)
        FillVoices();
}

void NarrixVoiceCombo::FillVoices()
{
    const std::vector<NarrixVoiceList::Entry>& entries = NarrixVoiceList::Entries();
    if (entries.empty())
        return;

    // The names and records are gathered first and appended in one call.
    wxArrayString names;
    names.reserve(entries.size());
    std::vector<void*> records;
    records.reserve(entries.size());
    for (const NarrixVoiceList::Entry& entry : entries) {
        if (entry.channelError != noErr)
            NarrixTTS::ReportError(entry.channelError);
        // The voice is the list's own, which the speech controller's current voice may
        // point at for the rest of the process (the list never changes). A voice without a
        // channel (or a query that fails) keeps negative values: the speech controller
        // then leaves the voice's own value in place when it speaks.
        m_records.push_back({MACOSXSPMANAGER, const_cast<VoiceSpec*>(&entry.voice), entry.pitch, entry.speed,
                             entry.volume});
        VOICECOMBOCLIENTDATA* record = &m_records.back();
        // The name bytes are decoded as UTF-8 whatever the locale, so that names such as
        // "Māori" survive a program running in the C locale.
        names.push_back(wxString::FromUTF8(entry.name.data(), entry.name.size()));
        records.push_back(record);
    }

    const int first = static_cast<int>(GetCount());
    Append(names, records.data());

    if (NarrixVoiceList::DefaultIndex() >= 0 &&
        NarrixTTS::Shared().m_voice.Getm_VoiceEngineType() == MACOSXSPMANAGER)
        SetSelection(first + NarrixVoiceList::DefaultIndex());
}

int NarrixVoiceCombo::TextWidth(const wxArrayString& texts) const
{
    // One layout for every text: the toolkit's own measure makes a layout each time.
    GtkWidget* widget = GetHandle();
    const wxFont font = GetFont();
    if (!widget || !font.IsOk() || !font.GetNativeFontInfo()) {
        int widest = 0;
        for (const wxString& text : texts)
            widest = std::max(widest, GetTextExtent(text).x);
        return widest;
    }
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
    pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
    int widest = 0;
    for (const wxString& text : texts) {
        const wxScopedCharBuffer utf8 = text.utf8_str();
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.length()));
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        widest = std::max(widest, width);
    }
    g_object_unref(layout);
    return widest;
}

VOICECOMBOCLIENTDATA* NarrixVoiceCombo::Record(int index) const
{
    if (index < 0 || static_cast<unsigned>(index) >= GetCount())
        return nullptr;
    return static_cast<VOICECOMBOCLIENTDATA*>(GetClientData(index));
}

VOICECOMBOCLIENTDATA* NarrixVoiceCombo::SelectedRecord() const
{
    return Record(GetSelection());
}

bool NarrixVoiceCombo::ServiceVoiceSelected() const
{
    const VOICECOMBOCLIENTDATA* record = SelectedRecord();
    return record && record->m_VoiceEngineType == MACOSXSPMANAGER;
}

void NarrixVoiceCombo::SelectVoice(const VoiceSpec* voice)
{
    for (int i = 0; voice && i < static_cast<int>(GetCount()); ++i) {
        const VOICECOMBOCLIENTDATA* record = Record(i);
        if (record && record->m_VoiceEngineType == MACOSXSPMANAGER && SameVoice(record->m_pMacOSXSpManVoice, voice)) {
            SetSelection(i);
            return;
        }
    }
}

VoiceSpec* NarrixVoiceCombo::FindVoiceByName(const wxString& name) const
{
    for (int i = 0; i < static_cast<int>(GetCount()); ++i) {
        const VOICECOMBOCLIENTDATA* record = Record(i);
        if (record && record->m_VoiceEngineType == MACOSXSPMANAGER && GetString(i) == name)
            return record->m_pMacOSXSpManVoice;
    }
    VoiceSpec named;
    if (name.empty() || SpeechFindVoiceByName(name.utf8_string().c_str(), &named) != noErr)
        return nullptr;
    for (int i = 0; i < static_cast<int>(GetCount()); ++i) {
        const VOICECOMBOCLIENTDATA* record = Record(i);
        if (record && record->m_VoiceEngineType == MACOSXSPMANAGER && SameVoice(record->m_pMacOSXSpManVoice, &named))
            return record->m_pMacOSXSpManVoice;
    }
    return nullptr;
}
