// NarrixVoiceCombo: a read-only drop-down list of every voice the speech service has
// installed, in the service's order, each entry carrying a VOICECOMBOCLIENTDATA record
// (the voice and its own pitch, speed and volume). The list is filled once, in the
// constructor or, for a chooser made without its voices, when its owner calls
// FillVoices; the default voice is then selected when the speech controller uses the
// speech service. The chooser handles no event itself: its owner reacts to the
// selection. Readers use the ordinary combo box calls (GetSelection, GetCount,
// GetString(i), SetSelection(i)) and the typed accessors below for the records.
#ifndef NARRIX_VOICE_NARRIXVOICECOMBO_H
#define NARRIX_VOICE_NARRIXVOICECOMBO_H

#include <deque>

#include <wx/arrstr.h>
#include <wx/combobox.h>

#include "voice/VOICECOMBOCLIENTDATA.h"

class NarrixVoiceCombo : public wxComboBox {
public:
    NarrixVoiceCombo(wxWindow* parent, int id, const wxString& value, const wxPoint& pos, const wxSize& size, int n,
                     const wxString choices[], long style, bool withVoices = true);

    // Appends the voices of the voice list (NarrixVoiceList), waiting for it if it is
    // still being gathered.
    void FillVoices();

    // The record of entry `index`, or null when there is no such entry.
    VOICECOMBOCLIENTDATA* Record(int index) const;
    // The selected entry's record, or null when nothing is selected.
    VOICECOMBOCLIENTDATA* SelectedRecord() const;
    // True when the selected entry is one of the speech service's voices, whose values
    // the voice controls edit.
    bool ServiceVoiceSelected() const;
    // Selects the first entry of the speech service that is `voice`; keeps the selection
    // when there is none. Raises no selection event.
    void SelectVoice(const VoiceSpec* voice);
    // The voice of the first entry of the speech service whose text is `name`, else of
    // the entry of the voice the speech service finds by that name (a name the voice
    // had in an earlier list, see SpeechFindVoiceByName), or null.
    VoiceSpec* FindVoiceByName(const wxString& name) const;
    // The width in pixels of the widest of `texts` in the chooser's font.
    int TextWidth(const wxArrayString& texts) const;

private:
    // The entries' records; a deque, so that the entries' pointers stay valid as it grows.
    std::deque<VOICECOMBOCLIENTDATA> m_records;

    wxDECLARE_CLASS(NarrixVoiceCombo);
    wxDECLARE_EVENT_TABLE();
};

#endif
