// NarrixVoiceCombo: listing the installed voices with their own pitch, speed and volume.
#include "voice/NarrixVoiceCombo.h"

#include <vector>

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "app/NarrixFrameBase.h"
#include "speech/NarrixTTS.h"

wxIMPLEMENT_CLASS(NarrixVoiceCombo, wxComboBox);

wxBEGIN_EVENT_TABLE(NarrixVoiceCombo, wxComboBox)
wxEND_EVENT_TABLE()

namespace {

// The name of a voice description: a length byte and up to 63 UTF-8 bytes. The bytes
// are decoded as UTF-8 whatever the locale, so that names such as "Māori" survive
// a program running in the C locale.
wxString VoiceName(const VoiceDescription& desc)
{
    size_t length = desc.name[0];
    if (length > sizeof desc.name - 1)
        length = sizeof desc.name - 1;
    return wxString::FromUTF8(reinterpret_cast<const char*>(desc.name + 1), length);
}

// Every record made by any chooser, kept for the life of the process. The records are
// never freed (see VOICECOMBOCLIENTDATA); holding them here keeps them reachable, so
// that leak checkers do not report them once their chooser is gone.
std::vector<VOICECOMBOCLIENTDATA*>& KeptRecords()
{
    static std::vector<VOICECOMBOCLIENTDATA*>* kept = new std::vector<VOICECOMBOCLIENTDATA*>();
    return *kept;
}

} // namespace

NarrixVoiceCombo::NarrixVoiceCombo(wxWindow* parent, int id, const wxString& value, const wxPoint& pos,
                                   const wxSize& size, int n, const wxString choices[], long style)
    : wxComboBox(parent, id, value, pos, size, n, choices, style, wxDefaultValidator, "comboBox")
{
    FillVoices();
}

void NarrixVoiceCombo::FillVoices()
{
    VoiceDescription defaultDesc = {};
    const bool haveDefault = GetVoiceDescription(nullptr, &defaultDesc, sizeof defaultDesc) == noErr;

    short count = 0;
    if (CountVoices(&count) != noErr || count < 1)
        return;

    // The names and records are gathered first and appended in one call.
    wxArrayString names;
    names.reserve(count);
    std::vector<void*> records;
    records.reserve(count);
    int defaultIndex = wxNOT_FOUND;

    for (short i = 1; i <= count; ++i) {
        // Never freed: the current voice of the speech controller may point here.
        VoiceSpec* voiceSpec = new VoiceSpec();
        GetIndVoice(i, voiceSpec);

        VoiceDescription desc = {};
        GetVoiceDescription(voiceSpec, &desc, sizeof desc);

        SpeechChannel chan = nullptr;
        const OSErr err = NewSpeechChannel(voiceSpec, &chan);
        if (err != noErr) {
            wxLogError(
                wxGetTranslation("Unable to start the text-to-speech engine.\nPlease try again.\n\nError code: '%d'."),
                static_cast<int>(err));
            chan = nullptr;
        }

        // A voice without a channel (or a query that fails) keeps negative values: the
        // speech controller then leaves the voice's own value in place when it speaks.
        VOICECOMBOCLIENTDATA* record = new VOICECOMBOCLIENTDATA{MACOSXSPMANAGER, voiceSpec, -1, -1, -1};
        if (chan) {
            GetSpeechInfo(chan, soPitchBase, &record->m_pMacOSXSpManDefVoicePitch);
            GetSpeechInfo(chan, soRate, &record->m_pMacOSXSpManDefVoiceSpeed);
            GetSpeechInfo(chan, soVolume, &record->m_pMacOSXSpManDefVoiceVolume);
            DisposeSpeechChannel(chan);
        }

        if (haveDefault && SameVoice(voiceSpec, &defaultDesc.voice))
            defaultIndex = static_cast<int>(names.size());
        names.push_back(VoiceName(desc));
        records.push_back(record);
        KeptRecords().push_back(record);
    }

    const int first = static_cast<int>(GetCount());
    Append(names, records.data());

    if (defaultIndex != wxNOT_FOUND &&
        NarrixFrameBase::ProcessNarrixTTS().m_voice.Getm_VoiceEngineType() == MACOSXSPMANAGER)
        SetSelection(first + defaultIndex);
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
    return nullptr;
}
