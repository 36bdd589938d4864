// NarrixVoiceOwner: finding the speech controller of the window that holds a control.
#include "voice/NarrixVoiceOwner.h"

#include <wx/window.h>

#include "speech/NarrixTTS.h"

NarrixTTS& NarrixVoiceOwner::ControllerOf(wxWindow* window)
{
    if (NarrixVoiceOwner* owner = dynamic_cast<NarrixVoiceOwner*>(window))
        return *static_cast<NarrixTTS*>(owner->Getpm_NarrixTTS());
    return NarrixTTS::Shared();
}
