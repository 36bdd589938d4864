// NarrixFrame's speech commands: Speak, Speak from Cursor, Pause/Resume and Stop, and
// the Speak key that GTK's text view would keep for itself. They take the text and its
// start position from the editor, drive the speech controller and then show the new
// status (SyncFrameWithVoice).
#include "app/NarrixFrame.h"

#include <wx/intl.h>

#include "editor/NarrixRichEdit.h"

// GTK's text view keeps Ctrl+F1 for itself ("show help"), so the Speak accelerator
// never arrives from a focused editor: take the key before the editor sees it.
void NarrixFrame::OnSpeakKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_CONTROL) {
        wxCommandEvent speak(wxEVT_COMMAND_MENU_SELECTED, ID_SPEAK);
        speak.SetEventObject(this);
        ProcessWindowEvent(speak);
        return;
    }
    event.Skip();
}

// Where the spoken text begins, and the editor in which its words are selected.
void NarrixFrame::RegisterSpokenText(long start)
{
    m_NarrixTTS.Setm_startcursorpos(start);
    NarrixTTS::m_gstartcursorpos.store(start);
    const VoiceEngineType engine = m_NarrixTTS.m_voice.Getm_VoiceEngineType();
    if (engine == CEPSTRAL || engine == MACOSXSPMANAGER)
        NarrixTTS::m_pRichEdit.store(m_pRichEdit);
}

void NarrixFrame::RefuseToSpeak(const wxString& message)
{
    ShowError(message);
    m_NarrixTTS.m_voice.Setm_VoiceStatus(IDLE);
}

void NarrixFrame::OnSpeak(wxCommandEvent&)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE)
        return;
    // The selection's text is taken only when there is one: asking for it reads the
    // whole text, which is costly for a long one.
    // The text is read once, straight into the string that is spoken (for a long text,
    // a second copy of it costs as much as reading it).
    long start = 0, to = 0;
    m_pRichEdit->GetSelection(&start, &to);
    if (start >= to)
        start = 0;
    wxString text = start < to ? m_pRichEdit->GetStringSelection() : m_pRichEdit->GetValue();
    if (text.empty() && start < to) {
        start = 0;
        text = m_pRichEdit->GetValue();
    }
    if (text.empty()) {
        RefuseToSpeak(wxGetTranslation("Please enter text to be spoken."));
        return;
    }
    RegisterSpokenText(start);
    m_pRichEdit->SetFocus();
    m_NarrixTTS.Speak(text);
    SyncFrameWithVoice();
}

void NarrixFrame::OnSpeakFromCursor(wxCommandEvent&)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE) {
        ShowError(wxGetTranslation(
            "This feature can only be used when the voice is idle.\n\nPlease stop the voice and try again."));
        return;
    }
    long start = 0, to = 0;
    m_pRichEdit->GetSelection(&start, &to);
    const wxString all = m_pRichEdit->GetValue();
    if (all.empty()) {
        RefuseToSpeak(wxGetTranslation("Please enter text to be spoken."));
        return;
    }
    const wxString rest = start < static_cast<long>(all.length()) ? all.Mid(start) : wxString();
    if (rest.empty()) {
        RefuseToSpeak(
            wxGetTranslation("Please place the cursor before the first word of the text you want to be spoken."));
        return;
    }
    RegisterSpokenText(start);
    m_NarrixTTS.Speak(rest);
    SyncFrameWithVoice();
}

void NarrixFrame::OnPauseResume(wxCommandEvent&)
{
    switch (m_NarrixTTS.m_voice.Getm_VoiceStatus()) {
    case SPEAKING:
        m_NarrixTTS.Pause();
        SyncFrameWithVoice();
        break;
    case PAUSED:
        m_NarrixTTS.Resume();
        SyncFrameWithVoice();
        break;
    default: break;
    }
}

void NarrixFrame::OnStopSpeak(wxCommandEvent&)
{
    m_NarrixTTS.Stop();
    m_pRichEdit->SetInsertionPoint(0);
    SyncFrameWithVoice();
}
