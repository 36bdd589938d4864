// NarrixVoiceCombo: a read-only drop-down list of every voice the speech service has
// installed, in the service's order, each entry carrying a VOICECOMBOCLIENTDATA record
// (the voice and its own pitch, speed and volume). The list is filled once, in the
// constructor, with the default voice selected when the speech controller uses the
// speech service. The chooser handles no event itself: its owner reacts to the
// selection. Readers use the ordinary combo box calls: GetSelection, GetCount,
// GetString(i), GetClientData(i) cast to VOICECOMBOCLIENTDATA*, SetSelection(i).
#ifndef NARRIX_VOICE_NARRIXVOICECOMBO_H
#define NARRIX_VOICE_NARRIXVOICECOMBO_H

#include <wx/combobox.h>

#include "voice/VOICECOMBOCLIENTDATA.h"

class NarrixVoiceCombo : public wxComboBox {
public:
    NarrixVoiceCombo(wxWindow* parent, int id, const wxString& value, const wxPoint& pos,
                     const wxSize& size, int n, const wxString choices[], long style);

private:
    void FillVoices();

    wxDECLARE_CLASS(NarrixVoiceCombo);
    wxDECLARE_EVENT_TABLE();
};

#endif
