// Benchmark of the pronunciation rules, each figure beside the same measurement
// without rules in the same run (the two taken in turn, so that a busy machine
// weighs on both alike), with 1,000 rules of which half are regular expressions and a
// few match every sentence:
//   - first sound: SpeakText of a 10 MB text until the first sample reaches the
//     output (median), with the rules against without, for prose in which a rule
//     matches every few sentences and for a text in which four match in every sentence:
//     the rules run segment by segment, so the long text must not delay the first sound;
//   - synthesis speed: a 60 KB text of the second kind through an output that takes the
//     audio at once, with the rules against without;
//   - what setting the rules costs (compiling 1,000 rules), reading them from a file,
//     and rewriting one segment with them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchApp.h"
#include "speech/PronunciationRulesFile.h"
#include "speech/service/SpeechPronunciationEngine.h"
#include "speech/service/SpeechPronunciationRules.h"
#include "speech/service/SpeechSynthesis.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

// 1,000 rules as a user might collect them: 500 plain words and names (whole words),
// 500 expressions for numbers with units, abbreviations and spellings; a handful
// match the text below.
std::vector<SpeechPronunciationRule> ThousandRules()
{
    std::vector<SpeechPronunciationRule> rules;
    auto add = [&](const std::string& from, const std::string& to, bool regex) {
        SpeechPronunciationRule r;
        r.from = from;
        r.to = to;
        r.regex = regex;
        rules.push_back(r);
    };
    add("SQL", "sequel", false);
    add("Dr.", "Doctor", false);
    add("(\\d+) ?km", "$1 kilometres", true);
    add("(\\d+)%", "$1 percent", true);
    for (int i = 0; rules.size() < 1000; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0) {
            add(i % 4 ? "Name" + n : "Acme" + n + "Corp", "name " + n, false);
        } else {
            switch (i % 8) {
            case 1: add("(\\d+) ?u" + n + "\\b", "$1 unit " + n, true); break;
            case 3: add("\\b[Kk]ey" + n + "(\\w*)", "key " + n + " $1", true); break;
            case 5: add("([A-Z])\\.([A-Z])\\. ?x" + n, "$1 $2 x " + n, true); break;
            default: add("colou?r" + n + "(s|ed)?", "colour " + n + "$1", true); break;
            }
        }
    }
    return rules;
}

// Prose in which a rule matches every few sentences (`dense`: four rules match in every
// sentence).
std::string BigText(size_t bytes, bool dense)
{
    static const char* const prose[] = {
        "The quick brown fox jumps over the lazy dog, and runs away. ",
        "Our SQL server stands in the cellar of the old house. ",
        "A reader listens while the words are shown one after another. ",
        "Long documents are read aloud from the first line to the last. ",
    };
    const std::string denseSentence =
        "The SQL server stands 12 km from Dr. Smith, who owns 40% of the quick brown fox. ";
    std::string text;
    text.reserve(bytes + 100);
    for (size_t i = 0; text.size() < bytes; ++i)
        text += dense ? denseSentence : prose[i % 4];
    text.resize(bytes, ' ');
    return text;
}

// Notes when the first sample arrives and how many came; takes everything at once.
struct Meter {
    std::mutex lock;
    bool gotFirst = false;
    Clock::time_point first;
    int64_t samples = 0;
};

class MeterOutput : public SpeechAudioOutput {
public:
    explicit MeterOutput(std::shared_ptr<Meter> m) : m_m(std::move(m)) { }
    bool Open(int) override { return true; }
    bool Write(const int16_t*, size_t count) override
    {
        std::lock_guard<std::mutex> hold(m_m->lock);
        if (!m_m->gotFirst && count) {
            m_m->gotFirst = true;
            m_m->first = Clock::now();
        }
        m_m->samples += static_cast<int64_t>(count);
        return true;
    }
    uint64_t LatencyMicros() override { return 0; }
    void Drain() override { }
    void Flush() override { }

private:
    std::shared_ptr<Meter> m_m;
};

std::shared_ptr<Meter> UseMeter()
{
    std::shared_ptr<Meter> meter = std::make_shared<Meter>();
    SpeechSetAudioOutputFactory([meter] { return std::unique_ptr<SpeechAudioOutput>(new MeterOutput(meter)); });
    return meter;
}

std::atomic<bool> g_done{false};

void OnDone(SpeechChannel, long)
{
    g_done = true;
}

template <typename Pred> bool WaitFor(Pred pred, std::chrono::seconds patience)
{
    const Clock::time_point end = Clock::now() + patience;
    while (!pred() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    return pred();
}

double FirstSoundMs(SpeechChannel chan, const std::string& text)
{
    std::shared_ptr<Meter> meter = UseMeter();
    const Clock::time_point t0 = Clock::now();
    SpeakText(chan, text.data(), text.size());
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> hold(meter->lock);
            return meter->gotFirst;
        },
        std::chrono::seconds(20));
    std::lock_guard<std::mutex> hold(meter->lock);
    const double ms = Ms(meter->first - t0);
    StopSpeech(chan);
    return ms;
}

// Seconds of audio synthesized a second.
double Speed(SpeechChannel chan, const std::string& text)
{
    std::shared_ptr<Meter> meter = UseMeter();
    g_done = false;
    const Clock::time_point t0 = Clock::now();
    SpeakText(chan, text.data(), text.size());
    WaitFor([] { return g_done.load(); }, std::chrono::seconds(300));
    const double seconds = Ms(Clock::now() - t0) / 1000;
    std::lock_guard<std::mutex> hold(meter->lock);
    return meter->samples / 22050.0 / seconds;
}

} // namespace

int main()
{
    const std::vector<SpeechPronunciationRule> rules = ThousandRules();
    const std::vector<SpeechPronunciationRule> none;
    const std::string speedText = BigText(60000, true);

    // Setting and reading the rules.
    {
        const Clock::time_point t0 = Clock::now();
        SpeechSetPronunciationRules(rules);
        const double setMs = Ms(Clock::now() - t0);
        PronunciationRulesFile file;
        for (const SpeechPronunciationRule& r : rules)
            file.Insert(file.Count(), r);
        char folder[] = "/tmp/narrix-bench-rules.XXXXXX";
        std::string error;
        const std::string path = std::string(mkdtemp(folder)) + "/pronunciation.tsv";
        file.Save(path, error);
        const Clock::time_point t1 = Clock::now();
        PronunciationRulesFile read;
        read.Load(path, error);
        const double readMs = Ms(Clock::now() - t1);
        std::remove(path.c_str());
        rmdir(folder);
        const std::string segment = speedText.substr(0, 500);
        SpeechPronunciationRules compiled(rules);
        SpeechRewrittenText out;
        const int rounds = 2000;
        const Clock::time_point t2 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            compiled.Rewrite(segment, false, {"en-gb", "en"}, out);
        const double rewriteUs = Ms(Clock::now() - t2) * 1000 / rounds;
        std::printf("1,000 rules (500 expressions): set in %.1f ms; read from their file in %.1f ms (%zu rules); "
                    "one 500-byte segment rewritten in %.1f us\n",
                    setMs, readMs, read.Count(), rewriteUs);
        std::printf("  the segment as spoken: %s\n", out.Text().substr(0, 120).c_str());
    }

    SpeechChannel chan = nullptr;
    if (NewSpeechChannel(nullptr, &chan) != noErr) {
        std::printf("no speech channel\n");
        return 1;
    }
    SpeechDoneUPP doneUpp = NewSpeechDoneUPP(OnDone);
    SetSpeechInfo(chan, soSpeechDoneCallBack, doneUpp);

    // The two lists compiled once and swapped, as rules stay in force between speeches.
    const std::shared_ptr<const SpeechPronunciationRules> withRules = std::make_shared<SpeechPronunciationRules>(rules);
    const std::shared_ptr<const SpeechPronunciationRules> withoutRules =
        std::make_shared<SpeechPronunciationRules>(none);

    // First sound right after the rules are set (nothing of them warmed up by use yet).
    const std::string prose = BigText(10u << 20, false), dense = BigText(10u << 20, true);
    std::vector<double> coldFirst;
    for (int i = 0; i < 5; ++i) {
        SpeechPronunciationEngine::SetRules(std::make_shared<SpeechPronunciationRules>(rules));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        coldFirst.push_back(FirstSoundMs(chan, prose));
    }

    // First sound, the three in turn: without rules, with them and (to tell their own
    // cost from that of the longer words they put in) the text rewritten by hand.
    std::printf("First sound of a 10 MB text (SpeakText -> first sample at the output), median of 30:\n");
    for (const std::string* text : {&prose, &dense}) {
        SpeechPronunciationEngine::SetRules(withRules);
        const std::string byHand = SpeechApplyPronunciationRules(nullptr, text->substr(0, 4096)) + text->substr(4096);
        std::vector<double> plainFirst, rulesFirst, handFirst;
        for (int i = 0; i < 33; ++i) {
            SpeechPronunciationEngine::SetRules(withoutRules);
            const double plain = FirstSoundMs(chan, *text);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SpeechPronunciationEngine::SetRules(withRules);
            const double ruled = FirstSoundMs(chan, *text);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SpeechPronunciationEngine::SetRules(withoutRules);
            const double hand = FirstSoundMs(chan, byHand);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i < 3)
                continue; // warming up
            plainFirst.push_back(plain);
            rulesFirst.push_back(ruled);
            handFirst.push_back(hand);
        }
        const double firstPlain = Median(plainFirst), firstRules = Median(rulesFirst), firstHand = Median(handFirst);
        // The fastest of each, as a figure that a busy machine disturbs less.
        const double bestPlain = *std::min_element(plainFirst.begin(), plainFirst.end());
        const double bestRules = *std::min_element(rulesFirst.begin(), rulesFirst.end());
        std::printf("  %s: without rules %.3f ms, with 1,000 rules %.3f ms: ratio %.2fx (at most 1.1x)\n"
                    "    fastest of each: %.3f ms and %.3f ms, ratio %.2fx\n"
                    "    the text rewritten by hand, without rules: %.3f ms; with rules against it: ratio %.2fx\n",
                    text == &prose ? "prose, a rule matching every few sentences"
                                   : "dense, four rules matching in every sentence",
                    firstPlain, firstRules, firstRules / firstPlain, bestPlain, bestRules, bestRules / bestPlain,
                    firstHand, firstRules / firstHand);
        if (text == &prose)
            std::printf("    right after the rules are set (a new list, its matching caches cold): %.3f ms, "
                        "median of %zu\n",
                        Median(coldFirst), coldFirst.size());
    }

    // Synthesis speed, the three in turn, the best of each: without rules, with them, and
    // (to tell the rules' own cost from that of the longer words they put in) the text
    // already rewritten, without rules.
    SpeechPronunciationEngine::SetRules(withRules);
    const std::string speedByHand = SpeechApplyPronunciationRules(nullptr, speedText);
    double speedPlain = 0, speedRules = 0, speedHand = 0;
    for (int i = 0; i < 3; ++i) {
        SpeechPronunciationEngine::SetRules(withoutRules);
        speedPlain = std::max(speedPlain, Speed(chan, speedText));
        speedHand = std::max(speedHand, Speed(chan, speedByHand));
        SpeechPronunciationEngine::SetRules(withRules);
        speedRules = std::max(speedRules, Speed(chan, speedText));
    }
    std::printf("Synthesis speed (%zu bytes): without rules %.0fx real time, with 1,000 rules %.0fx: ratio %.2f "
                "(at least 0.9)\n"
                "  the text rewritten by hand, without rules: %.0fx; with rules against it: ratio %.2f\n",
                speedText.size(), speedPlain, speedRules, speedRules / speedPlain, speedHand, speedRules / speedHand);

    SpeechSetPronunciationRules(none);
    SpeechSetAudioOutputFactory(nullptr);
    DisposeSpeechChannel(chan);
    DisposeSpeechDoneUPP(doneUpp);
    return 0;
}
