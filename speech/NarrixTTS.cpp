// NarrixTTS: starting, pausing, resuming and stopping speech, and the two routines
// that show the spoken word in the editor and return the window to idle at the end.
#include "speech/NarrixTTS.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/intl.h>

#include "document/DocumentCodec.h"

// Speaks through a channel of the speech service and turns the calls from the service's thread
// into actions queued for the GUI thread. SpeakUtf8 releases the previous channel, sets up a new
// one and only then starts it. The two routines find the editor through shared atomics and take
// along the current speech number; ReleaseSpeech raises that number, so actions queued for an
// earlier speech do nothing. Exports run beside this on their own thread, with their own copies of
// text and settings.
std::atomic<NarrixTTS*> NarrixTTS::Me{nullptr};
std::atomic<wxTextCtrl*> NarrixTTS::m_pRichEdit{nullptr};
std::atomic<long> NarrixTTS::m_gstartcursorpos{0};
std::atomic<long> NarrixTTS::m_gspokenpos{-1};
std::atomic<unsigned> NarrixTTS::s_speechNumber{0};
bool NarrixTTS::m_bInstalledQualityVoices = false;

SpeechDoneUPP gSpeechDoneUPP = nullptr;
SpeechWordUPP gSpeechWordUPP = nullptr;

wxDEFINE_EVENT(EVT_NARRIX_SPOKEN_WORD, wxCommandEvent);

NarrixTTS::NarrixTTS() : m_frameowner(nullptr), m_startcursorpos(0), m_macosxspmanagerchan(nullptr)
{
}

NarrixTTS& NarrixTTS::Shared()
{
    static NarrixTTS shared;
    return shared;
}

NarrixTTS::~NarrixTTS()
{
    ReleaseSpeech();
    NarrixTTS* self = this;
    // Clears Me only if it still names this controller, so one that spoke later stays registered.
    // The exchange writes to its first argument on a mismatch, hence the local copy.
    Me.compare_exchange_strong(self, nullptr);
}

// Disposes of the channel first: once that returns no routine runs, so the handles
// and the spoken bytes can go safely.
void NarrixTTS::ReleaseSpeech()
{
    if (m_macosxspmanagerchan) {
        DisposeSpeechChannel(m_macosxspmanagerchan);
        m_macosxspmanagerchan = nullptr;
    }
    if (gSpeechDoneUPP) {
        DisposeSpeechDoneUPP(gSpeechDoneUPP);
        gSpeechDoneUPP = nullptr;
    }
    if (gSpeechWordUPP) {
        DisposeSpeechWordUPP(gSpeechWordUPP);
        gSpeechWordUPP = nullptr;
    }
    m_spoken.Clear();
    // No routine of the old channel runs any more: what it queued is out of date.
    ++s_speechNumber;
}

// static
void NarrixTTS::ReportError(OSErr err)
{
    wxLogError(wxGetTranslation("Unable to start the text-to-speech engine.\nPlease try again.\n\nError code: '%d'."),
               static_cast<int>(err));
}

void NarrixTTS::Speak(const wxString& text)
{
    SpeakUtf8(text.utf8_string());
}

void NarrixTTS::SpeakUtf8(std::string text)
{
    // Must come before SpeakText: the done routine ignores a speech whose status is IDLE, so a
    // very short one could otherwise end unnoticed.
    m_voice.Setm_VoiceStatus(SPEAKING);
    if (m_voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return;

    ReleaseSpeech();

    OSErr err = NewSpeechChannel(m_voice.Getm_pMacOSXSpManVoice(), &m_macosxspmanagerchan);
    if (err != noErr) {
        m_macosxspmanagerchan = nullptr;
        ReportError(err);
        m_voice.Setm_VoiceStatus(IDLE);
        return;
    }
    // A negative value leaves the channel at the voice's own setting, while 0 is passed on as a
    // value. The same holds for speed and volume.
    if (m_voice.Getm_pitch() >= 0)
        SetSpeechPitch(m_macosxspmanagerchan, m_voice.Getm_pitch());
    if (m_voice.Getm_speed() >= 0)
        SetSpeechRate(m_macosxspmanagerchan, m_voice.Getm_speed());
    if (m_voice.Getm_volume() >= 0) {
        Fixed volume = m_voice.Getm_volume();
        SetSpeechInfo(m_macosxspmanagerchan, soVolume, &volume);
    }
    // "Support XML to control the voice.": the text's speech markup is read as markup.
    const OSType inputMode = m_voice.Getm_isXML() ? modeMarkup : modeText;
    SetSpeechInfo(m_macosxspmanagerchan, soInputMode, &inputMode);

    // Filled before SpeakText, because the word routine may run at once and looks its byte offsets
    // up here.
    m_spoken.AssignUtf8(std::move(text));
    Me.store(this);
    m_gspokenpos.store(-1);

    gSpeechDoneUPP = NewSpeechDoneUPP(cbOnMacOSXSpManSpeechDone);
    SetSpeechInfo(m_macosxspmanagerchan, soSpeechDoneCallBack, gSpeechDoneUPP);
    gSpeechWordUPP = NewSpeechWordUPP(cbOnMacOSXSpManSpeechWord);
    SetSpeechInfo(m_macosxspmanagerchan, soWordCallBack, gSpeechWordUPP);
    // The routines get this pointer back as their refCon and have no other way to reach the
    // controller whose speech it is.
    SetSpeechInfo(m_macosxspmanagerchan, soRefCon, this);

    const std::string& bytes = m_spoken.Bytes();
    err = SpeakText(m_macosxspmanagerchan, bytes.data(), bytes.size());
    // The channel stays allocated after this failure; the next SpeakUtf8 or the destructor
    // releases it.
    if (err != noErr) {
        ReportError(err);
        m_voice.Setm_VoiceStatus(IDLE);
    }
}

void NarrixTTS::Pause()
{
    // The status changes even when there is no channel to pause.
    m_voice.Setm_VoiceStatus(PAUSED);
    if (m_voice.Getm_VoiceEngineType() == MACOSXSPMANAGER && m_macosxspmanagerchan)
        PauseSpeechAt(m_macosxspmanagerchan, 1);
}

void NarrixTTS::Resume()
{
    m_voice.Setm_VoiceStatus(SPEAKING);
    if (m_voice.Getm_VoiceEngineType() == MACOSXSPMANAGER && m_macosxspmanagerchan)
        ContinueSpeech(m_macosxspmanagerchan);
}

void NarrixTTS::Stop()
{
    // Speech that ended by itself is already IDLE, so its channel is kept until the next SpeakUtf8
    // or the destructor.
    if (m_voice.Getm_VoiceStatus() == IDLE)
        return;
    // Set before StopSpeech, so that a done call during the stop is ignored instead of being taken
    // for a natural end.
    m_voice.Setm_VoiceStatus(IDLE);
    if (m_voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return;
    if (m_macosxspmanagerchan)
        StopSpeech(m_macosxspmanagerchan);
    ReleaseSpeech();
}

bool NarrixTTS::Export(const wxString& text, const wxString& filename, const int& fileformat)
{
    // Destroying the earlier export cancels it and joins its thread, so this can block until its
    // current piece is finished. It happens even when the checks below then return false.
    m_export.reset();
    if (m_voice.Getm_VoiceEngineType() != MACOSXSPMANAGER || !SpeechGetSoundFileFormat(fileformat))
        return false;
    // The export keeps its own copy, so later changes to the voice record do not reach a rendering
    // under way.
    const SpeechRenderSettings settings = RenderSettings();
    // The bytes Speak would hand over.
    SpokenText bytes;
    bytes.Assign(text);
    m_export.reset(new NarrixAudioExport(bytes.Bytes(), DocumentCodec::FileNameBytes(filename), fileformat, settings));
    return true;
}

SpeechRenderSettings NarrixTTS::RenderSettings()
{
    // The voice and the values Speak would set on its channel (a negative value keeps
    // the voice's own).
    SpeechRenderSettings settings;
    if (const VoiceSpec* voice = m_voice.Getm_pMacOSXSpManVoice()) {
        settings.hasVoice = true;
        // The voice is copied, not pointed to, because the record may change while the export
        // runs.
        settings.voice = *voice;
    }
    settings.pitch = m_voice.Getm_pitch();
    settings.rate = m_voice.Getm_speed();
    settings.volume = m_voice.Getm_volume();
    settings.markup = m_voice.Getm_isXML();
    return settings;
}

bool NarrixTTS::Export(const wxString& text, const wxString& filename, void* fileformat)
{
    // Passing an int, not a pointer, selects the other overload; a pointer would call this one
    // again.
    if (fileformat)
        return Export(text, filename, *static_cast<const int*>(fileformat));
    const int byExtension = SpeechFindSoundFileFormat(wxFileName(filename).GetExt().utf8_string().c_str());
    return Export(text, filename, byExtension >= 0 ? byExtension : static_cast<int>(kSpeechFileWav));
}

void cbOnMacOSXSpManSpeechWord(SpeechChannel, long refCon, unsigned long wordPos, unsigned short wordLen)
{
    NarrixTTS* me = reinterpret_cast<NarrixTTS*>(refCon);
    wxTextCtrl* editor = NarrixTTS::m_pRichEdit.load();
    if (!editor || !me)
        return;
    // Byte offsets of the service's text become character positions of the editor.
    const long base = NarrixTTS::m_gstartcursorpos.load();
    long from = 0, to = 0;
    me->m_spoken.CharRange(wordPos, wordLen, from, to);
    // Offsets count from where the spoken text begins in the editor: with a base of 100,
    // characters 4 to 9 become the selection 104 to 109.
    const long start = base + from;
    const long end = base + to;
    NarrixTTS::m_gspokenpos.store(start);
    if (!me->m_voice.Getm_highlightWords())
        return;
    // Taken now and compared when the queued call runs. If it is 3 here and a Stop makes it 4 in
    // between, the call returns without selecting anything.
    const unsigned speech = NarrixTTS::s_speechNumber.load();
    editor->CallAfter([editor, start, end, speech] {
        if (speech != NarrixTTS::s_speechNumber.load())
            return;
        editor->SetSelection(start, end);
        wxCommandEvent shown(EVT_NARRIX_SPOKEN_WORD, editor->GetId());
        shown.SetEventObject(editor);
        shown.SetInt(int(start));
        shown.SetExtraLong(end);
        editor->GetEventHandler()->ProcessEvent(shown);
        editor->Refresh();
    });
}

void cbOnMacOSXSpManSpeechDone(SpeechChannel chan, long refCon)
{
    NarrixTTS* me = reinterpret_cast<NarrixTTS*>(refCon);
    // Stop sets IDLE before it stops the channel, so getting past this test means the speech ended
    // by itself.
    if (!me || me->m_voice.Getm_VoiceStatus() == IDLE)
        return;
    // Speech that ended because its engine failed (its process ended or hung) ends as a
    // Stop does, and the window says why.
    SpeechErrorInfo errors = {};
    // Asked here while the channel exists; by the time the queued call runs it may have been
    // disposed of, so only the answer is passed on.
    const bool failed = GetSpeechInfo(chan, soErrors, &errors) == noErr && errors.count > 0;
    me->m_voice.Setm_VoiceStatus(IDLE);
    wxTextCtrl* editor = NarrixTTS::m_pRichEdit.load();
    if (!editor)
        return;
    const unsigned speech = NarrixTTS::s_speechNumber.load();
    // Read now and captured by value, so the queued call never touches the controller.
    const NarrixTTS::SpeechEndedRoutine ended = me->m_speechEnded.load();
    editor->CallAfter([editor, speech, failed, ended] {
        if (speech != NarrixTTS::s_speechNumber.load())
            return;
        // The caret returns to the start of the text even when no routine is set.
        editor->SetInsertionPoint(0);
        if (ended)
            ended(editor, failed);
    });
}
