// VOICECOMBOCLIENTDATA: the record attached, as untyped client data, to each entry of
// a voice chooser (NarrixVoiceCombo): the voice's identity and the pitch base, rate
// and volume that a channel on that voice starts with, as the speech service reports
// them (Fixed, fraction included).
//
// The chooser holds its records by value and drops them with itself. The VoiceSpec they
// point at is the voice list's own (NarrixVoiceList), which lives as long as the
// process: the speech controller's current voice may point at it after the chooser that
// offered it is gone.
#ifndef NARRIX_VOICE_VOICECOMBOCLIENTDATA_H
#define NARRIX_VOICE_VOICECOMBOCLIENTDATA_H

#include "speech/NarrixVoice.h"
#include "speech/service/SpeechSynthesis.h"

struct VOICECOMBOCLIENTDATA {
    // MACOSXSPMANAGER for every entry the chooser makes; test it before using the rest.
    VoiceEngineType m_VoiceEngineType;
    // The voice: two voices are the same when creator and id are both equal.
    VoiceSpec* m_pMacOSXSpManVoice;
    Fixed m_pMacOSXSpManDefVoicePitch;
    Fixed m_pMacOSXSpManDefVoiceSpeed;
    Fixed m_pMacOSXSpManDefVoiceVolume;
};

// Voice identity: two voices are the same when creator and id are both equal. No voice
// (null) is the same as none.
inline bool SameVoice(const VoiceSpec* a, const VoiceSpec* b)
{
    return a && b && a->creator == b->creator && a->id == b->id;
}

#endif
