// The second measure of bench_speak: word highlighting against the audio heard (see the
// first lines of bench_speak.cpp), with its baseline, a bare CallAfter's floor.
#include "bench/SpeakHighlight.h"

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

void PrintLag(const char* label, const std::vector<double>& v)
{
    std::printf("    %-40s median %6.1f ms  p90 %6.1f ms  max %6.1f ms\n", label, Median(v), Percentile(v, 0.9),
                Max(v));
}

} // namespace

namespace bench {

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

} // namespace bench
