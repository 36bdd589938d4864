// NarrixVoiceOwner: the window that holds voice controls, as the controls see it — the
// address of its speech controller and the tool bar it keeps in step with the voice
// record. The main window is one (through NarrixFrameBase); the voice settings dialog
// finds it as its parent. A control with no such window around it uses the controller
// the process shares, NarrixTTS::Shared().
#ifndef NARRIX_VOICE_NARRIXVOICEOWNER_H
#define NARRIX_VOICE_NARRIXVOICEOWNER_H

class NarrixTTS;
class wxWindow;

class NarrixVoiceOwner {
public:
    virtual ~NarrixVoiceOwner() = default;
    // The address of the speech controller whose voice record the controls edit.
    virtual void* Getpm_NarrixTTS() = 0;
    // Shows the voice record's voice, speed and volume in the tool bar.
    virtual void SyncNarrixVoiceSettingsToolbarControls() = 0;

    // The controller of `window` when it is a voice owner, else the shared one.
    static NarrixTTS& ControllerOf(wxWindow* window);
};

#endif
