// NarrixVoiceSpin: the first value and range of a voice parameter spinner, read from
// a temporary channel on the speech service's default voice.
#include "voice/NarrixVoiceSpin.h"

#include <wx/intl.h>
#include <wx/log.h>

#include "speech/NarrixTTS.h"
#include "voice/FixedConversions.h"

wxIMPLEMENT_CLASS(NarrixVoiceSpin, wxSpinCtrl);

wxBEGIN_EVENT_TABLE(NarrixVoiceSpin, wxSpinCtrl)
wxEND_EVENT_TABLE()

namespace {

// Asks the channel for one of its Fixed values; on failure reports the code and
// leaves `value` as it was.
void QueryChannel(SpeechChannel chan, OSType selector, Fixed& value)
{
    Fixed reported = value;
    const OSErr err = GetSpeechInfo(chan, selector, &reported);
    if (err != noErr) {
        wxLogError(wxGetTranslation("Could not get the voice speed.\nError code: '%d'."), static_cast<int>(err));
        return;
    }
    value = reported;
}

} // namespace

NarrixVoiceSpin::NarrixVoiceSpin(const NarrixVoiceSpinType& type, wxWindow* parent, int id, const wxString& value,
                                 const wxPoint& pos, const wxSize& size, long style, bool withDefaultVoice)
    : wxSpinCtrl(parent, id, value, pos, size, style, 0, 100, 0, "wxSpinCtrl"), m_sptype(type), m_requestedSize(size)
{
    if (withDefaultVoice)
        ShowDefaultVoice();
}

void NarrixVoiceSpin::ShowDefaultVoice()
{
    NarrixVoice& voice = NarrixTTS::Shared().Getm_voice();
    const bool service = voice.Getm_VoiceEngineType() == MACOSXSPMANAGER;

    SpeechChannel chan = nullptr;
    if (service) {
        const OSErr err = NewSpeechChannel(nullptr, &chan);
        if (err != noErr) {
            NarrixTTS::ReportError(err);
            chan = nullptr;
        }
    }

    switch (m_sptype) {
    case NRXVOICESPINPITCH:
    case NRXVOICESPINSPEED: {
        const bool pitch = m_sptype == NRXVOICESPINPITCH;
        Fixed stored = pitch ? voice.Getm_pitch() : voice.Getm_speed();
        if (!service) {
            ShowValue(stored, 0, 0);
            break;
        }
        if (chan)
            QueryChannel(chan, pitch ? soPitchBase : soRate, stored);
        ShowValue(FixedWholePart(stored), 1, 1000);
        break;
    }
    case NRXVOICESPINVOLUME: {
        Fixed stored = voice.Getm_volume();
        if (!service) {
            ShowValue(stored, 0, 0);
            break;
        }
        if (chan)
            QueryChannel(chan, soVolume, stored);
        ShowValue(FixedTruncatedPercentage(stored), 0, 100);
        break;
    }
    case NRXVOICESPINPAUSE: ShowValue(voice.Getm_pause(), 0, 0); break;
    }

    if (chan)
        DisposeSpeechChannel(chan);

    // The native control widens with the digits of its range: size it for the final
    // range, or it is laid out narrower than it needs.
    InvalidateBestSize();
    SetInitialSize(m_requestedSize);
}

// Sets the final range and then the value. A range of 0 to 0 holds a number that is
// shown unconverted (another engine than the speech service, or the pause): the spin
// control would clamp that number to 0, so the range becomes exactly [value, value]
// instead. It still cannot be stepped, and the number reads back unchanged.
void NarrixVoiceSpin::ShowValue(int value, int min, int max)
{
    if (min == 0 && max == 0)
        min = max = value;
    SetRange(min, max);
    SetValue(value);
}
