// NarrixFrame's speech commands: Speak, Speak from Cursor, Pause/Resume and Stop, and
// the Speak key that GTK's text view would keep for itself. They take the text and its
// start position from the editor, drive the speech controller and then show the new
// status (SyncFrameWithVoice).
#include "app/NarrixFrame.h"

#include <algorithm>
#include <string>
#include <utility>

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

// Where the spoken text begins, and the editor in which its words are selected; the
// editor keeps the user's insertion point aside until speech ends.
void NarrixFrame::RegisterSpokenText(long start)
{
    m_pRichEdit->StartKeepingUserPlace();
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
    // The selection, else the whole text, read once as UTF-8 straight into the string
    // that is spoken: for a long text, a conversion or a second copy costs as much as
    // reading it.
    long start = 0, to = 0;
    m_pRichEdit->GetSelection(&start, &to);
    if (start >= to) {
        start = 0;
        to = -1;
    }
    std::string text = m_pRichEdit->GetUtf8Range(start, to);
    if (text.empty() && to >= 0) {
        start = 0;
        text = m_pRichEdit->GetUtf8Range(0, -1);
    }
    if (text.empty()) {
        RefuseToSpeak(wxGetTranslation("Please enter text to be spoken."));
        return;
    }
    RegisterSpokenText(start);
    m_pRichEdit->SetFocus();
    m_NarrixTTS.SpeakUtf8(std::move(text));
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
    const long length = m_pRichEdit->GetLastPosition();
    if (length <= 0) {
        RefuseToSpeak(wxGetTranslation("Please enter text to be spoken."));
        return;
    }
    if (start >= length) {
        RefuseToSpeak(
            wxGetTranslation("Please place the cursor before the first word of the text you want to be spoken."));
        return;
    }
    RegisterSpokenText(start);
    m_NarrixTTS.SpeakUtf8(m_pRichEdit->GetUtf8Range(start, -1));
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

// Stop keeps the reader's place: the insertion point goes to the start of the word that
// was being spoken and the view stays, so that Speak from Cursor goes on from there. At
// the natural end of the text the done routine has put it at 0 already.
void NarrixFrame::OnStopSpeak(wxCommandEvent&)
{
    const bool stopping = m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE;
    m_NarrixTTS.Stop();
    if (stopping)
        KeepReadersPlace();
    SyncFrameWithVoice();
}

// An edit the user starts while the spoken word is selected: speech stops first, as the
// Stop command stops it, and the insertion point returns to the user's place, so that
// the edit acts there and not on the spoken word.
void NarrixFrame::StopSpeechForEditing()
{
    const long place = m_pRichEdit->UserPlace();
    ProcessCommand(ID_STOP_SPEAK);
    m_pRichEdit->SetInsertionPoint(std::min(place, m_pRichEdit->GetLastPosition()));
}

// The editor's parent is the window that spoke (or the pane inside it, which passes the
// command on): it stops as for Stop.
void NarrixFrame::OnSpeechEnded(wxTextCtrl* editor, bool failed)
{
    wxWindow* frame = editor->GetParent();
    if (!frame)
        return;
    wxCommandEvent stop(wxEVT_COMMAND_MENU_SELECTED, ID_STOP_SPEAK);
    stop.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(stop);
    if (NarrixFrameBase* owner = failed ? dynamic_cast<NarrixFrameBase*>(frame) : nullptr)
        owner->ShowSpeechNote(wxGetTranslation("The voice stopped unexpectedly."));
}
