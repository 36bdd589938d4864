// Tests of the flite engine with the real voices: on its own (what it lists, that the
// word events point at the tokens of the text in order and inside the audio, that
// pitch, rate and volume change the sound as they should) and behind the service's
// operations (words as heard, pause, continue, stop and the done routine).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Utf8.h"
#include "speech/service/SpeechFliteEngine.h"
#include "speech/service/SpeechSynthesis.h"

namespace {

// Collects everything the engine hands over; can abort after some chunks.
class Recorder : public SpeechEngineSink {
public:
    // Appends each chunk, so the audio is one stream. The result is false only on the call whose
    // number equals abortAfter; calls counts up from 0, so the default of -1 never matches and the
    // whole text is recorded.
    bool OnSynthesized(const int16_t* samples, size_t count, const SpeechEngineEvent* events,
                       size_t eventCount) override
    {
        audio.insert(audio.end(), samples, samples + count);
        this->events.insert(this->events.end(), events, events + eventCount);
        return ++calls != abortAfter;
    }
    std::vector<int16_t> audio;
    std::vector<SpeechEngineEvent> events;
    int calls = 0;
    int abortAfter = -1;
};

// Null when flite's libraries are not installed. SetUp skips the test then, so the test bodies use
// the pointer unchecked.
SpeechFliteEngine* Engine()
{
    return SpeechFliteEngine::Instance();
}

// The defaults are the baseline that the rate, pitch and volume checks compare with. A failed
// synthesis fails the test here, but whatever was recorded is still returned.
Recorder Speak(const std::string& text, const std::string& voice = "cmu_us_slt", int pitch = 50, int rate = 175,
               int volume = 100)
{
    SpeechEngineSettings s;
    s.identifier = voice;
    s.pitch = pitch;
    s.rate = rate;
    s.volume = volume;
    Recorder r;
    EXPECT_TRUE(Engine()->Synthesize(s, text, true, r));
    return r;
}

// The text of `length` characters from the 1-based character `position`.
std::string Characters(const std::string& text, int position, int length)
{
    // Turns character counts into byte offsets. In the text of WordEventsPointAtTheTokensInOrder,
    // "café" is character 56 with length 4: it begins at byte 56, not 55, since the ï before it
    // takes two bytes, and it covers 5 bytes. The minimum step of 1 keeps the walk moving if
    // SequenceLength gives 0. The range must lie inside the text.
    size_t begin = 0;
    for (int c = 1; c < position; ++c)
        begin += std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(text[begin])));
    size_t end = begin;
    for (int c = 0; c < length; ++c)
        end += std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(text[end])));
    return text.substr(begin, end - begin);
}

// The median fundamental frequency of the voiced 40 ms frames, by autocorrelation.
double MedianF0(const std::vector<int16_t>& a, int rate)
{
    const size_t n = rate / 25;
    std::vector<double> f0;
    // Frames overlap by half. The spare rate / 50 samples keep a[s + i + lag] inside the audio, as
    // every lag tried is below rate / 60.
    for (size_t s = 0; s + n + rate / 50 < a.size(); s += n / 2) {
        double energy = 0;
        for (size_t i = 0; i < n; ++i)
            energy += double(a[s + i]) * a[s + i];
        // The mean square of a frame must reach 1e6, an RMS of 1000, so pauses and faint sounds
        // don't count.
        if (energy / n < 1e6)
            continue;
        int best = 0;
        double bestValue = 0;
        // These lags cover about 400 Hz down to 60 Hz. At 16000 samples a second they run from 40
        // to 265, and a best lag of 80 means 200 Hz.
        for (int lag = rate / 400; lag < rate / 60; ++lag) {
            double c = 0;
            for (size_t i = 0; i < n; ++i)
                c += double(a[s + i]) * a[s + i + lag];
            if (c > bestValue) {
                bestValue = c;
                best = lag;
            }
        }
        // A voiced frame resembles itself one period later. A best correlation of no more than
        // half the frame's energy is taken as unvoiced, and best is still 0 if no lag correlated
        // positively.
        if (best && bestValue > 0.5 * energy)
            f0.push_back(double(rate) / best);
    }
    if (f0.empty())
        return 0;
    std::sort(f0.begin(), f0.end());
    // The median keeps a few frames measured an octave off from moving the result, as they would a
    // mean.
    return f0[f0.size() / 2];
}

int Peak(const std::vector<int16_t>& a)
{
    int peak = 0;
    // Widened to int, -32768 gives 32768, which int16_t cannot hold.
    for (int16_t s : a)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace

class SpeechServiceFlite : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!Engine())
            GTEST_SKIP() << "flite's libraries are not installed";
    }
};

TEST_F(SpeechServiceFlite, ListsDebiansVoicesByEngineAndName)
{
    const std::vector<SpeechVoiceInfo>& voices = Engine()->Voices();
    ASSERT_EQ(5u, voices.size());
    std::vector<uint32_t> ids;
    for (const SpeechVoiceInfo& v : voices) {
        EXPECT_EQ(SpeechFliteEngine::kCreator, v.voiceSpec.creator) << v.identifier;
        // The bytes are an em dash in UTF-8; it counts as three in the size checked below.
        EXPECT_NE(std::string::npos, v.name.find("\xE2\x80\x94 flite")) << v.name;
        EXPECT_LE(v.name.size(), 63u);
        ids.push_back(v.voiceSpec.id);
    }
    // adjacent_find compares neighbours only, so equal ids must be sorted next to each other to be
    // found.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end()));
    EXPECT_EQ("English (America) slt \xE2\x80\x94 flite", voices[0].name);
}

// Punctuation, abbreviations, numbers and letters outside ASCII: one event per token,
// in order, each pointing at the token as written and placed inside the audio.
TEST_F(SpeechServiceFlite, WordEventsPointAtTheTokensInOrder)
{
    const std::string text = "Hello, world. Dr. Smith paid $1,234 on 3/4/2020; na\xC3\xAFve caf\xC3\xA9!";
    for (const char* voice : {"cmu_us_slt", "cmu_us_kal"}) {
        const Recorder r = Speak(text, voice);
        std::vector<std::string> words;
        // Starting at -1 lets the first word begin at sample 0; after it, each word must start
        // strictly later than the one before.
        int64_t last = -1;
        for (const SpeechEngineEvent& e : r.events) {
            ASSERT_EQ(SpeechEngineEvent::Word, e.kind);
            words.push_back(Characters(text, e.textPosition, e.textLength));
            EXPECT_GT(e.sample, last) << voice;
            EXPECT_LT(e.sample, static_cast<int64_t>(r.audio.size())) << voice;
            last = e.sample;
        }
        // Punctuation around a token is left out, even the point of "Dr."; inside a token, as in
        // "$1,234", it stays.
        const std::vector<std::string> expected = {"Hello",  "world", "Dr",       "Smith",        "paid",
                                                   "$1,234", "on",    "3/4/2020", "na\xC3\xAFve", "caf\xC3\xA9"};
        EXPECT_EQ(expected, words) << voice;
        EXPECT_GT(Peak(r.audio), 1000) << voice;
    }
}

TEST_F(SpeechServiceFlite, RatePitchAndVolumeChangeTheSound)
{
    const std::string text = "Hello world, this is a test of the voice.";
    const Recorder normal = Speak(text);
    const Recorder fast = Speak(text, "cmu_us_slt", 50, 350);
    // Twice the rate should halve the length; 0.4 to 0.6 of it passes.
    EXPECT_NEAR(0.5, double(fast.audio.size()) / normal.audio.size(), 0.1);

    const double f0 = MedianF0(normal.audio, SpeechFliteEngine::kSampleRate);
    const double high = MedianF0(Speak(text, "cmu_us_slt", 100).audio, SpeechFliteEngine::kSampleRate);
    const double low = MedianF0(Speak(text, "cmu_us_slt", 0).audio, SpeechFliteEngine::kSampleRate);
    // With a normal pitch of 200 Hz, the high one must be above 260 Hz and the low one below about
    // 154 Hz.
    EXPECT_GT(high, f0 * 1.3);
    EXPECT_LT(low, f0 / 1.3);

    // The voice's excitation has a random part: the peaks of two renderings differ a little.
    EXPECT_NEAR(0.5, double(Peak(Speak(text, "cmu_us_slt", 50, 175, 50).audio)) / Peak(normal.audio), 0.05);
    EXPECT_EQ(0, Peak(Speak(text, "cmu_us_slt", 50, 175, 0).audio));
}

TEST_F(SpeechServiceFlite, SinkAbortsAndUnknownVoicesAndEmptyTexts)
{
    SpeechEngineSettings s;
    s.identifier = "cmu_us_slt";
    Recorder aborting;
    aborting.abortAfter = 2;
    EXPECT_FALSE(Engine()->Synthesize(s, "A sentence long enough for several chunks of audio.", true, aborting));
    // Exactly 2 shows that the engine made no further call once the sink had returned false.
    EXPECT_EQ(2, aborting.calls);

    Recorder none;
    s.identifier = "gmw/en";
    EXPECT_FALSE(Engine()->Synthesize(s, "Hello.", true, none));

    // The explicit length keeps the zero byte in the string. Speak expects success for all of
    // these, so having nothing to say is no failure.
    for (const std::string& text : std::vector<std::string>{"", "   ", "...", std::string("a\0b", 3)}) {
        const Recorder r = Speak(text);
        for (const SpeechEngineEvent& e : r.events)
            EXPECT_LE(e.textPosition + e.textLength - 1, static_cast<int>(text.size()));
    }
}

namespace {

// What the routines of one channel reported.
struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<unsigned long, unsigned short>> words;
    int done = 0;

    // The condition is tested before the first wait, so a report that came earlier is not missed.
    // It runs with the lock held and must not take it again. After 20 seconds without success the
    // result is false.
    template <typename F> bool WaitFor(F ready)
    {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(20), ready);
    }
} g_reports;

// The position is a 0-based offset into the text given to SpeakText, unlike the engine's 1-based
// character positions.
void OnWord(SpeechChannel, long, unsigned long pos, unsigned short len)
{
    std::lock_guard<std::mutex> hold(g_reports.lock);
    g_reports.words.emplace_back(pos, len);
    g_reports.changed.notify_all();
}

void OnDone(SpeechChannel, long)
{
    std::lock_guard<std::mutex> hold(g_reports.lock);
    g_reports.done++;
    g_reports.changed.notify_all();
}

} // namespace

TEST_F(SpeechServiceFlite, SpeaksThroughTheServiceWithWordsPauseAndDone)
{
    VoiceSpec slt;
    ASSERT_EQ(noErr, SpeechFindVoiceByName("English (America) slt \xE2\x80\x94 flite", &slt));
    SpeechChannel chan = nullptr;
    ASSERT_EQ(noErr, NewSpeechChannel(&slt, &chan));
    SpeechDoneUPP done = NewSpeechDoneUPP(OnDone);
    SpeechWordUPP word = NewSpeechWordUPP(OnWord);
    ASSERT_EQ(noErr, SetSpeechInfo(chan, soSpeechDoneCallBack, done));
    ASSERT_EQ(noErr, SetSpeechInfo(chan, soWordCallBack, word));
    // The rate is 16.16 fixed point, hence the shift.
    ASSERT_EQ(noErr, SetSpeechRate(chan, 400 << 16));

    const std::string text = "Good morning, Mr. Jones. It is 7:30 and the U.S. office opens at nine. "
                             "Please take 2 copies of the report with you.";
    ASSERT_EQ(noErr, SpeakText(chan, text.data(), text.size()));
    // Waiting for two words makes the pause fall inside the text, after speech has really begun.
    ASSERT_TRUE(g_reports.WaitFor([] { return g_reports.words.size() >= 2; }));
    ASSERT_EQ(noErr, PauseSpeechAt(chan, 1));
    // Words already under way may still be reported after the pause call, so they get time to
    // arrive before the count is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    size_t held;
    {
        std::lock_guard<std::mutex> hold(g_reports.lock);
        held = g_reports.words.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    {
        std::lock_guard<std::mutex> hold(g_reports.lock);
        EXPECT_EQ(held, g_reports.words.size()) << "words went on while paused";
        EXPECT_EQ(0, g_reports.done);
    }
    ASSERT_EQ(noErr, ContinueSpeech(chan));
    ASSERT_TRUE(g_reports.WaitFor([] { return g_reports.done > 0; }));

    std::vector<std::string> words;
    unsigned long last = 0;
    for (const auto& w : g_reports.words) {
        ASSERT_LE(w.first + w.second, text.size());
        // Each word starts at or after the end of the one before: none overlaps, repeats or goes
        // back.
        EXPECT_GE(w.first, last);
        last = w.first + w.second;
        words.push_back(text.substr(w.first, w.second));
    }
    const std::vector<std::string> expected = {"Good", "morning", "Mr",     "Jones", "It",     "is",   "7:30",   "and",
                                               "the",  "U.S",     "office", "opens", "at",     "nine", "Please", "take",
                                               "2",    "copies",  "of",     "the",   "report", "with", "you"};
    EXPECT_EQ(expected, words);

    // Stop: no routine afterwards.
    ASSERT_EQ(noErr, SpeakText(chan, text.data(), text.size()));
    // The reports are not cleared between the two texts. The first left 23 words, so the 24th
    // shows that the second is being spoken.
    ASSERT_TRUE(g_reports.WaitFor([&] { return g_reports.words.size() >= expected.size() + 1; }));
    ASSERT_EQ(noErr, StopSpeech(chan));
    size_t stopped;
    {
        std::lock_guard<std::mutex> hold(g_reports.lock);
        stopped = g_reports.words.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        std::lock_guard<std::mutex> hold(g_reports.lock);
        EXPECT_EQ(stopped, g_reports.words.size());
        // Still the 1 of the first text: a stopped text doesn't call the done routine.
        EXPECT_EQ(1, g_reports.done);
    }
    // The channel goes first, as it still refers to both routines.
    DisposeSpeechChannel(chan);
    DisposeSpeechDoneUPP(done);
    DisposeSpeechWordUPP(word);
}
