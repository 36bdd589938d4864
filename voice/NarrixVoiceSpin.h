// NarrixVoiceSpin: a spin control bound to one voice parameter — pitch, speed, volume
// or pause. At construction (or, for one made without it, when its owner calls
// ShowDefaultVoice) it takes its range and first value from the default voice of the
// speech service (pitch and speed as whole numbers from 1 to 1000, volume as a
// percentage from 0 to 100); after that it is an ordinary spin control that never
// writes the voice settings itself. The main window and the voice settings dialog read
// and set its value, converting with voice/FixedConversions.h.
#ifndef NARRIX_VOICE_NARRIXVOICESPIN_H
#define NARRIX_VOICE_NARRIXVOICESPIN_H

#include <wx/spinctrl.h>

enum NarrixVoiceSpinType {
    NRXVOICESPINPITCH = 0,  // NarrixVoice::m_pitch
    NRXVOICESPINSPEED = 1,  // NarrixVoice::m_speed
    NRXVOICESPINVOLUME = 2, // NarrixVoice::m_volume
    NRXVOICESPINPAUSE = 3   // NarrixVoice::m_pause
};

class NarrixVoiceSpin : public wxSpinCtrl {
public:
    NarrixVoiceSpin(const NarrixVoiceSpinType& type, wxWindow* parent, int id, const wxString& value,
                    const wxPoint& pos, const wxSize& size, long style, bool withDefaultVoice = true);

    // Takes the range and value from the default voice, as the constructor does.
    void ShowDefaultVoice();

    NarrixVoiceSpinType Getm_sptype() const { return m_sptype; }

private:
    void ShowValue(int value, int min, int max);

    NarrixVoiceSpinType m_sptype;
    // The size asked for at construction, kept for the resizing after the range is set.
    wxSize m_requestedSize;

    wxDECLARE_CLASS(NarrixVoiceSpin);
    wxDECLARE_EVENT_TABLE();
};

#endif
