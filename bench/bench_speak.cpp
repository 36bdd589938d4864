// Benchmark of the Speak command in the running application (NarrixApp started in this
// process as the program starts it, on the display and sound server of
// tests/with-services.sh):
//
// 1. Speak to first sound: from frame->ProcessCommand(ID_SPEAK) until the first
//    non-silent sample is handed to the sound server (the real PulseAudio output,
//    wrapped to timestamp its writes), for a 20-character and a 10-million-character
//    editor text. Baseline, measured in the same rounds: the toolkit's floor, the
//    editor's GetValue() of that text alone (any Speak of the whole text must read it;
//    Speak itself reads the text as GTK holds it, as UTF-8, without wx's conversion).
//    Printed: medians, the ratio Speak / floor and the difference (what Narrix adds).
//    For the long text the steps of the command are also timed one by one.
//
// 2. Word highlighting against the audio (bench/SpeakHighlight.cpp): an output of our own plays in real time
//    from a 50 ms buffer and keeps the timeline of samples heard (its latency is
//    exact by construction, so "heard" = samples written - latency, the service's own
//    rule). The controller's word routine is wrapped (the wrapper notes the word's
//    first sample from the service and the time, then calls the routine); the GUI
//    thread pumps events and checks the editor's selection every ~0.2 ms. For each
//    word: time its selection appeared - time its first sample was heard; also split
//    into routine call - heard (service) and selection - routine call (queued call to
//    the GUI thread). Baseline: a bare CallAfter(SetSelection) from another thread,
//    observed the same way.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchApp.h"
#include "bench/SpeakHighlight.h"
#include "editor/NarrixRichEdit.h"
#include "speech/SpokenText.h"
#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechSynthesis.h"

using namespace bench;

namespace {

const size_t kLongChars = 10000000;
const char kShortText[] = "Hello there, reader."; // 20 characters

// ---- First sample at the sound server ------------------------------------------------

struct FirstSample {
    std::mutex lock;
    bool any = false, audible = false;
    Clock::time_point openAt, openedAt, anyAt, audibleAt;

    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        any = audible = false;
    }
    bool Audible()
    {
        std::lock_guard<std::mutex> hold(lock);
        return audible;
    }
};

FirstSample g_first;

// The real sound server output, noting when the first sample and the first non-silent
// sample are written to it.
class StampingOutput : public SpeechAudioOutput {
public:
    StampingOutput() : m_inner(SpeechNewSoundServerOutput()) { }
    bool Open(int sampleRate) override
    {
        const Clock::time_point start = Clock::now();
        const bool opened = m_inner->Open(sampleRate);
        std::lock_guard<std::mutex> hold(g_first.lock);
        g_first.openAt = start;
        g_first.openedAt = Clock::now();
        return opened;
    }
    bool Write(const int16_t* samples, size_t count) override
    {
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard<std::mutex> hold(g_first.lock);
            if (!g_first.any && count > 0) {
                g_first.any = true;
                g_first.anyAt = now;
            }
            if (!g_first.audible)
                for (size_t i = 0; i < count; ++i)
                    if (samples[i] != 0) {
                        g_first.audible = true;
                        g_first.audibleAt = now;
                        break;
                    }
        }
        return m_inner->Write(samples, count);
    }
    uint64_t LatencyMicros() override { return m_inner->LatencyMicros(); }
    void Drain() override { m_inner->Drain(); }
    void Flush() override { m_inner->Flush(); }

private:
    std::unique_ptr<SpeechAudioOutput> m_inner;
};

struct SpeakFigures {
    std::vector<double> floorMs, commandMs, openMs, openedMs, firstAnyMs, firstAudibleMs;
};

// One round: the GetValue floor, then Speak until the first audible sample.
bool SpeakRound(NarrixFrame* frame, NarrixRichEdit* editor, SpeakFigures& f)
{
    Clock::time_point t0 = Clock::now();
    const wxString value = editor->GetValue();
    f.floorMs.push_back(Ms(Clock::now() - t0));
    Pump(20, 500);

    g_first.Reset();
    t0 = Clock::now();
    frame->ProcessCommand(ID_SPEAK);
    f.commandMs.push_back(Ms(Clock::now() - t0));
    if (!PumpUntil([] { return g_first.Audible(); }, 30000, 100)) {
        std::fprintf(stderr, "bench_speak: no sound reached the sound server\n");
        StopSpeaking(frame, editor);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(g_first.lock);
        f.openMs.push_back(Ms(g_first.openAt - t0));
        f.openedMs.push_back(Ms(g_first.openedAt - t0));
        f.firstAnyMs.push_back(Ms(g_first.anyAt - t0));
        f.firstAudibleMs.push_back(Ms(g_first.audibleAt - t0));
    }
    StopSpeaking(frame, editor);
    Pump(50, 500);
    return value.length() > 0;
}

void PrintSpeak(const char* label, SpeakFigures& f)
{
    const double floor = Median(f.floorMs), speak = Median(f.firstAudibleMs);
    std::printf("  %-16s Speak -> first audible sample %8.1f ms  GetValue floor %8.3f ms  ratio %6.2fx  "
                "added %+8.1f ms\n",
                label, speak, floor, speak / floor, speak - floor);
    std::printf("  %-16s (%zu rounds; the command returns after %.1f ms; the sound server stream is opened from %.1f "
                "to %.1f ms; first sample of any kind after %.1f ms)\n",
                "", f.firstAudibleMs.size(), Median(f.commandMs), Median(f.openMs), Median(f.openedMs),
                Median(f.firstAnyMs));
}

// The steps of OnSpeak and NarrixTTS::Speak for the editor's text, each timed alone.
void PrintSpeakSteps(NarrixFrame* frame, NarrixRichEdit* editor, int rounds)
{
    std::vector<double> selection, value, assign, utf8, assignUtf8, copy, sync;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point t0 = Clock::now();
        const wxString selected = editor->GetStringSelection();
        selection.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        const wxString text = editor->GetValue();
        value.push_back(Ms(Clock::now() - t0));
        SpokenText spoken;
        t0 = Clock::now();
        spoken.Assign(text);
        assign.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        std::string bytes = editor->GetUtf8Range(0, -1);
        utf8.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        spoken.AssignUtf8(std::move(bytes));
        assignUtf8.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        std::shared_ptr<const std::string> serviceCopy = std::make_shared<const std::string>(spoken.Bytes());
        copy.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        frame->SyncFrameWithVoice();
        sync.push_back(Ms(Clock::now() - t0));
        Pump(20, 500);
    }
    std::printf("  Reading the long text through wx, each step alone (median of %d):\n", rounds);
    std::printf(
        "    wxTextCtrl::GetStringSelection (nothing selected)     %8.1f ms  (reads the whole value even for an "
        "empty range)\n",
        Median(selection));
    std::printf("    wxTextCtrl::GetValue (the floor)                      %8.1f ms\n", Median(value));
    std::printf("    SpokenText::Assign of that value (encoding + tables)  %8.1f ms\n", Median(assign));
    std::printf("  The steps of one Speak, each alone (median of %d):\n", rounds);
    std::printf("    NarrixRichEdit::GetUtf8Range (the text as GTK holds it) %6.1f ms\n", Median(utf8));
    std::printf("    SpokenText::AssignUtf8 (ASCII and UTF-8 checks, table) %7.1f ms\n", Median(assignUtf8));
    std::printf("    the service's copy of the bytes (SpeakText)           %8.1f ms\n", Median(copy));
    std::printf("    NarrixFrame::SyncFrameWithVoice                       %8.1f ms\n", Median(sync));
}

} // namespace

int main()
{
    NarrixFrame* frame = StartNarrix("bench_speak");
    if (!frame) {
        std::fprintf(stderr, "bench_speak: the application did not start (no display?)\n");
        return 1;
    }
    NarrixRichEdit* editor = frame->Getm_pRichEdit();
    Pump(300, 500);

    // 1. Speak to first sound, through the sound server.
    SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new StampingOutput); });
    SpeakFigures shortFigures, longFigures;
    editor->SetValue(kShortText);
    Pump(50, 500);
    SpeakRound(frame, editor, shortFigures); // warm-up
    shortFigures = SpeakFigures();
    for (int i = 0; i < 15; ++i)
        SpeakRound(frame, editor, shortFigures);

    const wxString longText = LongText(kLongChars);
    editor->SetValue(longText);
    wxTheApp->Yield(true); // GTK lays the whole text out now, not during the measurements
    Pump(200, 500);
    for (int i = 0; i < 5; ++i)
        SpeakRound(frame, editor, longFigures);

    std::printf("Speak to first sound at the sound server, median:\n");
    PrintSpeak("20 characters:", shortFigures);
    PrintSpeak("10M characters:", longFigures);
    PrintSpeakSteps(frame, editor, 5);
    SpeechSetAudioOutputFactory(nullptr);

    // 2. Word highlighting against the audio, real-time output; each editor state
    // with its own CallAfter floor.
    const std::vector<double> floorLong = MeasureCallAfterFloor(editor, 40);
    const LagFigures atLong = MeasureHighlight(frame, editor, 40);
    editor->SetValue(LongText(300));
    Pump(100, 500);
    const std::vector<double> floorShort = MeasureCallAfterFloor(editor, 40);
    const LagFigures atShort = MeasureHighlight(frame, editor, 1000);

    std::printf("Word highlighting behind the audio (real-time test output):\n");
    PrintHighlight("300-character text, spoken to the end", atShort, floorShort);
    PrintHighlight("10M-character text, its first 40 words", atLong, floorLong);

    editor->SetValue(wxEmptyString);
    frame->Setm_filename(wxEmptyString);
    frame->Destroy();
    Pump(100, 500);
    StopNarrix();
    return 0;
}
