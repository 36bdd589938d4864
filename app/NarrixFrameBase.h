// NarrixFrameBase: the main window as the speech controller and the voice controls
// (chooser, spinners, settings dialog) see it — the speech controller's address, the
// tool bar's synchronisation and the two export hooks. The controls include this
// header, never the main window's own.
#ifndef NARRIX_APP_NARRIXFRAMEBASE_H
#define NARRIX_APP_NARRIXFRAMEBASE_H

#include <wx/frame.h>

class NarrixTTS;

class NarrixFrameBase : public wxFrame {
public:
    NarrixFrameBase() { }
    virtual void* Getpm_NarrixTTS() = 0;
    virtual void Setm_exportformat(const int& format) = 0;
    virtual void Setm_dataexportformat(void* data) = 0;
    // Shows the voice record's voice, speed and volume in the tool bar.
    virtual void SyncNarrixVoiceSettingsToolbarControls() = 0;
    // Says something about the speech that has ended beside its status ("The voice
    // stopped unexpectedly."), until the next speech starts.
    virtual void ShowSpeechNote(const wxString& note) = 0;

    // The one speech controller of the process (the main window's static member), for
    // controls that are built before, or without, a main window around them.
    static NarrixTTS& ProcessNarrixTTS();
};

#endif
