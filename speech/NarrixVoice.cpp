// NarrixVoice: filling the voice record from the speech service's default voice.
#include "speech/NarrixVoice.h"

#include <cstring>

// Fills the record in two steps: construction sets plain values and marks the default voice as
// pending, and LoadDefaultVoice later asks the service, through Init or the first accessor that
// needs it. A short-lived channel serves only to read pitch, rate and volume. Copies carry the
// pending mark along, and a pointer into the source's own description is redirected to the copy's.
NarrixVoice::NarrixVoice()
    : m_VoiceEngineType(NEOSPEECHVOICETEXT), m_isXML(false), m_highlightWords(false), m_VoiceStatus(IDLE), m_pitch(0),
      m_speed(0), m_volume(0), m_pause(0), m_pMacOSXSpManVoice(nullptr), m_macosxspmanagerchan(nullptr)
{
    std::memset(&m_macosxspmanagervdesc, 0, sizeof m_macosxspmanagervdesc);
    m_isXML = true;
    m_highlightWords.store(true);
    m_VoiceEngineType = MACOSXSPMANAGER;
    m_defaultPending = true;
}

NarrixVoice::NarrixVoice(const NarrixVoice& other) : m_highlightWords(false), m_VoiceStatus(IDLE)
{
    // The initialisers cover only the atomics; CopyFrom assigns every member, so a new field must
    // be added there.
    CopyFrom(other);
}

NarrixVoice& NarrixVoice::operator=(const NarrixVoice& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void NarrixVoice::CopyFrom(const NarrixVoice& other)
{
    m_VoiceEngineType = other.m_VoiceEngineType;
    m_isXML = other.m_isXML;
    // Atomics cannot be copied, which is why the members are copied by hand.
    m_highlightWords.store(other.m_highlightWords.load());
    m_VoiceStatus.store(other.m_VoiceStatus.load());
    m_pitch = other.m_pitch;
    m_speed = other.m_speed;
    m_volume = other.m_volume;
    m_pause = other.m_pause;
    m_macosxspmanagerchan = other.m_macosxspmanagerchan;
    m_macosxspmanagervdesc = other.m_macosxspmanagervdesc;
    // A record whose default voice is still to be read reads it itself, when asked.
    m_defaultPending = other.m_defaultPending;
    // A voice that points at the other record's own description points at ours.
    if (other.m_pMacOSXSpManVoice == &other.m_macosxspmanagervdesc.voice)
        m_pMacOSXSpManVoice = &m_macosxspmanagervdesc.voice;
    else
        m_pMacOSXSpManVoice = other.m_pMacOSXSpManVoice;
}

void NarrixVoice::Init()
{
    m_isXML = true;
    m_highlightWords.store(true);
    m_VoiceStatus.store(IDLE);
    m_VoiceEngineType = MACOSXSPMANAGER;
    // Reads the service at once, pending or not, and so overwrites a chosen voice.
    LoadDefaultVoice();
}

void NarrixVoice::LoadDefaultVoice()
{
    // Cleared first, so the accessors ask only once even if the service fails.
    m_defaultPending = false;
    GetVoiceDescription(nullptr, &m_macosxspmanagervdesc, sizeof m_macosxspmanagervdesc);
    m_pMacOSXSpManVoice = &m_macosxspmanagervdesc.voice;

    m_macosxspmanagerchan = nullptr;
    // Without a channel, pitch, speed and volume keep their earlier values, 0 in a new record.
    if (NewSpeechChannel(nullptr, &m_macosxspmanagerchan) != noErr)
        m_macosxspmanagerchan = nullptr;
    if (m_macosxspmanagerchan) {
        GetSpeechPitch(m_macosxspmanagerchan, &m_pitch);
        GetSpeechRate(m_macosxspmanagerchan, &m_speed);
        GetSpeechInfo(m_macosxspmanagerchan, soVolume, &m_volume);
        DisposeSpeechChannel(m_macosxspmanagerchan);
        m_macosxspmanagerchan = nullptr;
    }
}
