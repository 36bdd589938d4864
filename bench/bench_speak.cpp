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
// 2. Word highlighting against the audio: an output of our own plays in real time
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

void StopSpeaking(NarrixFrame* frame, NarrixRichEdit* editor)
{
    frame->ProcessCommand(ID_STOP_SPEAK);
    Pump(30, 500); // selections queued before the stop
    editor->SetInsertionPoint(0);
}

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

// ---- Word highlighting against the audio --------------------------------------------

// Samples heard over time at an output that plays in real time. Between two points
// the count either stays or grows at the sample rate.
struct Timeline {
    std::mutex lock;
    int rate = 22050;
    double played = 0;
    int64_t written = 0;
    Clock::time_point last;
    std::vector<std::pair<Clock::time_point, double>> points;

    void Advance(Clock::time_point now) // lock held
    {
        const double can = played + std::chrono::duration<double>(now - last).count() * rate;
        if (can >= static_cast<double>(written)) {
            if (played < static_cast<double>(written)) {
                const auto reach = last +
                    std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>((written - played) / rate));
                points.emplace_back(reach, static_cast<double>(written));
            }
            played = static_cast<double>(written);
        } else {
            played = can;
        }
        points.emplace_back(now, played);
        last = now;
    }

    // When `sample` started to be heard; false if it has not been.
    bool HeardAt(int64_t sample, Clock::time_point& at)
    {
        std::lock_guard<std::mutex> hold(lock);
        const double s = static_cast<double>(sample);
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].second > s) {
                at = points[i].first -
                    std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>((points[i].second - s) / rate));
                return true;
            }
        return false;
    }
};

class RealTimeOutput : public SpeechAudioOutput {
public:
    explicit RealTimeOutput(std::shared_ptr<Timeline> t) : m_t(std::move(t)) { }
    bool Open(int sampleRate) override
    {
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->rate = sampleRate;
        m_t->played = 0;
        m_t->written = 0;
        m_t->last = Clock::now();
        m_t->points.clear();
        m_t->points.emplace_back(m_t->last, 0.0);
        return true;
    }
    bool Write(const int16_t*, size_t count) override
    {
        std::unique_lock<std::mutex> hold(m_t->lock);
        m_t->Advance(Clock::now());
        m_t->written += static_cast<int64_t>(count);
        while (m_t->written - m_t->played > 0.05 * m_t->rate) {
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            hold.lock();
            m_t->Advance(Clock::now());
        }
        return true;
    }
    uint64_t LatencyMicros() override
    {
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->Advance(Clock::now());
        return static_cast<uint64_t>((m_t->written - m_t->played) * 1e6 / m_t->rate);
    }
    void Drain() override
    {
        while (LatencyMicros() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    void Flush() override
    {
        std::lock_guard<std::mutex> hold(m_t->lock);
        m_t->Advance(Clock::now());
        m_t->written = static_cast<int64_t>(m_t->played);
    }

private:
    std::shared_ptr<Timeline> m_t;
};

struct WordCall {
    unsigned long pos;
    unsigned short len;
    int64_t sample;
    Clock::time_point at;
};

std::mutex g_wordLock;
std::vector<WordCall> g_words;

// Wraps the controller's word routine: notes the word, then lets the routine run.
void OnWordMeasured(SpeechChannel chan, long refCon, unsigned long pos, unsigned short len)
{
    const WordCall call = {pos, len, SpeechChannelImpl::CurrentWordSample(), Clock::now()};
    {
        std::lock_guard<std::mutex> hold(g_wordLock);
        g_words.push_back(call);
    }
    cbOnMacOSXSpManSpeechWord(chan, refCon, pos, len);
}

size_t WordsCalled()
{
    std::lock_guard<std::mutex> hold(g_wordLock);
    return g_words.size();
}

struct Selection {
    long from, to;
    Clock::time_point at;
};

// Pumps events until `done`, noting every change of the editor's selection.
void WatchSelection(NarrixRichEdit* editor, std::vector<Selection>& seen, const std::function<bool()>& done,
                    long timeoutMs)
{
    long lastFrom = -1, lastTo = -1;
    PumpUntil(
        [&] {
            long from = 0, to = 0;
            editor->GetSelection(&from, &to);
            if (from != lastFrom || to != lastTo) {
                if (from != to)
                    seen.push_back({from, to, Clock::now()});
                lastFrom = from;
                lastTo = to;
            }
            return done();
        },
        timeoutMs, 200);
}

struct LagFigures {
    std::vector<double> selection, routine, queued;
    size_t words = 0;
};

void PrintLag(const char* label, const std::vector<double>& v)
{
    std::printf("    %-40s median %6.1f ms  p90 %6.1f ms  max %6.1f ms\n", label, Median(v), Percentile(v, 0.9),
                Max(v));
}

// Speaks the editor's text with the real-time output until it is done or `maxWords`
// words have been reported, and compares each word's selection with its audio.
LagFigures MeasureHighlight(NarrixFrame* frame, NarrixRichEdit* editor, size_t maxWords)
{
    static SpeechWordUPP measured = NewSpeechWordUPP(OnWordMeasured);
    std::shared_ptr<Timeline> timeline = std::make_shared<Timeline>();
    SpeechSetAudioOutputFactory([timeline] {
        // Runs on the playback thread before any word of the new text is reported.
        SetSpeechInfo(NarrixFrame::m_NarrixTTS.Getm_macosxspmanagerchan(), soWordCallBack, measured);
        return std::unique_ptr<SpeechAudioOutput>(new RealTimeOutput(timeline));
    });
    {
        std::lock_guard<std::mutex> hold(g_wordLock);
        g_words.clear();
    }
    std::vector<Selection> seen;
    frame->ProcessCommand(ID_SPEAK);
    WatchSelection(
        editor, seen,
        [&] { return WordsCalled() >= maxWords || NarrixFrame::m_NarrixTTS.m_voice.Getm_VoiceStatus() == IDLE; },
        120000);
    Pump(300, 500); // the last word's selection
    StopSpeaking(frame, editor);

    LagFigures lag;
    std::vector<WordCall> words;
    {
        std::lock_guard<std::mutex> hold(g_wordLock);
        words = g_words;
    }
    lag.words = words.size();
    size_t next = 0;
    for (const Selection& s : seen) {
        // The text is ASCII and spoken from its start: byte offsets are editor positions.
        while (next < words.size() && static_cast<long>(words[next].pos) != s.from)
            ++next;
        if (next == words.size())
            break;
        const WordCall& w = words[next];
        Clock::time_point heard;
        if (w.sample < 0 || static_cast<long>(w.pos + w.len) != s.to || !timeline->HeardAt(w.sample, heard))
            continue;
        lag.selection.push_back(Ms(s.at - heard));
        lag.routine.push_back(Ms(w.at - heard));
        lag.queued.push_back(Ms(s.at - w.at));
    }
    SpeechSetAudioOutputFactory(nullptr);
    return lag;
}

// The toolkit's floor for the same path: another thread queues SetSelection with
// CallAfter; the time until the GUI thread, pumping as above, shows the selection.
std::vector<double> MeasureCallAfterFloor(NarrixRichEdit* editor, int count)
{
    std::vector<double> lag;
    std::atomic<bool> stop{false};
    std::vector<Clock::time_point> queuedAt(static_cast<size_t>(count));
    std::atomic<int> queued{0};
    std::thread poster([&] {
        for (int i = 0; i < count && !stop; ++i) {
            // Irregular intervals, as words come, so as not to beat with any timer.
            std::this_thread::sleep_for(std::chrono::milliseconds(60 + (i * 37) % 90));
            const long from = 2 * i, to = 2 * i + 1;
            queuedAt[static_cast<size_t>(i)] = Clock::now();
            queued = i + 1;
            editor->CallAfter([editor, from, to] {
                editor->SetSelection(from, to);
                editor->ShowPosition(from);
                editor->Refresh();
            });
        }
    });
    std::vector<Selection> seen;
    WatchSelection(
        editor, seen, [&] { return static_cast<int>(seen.size()) >= count; }, 60000);
    stop = true;
    poster.join();
    for (const Selection& s : seen) {
        const size_t i = static_cast<size_t>(s.from / 2);
        if (i < queuedAt.size() && static_cast<int>(i) < queued)
            lag.push_back(Ms(s.at - queuedAt[i]));
    }
    editor->SetInsertionPoint(0);
    return lag;
}

void PrintHighlight(const char* label, const LagFigures& lag, const std::vector<double>& floor)
{
    std::printf("  %s: %zu words reported, %zu selections matched\n", label, lag.words, lag.selection.size());
    PrintLag("selection shown - first sample heard", lag.selection);
    PrintLag("baseline: bare CallAfter, shown - queued", floor);
    PrintLag("  word routine called - heard (service)", lag.routine);
    PrintLag("  selection shown - routine called (GUI)", lag.queued);
    std::printf("    ratio of the GUI part to the bare CallAfter floor (medians): %.2fx\n",
                Median(lag.queued) / Median(floor));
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
