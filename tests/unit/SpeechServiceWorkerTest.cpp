// Tests of the engines' worker process with real faults, not mocks: the worker killed
// with SIGSEGV or SIGKILL, or stopped with SIGSTOP, while it serves a channel's text or
// a rendering. The text ends as StopSpeech would end it, with its done routine and the
// error kept for soErrors, within a second of the fault being seen; one line on stderr
// tells; the next text speaks through a fresh worker. A rendering fails and leaves no
// file. An engine that cannot speak its voice fails the same way, and no call on
// another channel waits behind an engine that hangs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechRenderer.h"
#include "speech/service/SpeechSynthesis.h"
#include "speech/service/SpeechVoiceCatalog.h"
#include "speech/service/SpeechWorkerEngine.h"
#include "speech/service/SpeechWorkerPool.h"
#include "tests/support/InstantOutput.h"
#include "tests/support/Sanitizers.h"

namespace {

typedef std::chrono::steady_clock Clock;
using std::chrono::milliseconds;

std::atomic<int> g_words{0};
std::atomic<int> g_done{0};

void OnWord(SpeechChannel, long, unsigned long, unsigned short)
{
    ++g_words;
}

void OnDone(SpeechChannel, long)
{
    ++g_done;
}

bool WaitUntil(const std::atomic<int>& counter, int value, milliseconds patience)
{
    const Clock::time_point end = Clock::now() + patience;
    while (counter < value && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(2));
    return counter >= value;
}

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string LongText()
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "This sentence is one of many, spoken by the engine in its own process. ";
    return text;
}

// The one worker running now (the pool keeps one).
pid_t TheWorker()
{
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::vector<pid_t> pids = SpeechWorkerPool::Instance().Pids();
        if (pids.size() == 1 || Clock::now() > end)
            return pids.empty() ? -1 : pids.front();
        std::this_thread::sleep_for(milliseconds(10));
    }
}

bool Gone(pid_t pid)
{
    return kill(pid, 0) != 0;
}

size_t Count(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

struct Fault {
    const char* name;
    int signal;
    // How soon the service sees it: at once when the worker ends; a worker stopped
    // between two calls misses a ping, one stopped in a call is given up kStallPatience
    // after it last ran.
    milliseconds seen;
};
const Fault kFaults[] = {
    {"SIGSEGV", SIGSEGV, milliseconds(0)},
    {"SIGKILL", SIGKILL, milliseconds(0)},
    {"SIGSTOP", SIGSTOP, SpeechWorker::kStallPatience},
};

// The sanitizers' own handler reports a SIGSEGV, sent or not, as a fault of ours.
bool Skipped(const Fault& fault)
{
    return kSanitized && fault.signal == SIGSEGV;
}

class SpeechServiceWorker : public testing::Test {
protected:
    void SetUp() override
    {
        SpeechSetAudioOutputFactory([] { return SpeechNewSilentOutput(); });
        m_done = NewSpeechDoneUPP(OnDone);
        m_word = NewSpeechWordUPP(OnWord);
    }
    void TearDown() override
    {
        SpeechSetAudioOutputFactory(nullptr);
        DisposeSpeechDoneUPP(m_done);
        DisposeSpeechWordUPP(m_word);
    }
    // A channel that speaks `text` and has reported its first word.
    SpeechChannel Speaking(const std::string& text)
    {
        SpeechChannel chan = NewChannel();
        g_words = 0;
        g_done = 0;
        EXPECT_EQ(noErr, SpeakText(chan, text.data(), text.size()));
        EXPECT_TRUE(WaitUntil(g_words, 1, milliseconds(20000)));
        return chan;
    }
    SpeechChannel NewChannel()
    {
        SpeechChannel chan = nullptr;
        EXPECT_EQ(noErr, NewSpeechChannel(nullptr, &chan));
        SetSpeechInfo(chan, soSpeechDoneCallBack, m_done);
        SetSpeechInfo(chan, soWordCallBack, m_word);
        return chan;
    }

    SpeechDoneUPP m_done = nullptr;
    SpeechWordUPP m_word = nullptr;
};

} // namespace

TEST_F(SpeechServiceWorker, AWorkerThatDiesOrHangsEndsItsTextAsStopWouldAndTheNextTextSpeaks)
{
    const std::string text = LongText();
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        if (Skipped(fault))
            continue;
        SpeechChannel chan = Speaking(text);
        const pid_t worker = TheWorker();
        ASSERT_GT(worker, 0);

        testing::internal::CaptureStderr();
        const Clock::time_point faulted = Clock::now();
        kill(worker, fault.signal);
        const bool ended = WaitUntil(g_done, 1, fault.seen + milliseconds(5000));
        const double ms = MsSince(faulted);
        const int wordsAtEnd = g_words;
        std::this_thread::sleep_for(milliseconds(300));
        const std::string err = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(ended) << "the text did not end after the worker's fault";
        EXPECT_LE(ms, (fault.seen + milliseconds(1000)).count()) << "ended too late";
        EXPECT_EQ(wordsAtEnd, g_words.load()) << "words were reported after the end";
        EXPECT_EQ(1, g_done.load());
        SpeechErrorInfo errors = {};
        ASSERT_EQ(noErr, GetSpeechInfo(chan, soErrors, &errors));
        EXPECT_EQ(1, errors.count);
        EXPECT_EQ(synthFailed, errors.newest);
        EXPECT_EQ(1u, Count(err, "narrix: the speech engine process " + std::to_string(worker))) << err;
        EXPECT_TRUE(Gone(worker)) << "the failed worker still runs";

        // The next text, on the same channel, speaks through a fresh worker to its end
        // (played at once).
        g_words = 0;
        g_done = 0;
        const std::string next = "A fresh worker speaks this.";
        SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new InstantOutput); });
        ASSERT_EQ(noErr, SpeakText(chan, next.data(), next.size()));
        EXPECT_TRUE(WaitUntil(g_done, 1, milliseconds(20000)));
        SpeechSetAudioOutputFactory([] { return SpeechNewSilentOutput(); });
        EXPECT_EQ(5, g_words.load());
        ASSERT_EQ(noErr, GetSpeechInfo(chan, soErrors, &errors));
        EXPECT_EQ(0, errors.count);
        EXPECT_NE(worker, TheWorker());
        DisposeSpeechChannel(chan);
    }
}

TEST_F(SpeechServiceWorker, ARenderingWhoseWorkerDiesOrHangsFailsAndLeavesNoFile)
{
    const std::string text = LongText() + LongText();
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        if (Skipped(fault))
            continue;
        char folder[] = "/tmp/narrix-worker-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        const std::string path = std::string(folder) + "/speech.wav";
        pid_t worker = -1;
        testing::internal::CaptureStderr();
        const OSErr err = SpeechRenderTextToFile(
            SpeechRenderSettings(), text.data(), text.size(), path.c_str(), kSpeechFileWav, [&](uint64_t, uint64_t) {
                // After the first piece: the worker that renders it.
                if (worker < 0) {
                    worker = TheWorker();
                    kill(worker, fault.signal);
                }
                return true;
            });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(synthFailed, err);
        EXPECT_EQ(1u, Count(log, "narrix: the speech engine process " + std::to_string(worker))) << log;
        size_t files = 0;
        if (DIR* dir = opendir(folder)) {
            while (const dirent* e = readdir(dir))
                files += e->d_name[0] != '.' || (e->d_name[1] != 0 && e->d_name[1] != '.');
            closedir(dir);
        }
        EXPECT_EQ(0u, files) << "a file was left behind";
        rmdir(folder);
    }
}

// A voice the engine cannot load fails what it was to speak: a rendering with
// synthFailed, a channel's text with its done routine and the error.
TEST_F(SpeechServiceWorker, AVoiceTheEngineCannotLoadIsAFailure)
{
    SpeechVoiceInfo missing;
    missing.identifier = "no-such/voice";
    missing.voiceSpec = {SpeechVoiceCatalog::kCreator, 1};
    SpeechEngineSettings settings;
    settings.identifier = missing.identifier;
    const std::string text = "Nothing of this is heard.";

    class Discard : public SpeechRenderSink {
        bool Begin(int) override { return true; }
        bool Write(const int16_t*, size_t) override { return true; }
    } discard;
    SpeechWorkerEngine engine(SpeechVoiceCatalog::kCreator, 22050);
    EXPECT_EQ(synthFailed, SpeechRenderer(engine, settings).Render(text.data(), text.size(), discard, nullptr));
    EXPECT_TRUE(engine.Failed());

    g_done = 0;
    auto channel = std::make_shared<SpeechChannelImpl>(reinterpret_cast<SpeechChannel>(1), missing, 22050, [] {
        return std::unique_ptr<SpeechEngine>(new SpeechWorkerEngine(SpeechVoiceCatalog::kCreator, 22050));
    });
    channel->SetDoneProc(OnDone);
    ASSERT_EQ(noErr, channel->Speak(std::make_shared<const std::string>(text), [] { return SpeechNewSilentOutput(); }));
    EXPECT_TRUE(WaitUntil(g_done, 1, milliseconds(20000)));
    SpeechErrorInfo errors = {};
    channel->TakeErrors(errors);
    EXPECT_EQ(1, errors.count);
    EXPECT_EQ(synthFailed, errors.newest);
    channel->Dispose();
}

// While the worker hangs (stopped) under a text, calls on that channel and on others
// return at once: nothing waits behind the engine.
TEST_F(SpeechServiceWorker, NoCallWaitsBehindAnEngineThatHangs)
{
    const std::string text = LongText();
    SpeechChannel first = Speaking(text);
    const pid_t worker = TheWorker();
    testing::internal::CaptureStderr();
    kill(worker, SIGSTOP);

    // Another thread starts a text, whose engine waits for the stopped worker.
    SpeechChannel second = nullptr;
    std::thread other([&] {
        second = NewChannel();
        SpeakText(second, text.data(), text.size());
    });
    std::this_thread::sleep_for(milliseconds(100));
    double longest = 0;
    auto timed = [&](const std::function<void()>& call) {
        const Clock::time_point t0 = Clock::now();
        call();
        longest = std::max(longest, MsSince(t0));
    };
    SpeechChannel third = nullptr;
    timed([&] { StopSpeech(first); });
    timed([&] { DisposeSpeechChannel(first); });
    timed([&] { NewSpeechChannel(nullptr, &third); });
    timed([&] { SpeakText(third, text.data(), text.size()); });
    timed([&] { StopSpeech(third); });
    timed([&] { DisposeSpeechChannel(third); });
    other.join();
    EXPECT_LT(longest, 200) << "a call waited behind the engine";

    // The hung worker is given up: the text that waited for it ends.
    EXPECT_TRUE(WaitUntil(g_done, 1, SpeechWorker::kStallPatience + milliseconds(5000)));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Gone(worker));
    DisposeSpeechChannel(second);
}

// With two worker processes allowed, two renderings on threads of their own run on two
// workers side by side; back at one, the second worker goes once its rendering ends.
TEST_F(SpeechServiceWorker, RenderingsSpreadOverAsManyWorkersAsAllowed)
{
    SpeechSetEngineProcesses(2);
    const std::string text = LongText();
    std::atomic<size_t> most{0};
    auto render = [&] {
        class Discard : public SpeechRenderSink {
            bool Begin(int) override { return true; }
            bool Write(const int16_t*, size_t) override { return true; }
        } discard;
        EXPECT_EQ(noErr, SpeechRenderText(SpeechRenderSettings(), text.data(), text.size(), discard,
                                          [&](uint64_t, uint64_t) {
                                              const size_t now = SpeechWorkerPool::Instance().Pids().size();
                                              size_t seen = most;
                                              while (now > seen && !most.compare_exchange_weak(seen, now)) {
                                              }
                                              return true;
                                          }));
    };
    std::thread first(render), second(render);
    first.join();
    second.join();
    SpeechSetEngineProcesses(1);
    EXPECT_EQ(2u, most.load());
    EXPECT_EQ(1u, SpeechWorkerPool::Instance().Pids().size());
}
