// NarrixTTS: the speech controller. One is shared by the whole process (Shared(), which
// the main window holds as its static member NarrixFrame::m_NarrixTTS); tests make
// others. It owns the voice record, the speech channel of the current or last speech and
// the registration of the word and done routines, and keeps the speech status. The
// routines run on the speech service's thread and find their controller through the
// refCon the channel hands back; they touch no window themselves and hand their effects
// to the GUI thread as queued calls.
#ifndef NARRIX_SPEECH_NARRIXTTS_H
#define NARRIX_SPEECH_NARRIXTTS_H

#include <atomic>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/string.h>

#include "speech/NarrixAudioExport.h"
#include "speech/NarrixVoice.h"
#include "speech/SpokenText.h"
#include "speech/service/SpeechSynthesis.h"

class NarrixFrameBase;
class wxTextCtrl;

// Sent to the editor on the GUI thread right after a spoken word has been selected in
// it: the word is [GetInt(), GetExtraLong()). Whoever keeps it in view listens.
wxDECLARE_EVENT(EVT_NARRIX_SPOKEN_WORD, wxCommandEvent);

class NarrixTTS {
public:
    NarrixTTS();
    ~NarrixTTS();

    // The controller shared by the process, made at its first use.
    static NarrixTTS& Shared();

    // Logs the service's `err` as the engine's failure to start: the one message for a
    // channel, a voice or an export that the speech service refused.
    static void ReportError(OSErr err);

    // Run on the GUI thread when a speech has ended by itself (to its end, or because its
    // engine failed: `failed`), with the editor it was spoken from; the window it is given
    // by returns itself to idle. Null: nothing runs.
    typedef void (*SpeechEndedRoutine)(wxTextCtrl* editor, bool failed);
    void SetSpeechEndedRoutine(SpeechEndedRoutine routine) { m_speechEnded.store(routine); }

    // Starts speaking `text` with the record's voice, pitch, rate and volume; returns at once.
    void Speak(const wxString& text);
    // The same for a text given as UTF-8, as the editor holds it (see SpokenText::AssignUtf8).
    void SpeakUtf8(std::string text);
    void Pause();
    void Resume();
    void Stop();

    // Starts rendering `text` into the sound file `filename` in `fileformat` (a
    // SpeechSoundFileFormat) with the record's voice, pitch, rate and volume, exactly as
    // Speak would speak it, and returns at once; Getm_export() follows it. False, with
    // nothing started, for another engine than the speech service or an unknown format.
    // An export still running is cancelled first.
    bool Export(const wxString& text, const wxString& filename, const int& fileformat);
    // The same with the format as a pointer to its number; null takes the format from
    // the file name's extension (WAV when it names none).
    bool Export(const wxString& text, const wxString& filename, void* fileformat);
    // The voice, pitch, rate, volume and input mode an export renders with, as Speak
    // would set them on its channel.
    SpeechRenderSettings RenderSettings();
    // The export started last, or null.
    NarrixAudioExport* Getm_export() { return m_export.get(); }

    void Setm_frameowner(NarrixFrameBase* owner) { m_frameowner = owner; }
    NarrixVoice& Getm_voice() { return m_voice; }
    const NarrixVoice& Getm_voice() const { return m_voice; }
    void Setm_voice(const NarrixVoice& voice) { m_voice = voice; }
    long& Getm_startcursorpos() { return m_startcursorpos; }
    void Setm_startcursorpos(const long& pos) { m_startcursorpos = pos; }
    SpeechChannel& Getm_macosxspmanagerchan() { return m_macosxspmanagerchan; }

    // The controller that last started speaking.
    static std::atomic<NarrixTTS*> Me;
    // The editor in which spoken words are selected, and where the spoken text begins:
    // one registration for the whole class, which every controller's routines follow.
    static std::atomic<wxTextCtrl*> m_pRichEdit;
    static std::atomic<long> m_gstartcursorpos;
    // The editor position of the first character of the word being spoken, whether words
    // are highlighted or not; -1 until the first word of a speech is heard.
    static std::atomic<long> m_gspokenpos;
    static bool m_bInstalledQualityVoices;

    NarrixVoice m_voice;

private:
    friend void cbOnMacOSXSpManSpeechWord(SpeechChannel, long, unsigned long, unsigned short);
    friend void cbOnMacOSXSpManSpeechDone(SpeechChannel, long);

    void ReleaseSpeech();

    // Counts the speeches released. The routines' window effects wait in the event
    // queue; one queued for a speech since stopped or replaced must not act on the
    // next (select a word after Stop, or stop the speech that followed).
    static std::atomic<unsigned> s_speechNumber;

    NarrixFrameBase* m_frameowner;
    std::atomic<SpeechEndedRoutine> m_speechEnded{nullptr};
    long m_startcursorpos;
    SpeechChannel m_macosxspmanagerchan;
    // The bytes handed to the service, kept while its channel lives so that the word
    // routine can turn byte offsets into editor positions.
    SpokenText m_spoken;
    std::unique_ptr<NarrixAudioExport> m_export;
};

extern SpeechDoneUPP gSpeechDoneUPP;
extern SpeechWordUPP gSpeechWordUPP;

void cbOnMacOSXSpManSpeechWord(SpeechChannel chan, long refCon, unsigned long wordPos, unsigned short wordLen);
void cbOnMacOSXSpManSpeechDone(SpeechChannel chan, long refCon);

#endif
