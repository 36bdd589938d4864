// NarrixFrame's voice controls: filling and sizing the tool bar's voice chooser and
// spinners once the voices are gathered, their handlers, the voice settings dialog, and
// the voice record kept in step with both (the Sync... methods).
#include "app/NarrixFrame.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/toolbar.h>

#include "editor/NarrixRichEdit.h"
#include "voice/FixedConversions.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

// The narrowest screen the window is made for: every tool and control of both tool bar
// rows stays visible down to this width.
const int kNarrowestScreen = 1024;

} // namespace

void NarrixFrame::FillVoiceControls()
{
    if (m_voicesFilled)
        return;
    m_voicesFilled = true;
    m_voicecombo->FillVoices();
    m_speedspin->ShowDefaultVoice();
    m_volumespin->ShowDefaultVoice();
    SizeVoiceCombo();
    SyncVoiceComboToolTip();
    m_voicebar->Realize();
    Layout();
    RestoreRememberedVoice();
}

void NarrixFrame::SizeVoiceCombo()
{
    // The widest name, and never narrower than a usual one.
    wxArrayString names = m_voicecombo->GetStrings();
    names.push_back("English (America)");
    const int widest = m_voicecombo->TextWidth(names);
    // What the row's labels, spinners and Help take besides the chooser, with room to
    // spare for the window frame and the toolkit's spacing.
    int others = 0;
    for (const char* label : {"Voice", "Speed", "Volume", "Help"})
        others += m_voicecombo->GetTextExtent(wxGetTranslation(label)).x + 16;
    others += 2 * 130 + 48 + 80;
    const int room = std::max(200, kNarrowestScreen - others);
    // The drop-down button and the entry's margins come on top of the text.
    const int width = std::min(widest + 44, room);
    m_voicecombo->SetMinSize(wxSize(width, -1));
    m_voicecombo->SetSize(width, -1);
}

void NarrixFrame::SyncVoiceComboToolTip()
{
    if (m_voicecombo)
        m_voicecombo->SetToolTip(m_voicecombo->GetStringSelection());
}

void NarrixFrame::OnVoiceComboSelect(wxCommandEvent&)
{
    VOICECOMBOCLIENTDATA* rec = m_voicecombo->SelectedRecord();
    if (!rec || rec->m_VoiceEngineType != MACOSXSPMANAGER)
        return;
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    voice.Setm_VoiceEngineType(MACOSXSPMANAGER);
    voice.Setm_pMacOSXSpManVoice(rec->m_pMacOSXSpManVoice);
    voice.Setm_pitch(rec->m_pMacOSXSpManDefVoicePitch);
    voice.Setm_speed(rec->m_pMacOSXSpManDefVoiceSpeed);
    voice.Setm_volume(rec->m_pMacOSXSpManDefVoiceVolume);
    SyncVoiceComboToolTip();
    m_speedspin->SetValue(FixedWholePart(rec->m_pMacOSXSpManDefVoiceSpeed));
    m_volumespin->SetValue(FixedTruncatedPercentage(rec->m_pMacOSXSpManDefVoiceVolume));
    RememberVoice();
}

void NarrixFrame::OnSpeedSpinChange(wxSpinEvent&)
{
    if (m_voicecombo->ServiceVoiceSelected()) {
        m_NarrixTTS.m_voice.Setm_speed(SpinToFixed(m_speedspin->GetValue()));
        RememberVoice();
    }
}

void NarrixFrame::OnVolumeSpinChange(wxSpinEvent&)
{
    if (m_voicecombo->ServiceVoiceSelected()) {
        m_NarrixTTS.m_voice.Setm_volume(PercentageToFixed(m_volumespin->GetValue()));
        RememberVoice();
    }
}

// Only a value that differs from what the record shows is written: setting the spinner
// from the record must not round the record to the spinner's whole numbers.
void NarrixFrame::OnSpeedSpinText(wxCommandEvent&)
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    if (m_voicecombo->ServiceVoiceSelected() && m_speedspin->GetValue() != FixedWholePart(voice.Getm_speed())) {
        voice.Setm_speed(SpinToFixed(m_speedspin->GetValue()));
        RememberVoice();
    }
}

void NarrixFrame::OnVolumeSpinText(wxCommandEvent&)
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    if (m_voicecombo->ServiceVoiceSelected() &&
        m_volumespin->GetValue() != FixedRoundedPercentage(voice.Getm_volume())) {
        voice.Setm_volume(PercentageToFixed(m_volumespin->GetValue()));
        RememberVoice();
    }
}

void NarrixFrame::OnVoiceSettings(wxCommandEvent&)
{
    // Only the newest dialog is kept: an earlier one has closed and is not shown again.
    if (m_NarrixVoiceSettingsDlg)
        m_NarrixVoiceSettingsDlg->Destroy();
    m_NarrixVoiceSettingsDlg =
        new NarrixVoiceSettingsDlg(this, ID_VOICE_SETTINGS_DIALOG, wxGetTranslation("Narrix Voice Settings"),
                                   wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SyncNarrixVoiceSettingsDlg();
    if (m_NarrixVoiceSettingsDlg->ShowModal() == wxID_OK)
        RememberVoice();
    m_pRichEdit->SetFocus();
}

void NarrixFrame::SyncNarrixVoiceSettingsDlg()
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    NarrixVoiceSettingsDlg* dlg = m_NarrixVoiceSettingsDlg;
    if (!dlg || voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return;
    if (NarrixVoiceCombo* combo = dlg->Getm_combo())
        combo->SelectVoice(voice.Getm_pMacOSXSpManVoice());
    dlg->Getm_spin1()->SetValue(FixedWholePart(voice.Getm_pitch()));
    dlg->Getm_spin2()->SetValue(FixedWholePart(voice.Getm_speed()));
    dlg->Getm_spin3()->SetValue(FixedRoundedPercentage(voice.Getm_volume()));
}

void NarrixFrame::SyncNarrixVoiceSettingsToolbarControls()
{
    FillVoiceControls();
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    if (voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return;
    m_voicecombo->SelectVoice(voice.Getm_pMacOSXSpManVoice());
    SyncVoiceComboToolTip();
    m_speedspin->SetValue(FixedWholePart(voice.Getm_speed()));
    m_volumespin->SetValue(FixedRoundedPercentage(voice.Getm_volume()));
}
