// Tests of the flite engine on its own, with the real voices: what it lists, that the
// word events point at the tokens of the text in order and inside the audio, and that
// pitch, rate and volume change the sound as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "speech/service/SpeechFliteEngine.h"

namespace {

// Collects everything the engine hands over; can abort after some chunks.
class Recorder : public SpeechEngineSink {
public:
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

SpeechFliteEngine* Engine()
{
    return SpeechFliteEngine::Instance();
}

Recorder Speak(const std::string& text, const std::string& voice = "cmu_us_slt", int pitch = 50,
               int rate = 175, int volume = 100)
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
    for (size_t s = 0; s + n + rate / 50 < a.size(); s += n / 2) {
        double energy = 0;
        for (size_t i = 0; i < n; ++i)
            energy += double(a[s + i]) * a[s + i];
        if (energy / n < 1e6)
            continue;
        int best = 0;
        double bestValue = 0;
        for (int lag = rate / 400; lag < rate / 60; ++lag) {
            double c = 0;
            for (size_t i = 0; i < n; ++i)
                c += double(a[s + i]) * a[s + i + lag];
            if (c > bestValue) {
                bestValue = c;
                best = lag;
            }
        }
        if (best && bestValue > 0.5 * energy)
            f0.push_back(double(rate) / best);
    }
    if (f0.empty())
        return 0;
    std::sort(f0.begin(), f0.end());
    return f0[f0.size() / 2];
}

int Peak(const std::vector<int16_t>& a)
{
    int peak = 0;
    for (int16_t s : a)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace

class SpeechServiceFlite : public testing::Test {
protected:
    void SetUp() override
    {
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
        EXPECT_NE(std::string::npos, v.name.find("\xE2\x80\x94 flite")) << v.name;
        EXPECT_LE(v.name.size(), 63u);
        ids.push_back(v.voiceSpec.id);
    }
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
        int64_t last = -1;
        for (const SpeechEngineEvent& e : r.events) {
            ASSERT_EQ(SpeechEngineEvent::Word, e.kind);
            words.push_back(Characters(text, e.textPosition, e.textLength));
            EXPECT_GT(e.sample, last) << voice;
            EXPECT_LT(e.sample, static_cast<int64_t>(r.audio.size())) << voice;
            last = e.sample;
        }
        const std::vector<std::string> expected = {"Hello", "world", "Dr", "Smith", "paid", "$1,234",
                                                   "on", "3/4/2020", "na\xC3\xAFve", "caf\xC3\xA9"};
        EXPECT_EQ(expected, words) << voice;
        EXPECT_GT(Peak(r.audio), 1000) << voice;
    }
}

TEST_F(SpeechServiceFlite, RatePitchAndVolumeChangeTheSound)
{
    const std::string text = "Hello world, this is a test of the voice.";
    const Recorder normal = Speak(text);
    const Recorder fast = Speak(text, "cmu_us_slt", 50, 350);
    EXPECT_NEAR(0.5, double(fast.audio.size()) / normal.audio.size(), 0.1);

    const double f0 = MedianF0(normal.audio, SpeechFliteEngine::kSampleRate);
    const double high = MedianF0(Speak(text, "cmu_us_slt", 100).audio, SpeechFliteEngine::kSampleRate);
    const double low = MedianF0(Speak(text, "cmu_us_slt", 0).audio, SpeechFliteEngine::kSampleRate);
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
    EXPECT_EQ(2, aborting.calls);

    Recorder none;
    s.identifier = "gmw/en";
    EXPECT_FALSE(Engine()->Synthesize(s, "Hello.", true, none));

    for (const std::string& text : std::vector<std::string>{"", "   ", "...", std::string("a\0b", 3)}) {
        const Recorder r = Speak(text);
        for (const SpeechEngineEvent& e : r.events)
            EXPECT_LE(e.textPosition + e.textLength - 1, static_cast<int>(text.size()));
    }
}
