// NarrixFrameBase: the main window as an interface — the speech controller's address
// and the tool bar's synchronisation (what the voice controls see of it, declared by
// NarrixVoiceOwner below it), the speech note and the two export hooks. The speech
// controller keeps its owner window as one of these; the voice controls know only
// NarrixVoiceOwner.
#ifndef NARRIX_APP_NARRIXFRAMEBASE_H
#define NARRIX_APP_NARRIXFRAMEBASE_H

#include <wx/frame.h>

#include "voice/NarrixVoiceOwner.h"

class NarrixFrameBase : public wxFrame, public NarrixVoiceOwner {
public:
    NarrixFrameBase() { }
    void* Getpm_NarrixTTS() override = 0;
    virtual void Setm_exportformat(const int& format) = 0;
    virtual void Setm_dataexportformat(void* data) = 0;
    void SyncNarrixVoiceSettingsToolbarControls() override = 0;
    // Says something about the speech that has ended beside its status ("The voice
    // stopped unexpectedly."), until the next speech starts.
    virtual void ShowSpeechNote(const wxString& note) = 0;
};

#endif
