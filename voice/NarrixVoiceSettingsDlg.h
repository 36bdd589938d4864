// NarrixVoiceSettingsDlg: the modal dialog in which the user edits the document's
// voice settings — word highlighting, XML support, the voice, its pitch, speed and
// volume. OK writes them into the speech controller's voice record and brings the
// main window's tool bar up to date; Defaults loads the chosen voice's own values
// into the dialog; Cancel closes it and changes nothing.
//
// The parent must be the main window: the dialog reaches the speech controller
// through the parent's Getpm_NarrixTTS() and asks it to synchronise its tool bar.
#ifndef NARRIX_VOICE_NARRIXVOICESETTINGSDLG_H
#define NARRIX_VOICE_NARRIXVOICESETTINGSDLG_H

#include <wx/propdlg.h>

class wxCheckBox;
class NarrixTTS;
class NarrixVoiceCombo;
class NarrixVoiceSpin;
struct VOICECOMBOCLIENTDATA;

enum {
    ID_VOICE_SETTINGS_PAGE = 10002,
    ID_DEFAULT_VOICE_SETTINGS = 10008,
    ID_VOICE_SETTINGS_DIALOG = 10009,
    ID_SETTINGS_VOICE_COMBO = 10009,
    ID_CANCEL_VOICE_SETTINGS = 10010,
    ID_SETTINGS_VOICE_SPIN = 10022,
    ID_SET_VOICE_SETTINGS = 11007
};

class NarrixVoiceSettingsDlg : public wxPropertySheetDialog {
public:
    // Builds an empty dialog; Create must follow.
    NarrixVoiceSettingsDlg();
    NarrixVoiceSettingsDlg(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                           long style);

    bool Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    // Loads the chosen voice's own pitch, speed and volume and ticks both check boxes.
    void SetDefaultValues();

    void OnVoiceComboChanged(wxCommandEvent& event);
    void OnSetVoiceSettings(wxCommandEvent& event);
    void OnSetDefaultVoiceSettings(wxCommandEvent& event);
    void OnCancelVoiceSettings(wxCommandEvent& event);

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

    wxCheckBox* Getm_check1() const { return m_check1; }
    wxCheckBox* Getm_check2() const { return m_check2; }
    NarrixVoiceCombo* Getm_combo() const { return m_combo; }
    NarrixVoiceSpin* Getm_spin1() const { return m_spin1; }
    NarrixVoiceSpin* Getm_spin2() const { return m_spin2; }
    NarrixVoiceSpin* Getm_spin3() const { return m_spin3; }
    NarrixVoiceSpin* Getm_spin4() const { return m_spin4; }

private:
    void Init();
    NarrixTTS* Controller() const;
    VOICECOMBOCLIENTDATA* SelectedRecord() const;
    void Finish(int result);

    wxCheckBox* m_check1; // "Highlight words while speaking."
    wxCheckBox* m_check2; // "Support XML to control the voice."
    NarrixVoiceCombo* m_combo;
    NarrixVoiceSpin* m_spin1; // pitch
    NarrixVoiceSpin* m_spin2; // speed
    NarrixVoiceSpin* m_spin3; // volume
    NarrixVoiceSpin* m_spin4; // pause: never created, stays null

    wxDECLARE_DYNAMIC_CLASS(NarrixVoiceSettingsDlg);
    wxDECLARE_EVENT_TABLE();
};

#endif
