// Tests that the speech service really plays through the sound server: while a text
// is spoken the null sink's monitor records sound, after StopSpeech it records
// silence, a text spoken right after a stop is heard, and a text that ends calls its
// done routine once the server has played it. Also what happens when the server misbehaves: stopped with SIGSTOP mid-speech
// (every call still returns at once, nothing old is heard once it runs again, and
// one stalled for long is given up), and restarted between two texts (the second
// is heard). Pausing at a word holds at the word being heard, round after round.
// Needs the PulseAudio daemon of tests/with-services.sh; without one it fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "speech/service/SpeechSynthesis.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MonitorRecording.h"

namespace {

std::atomic<int> g_words{0};
std::atomic<int> g_done{0};

void OnWord(SpeechChannel, long, unsigned long, unsigned short)
{
    g_words++;
}

void OnDone(SpeechChannel, long)
{
    g_done++;
}

bool WaitUntil(const std::atomic<int>& counter, int value, std::chrono::seconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    while (counter < value && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return counter >= value;
}

// Below this RMS amplitude a recording counts as silence; espeak-ng at full volume
// records at about 0.1.
const double kSilence = 0.002;

class SpeechServiceSound : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, std::system("pactl info >/dev/null 2>&1"))
            << "no sound server: run the sound tests under tests/with-services.sh";
        char dir[] = "/tmp/narrix-sound.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        // An idle null sink records nothing at all; a stream of zeros keeps it
        // running, so that silence is recorded as silence.
        const char* argv[] = {"pacat",        "--raw",        "--format=s16le",
                              "--rate=22050", "--channels=1", "--stream-name=keep-alive",
                              "/dev/zero",    nullptr};
        m_keepAlive.reset(new ChildProcess(argv));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_dir = dir;
        SpeechSetAudioOutputFactory(nullptr); // the default: the sound server
        g_words = 0;
        g_done = 0;
        m_doneUpp = NewSpeechDoneUPP(OnDone);
        m_wordUpp = NewSpeechWordUPP(OnWord);
        ASSERT_EQ(noErr, NewSpeechChannel(nullptr, &m_chan));
        SetSpeechInfo(m_chan, soSpeechDoneCallBack, m_doneUpp);
        SetSpeechInfo(m_chan, soWordCallBack, m_wordUpp);
    }
    void TearDown() override
    {
        if (m_chan)
            DisposeSpeechChannel(m_chan);
        DisposeSpeechDoneUPP(m_doneUpp);
        DisposeSpeechWordUPP(m_wordUpp);
        m_keepAlive.reset();
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    void Speak(const std::string& text) { ASSERT_EQ(noErr, SpeakText(m_chan, text.data(), text.size())); }
    // Speaks a long text: sound at the sink until StopSpeech, none after, no routine after.
    void ExpectHeardThenSilencedByStop()
    {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "This sentence is spoken through the sound server for the recording. ";
        double speaking;
        {
            MonitorRecording recording(m_dir + "/speaking.wav");
            Speak(text);
            ASSERT_TRUE(WaitUntil(g_words, 1, std::chrono::seconds(20)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            speaking = recording.Finish();
        }
        ASSERT_EQ(noErr, StopSpeech(m_chan));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int wordsAfterStop = g_words;
        double stopped;
        {
            MonitorRecording recording(m_dir + "/stopped.wav");
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            stopped = recording.Finish();
        }
        EXPECT_GT(speaking, kSilence) << "nothing was heard while speaking";
        EXPECT_GE(stopped, 0) << "the recording after the stop could not be measured";
        EXPECT_LT(stopped, kSilence) << "sound went on after StopSpeech";
        EXPECT_EQ(wordsAfterStop, g_words.load());
        EXPECT_EQ(0, g_done.load());
    }

    std::string m_dir;
    std::unique_ptr<ChildProcess> m_keepAlive;
    SpeechChannel m_chan = nullptr;
    SpeechDoneUPP m_doneUpp = nullptr;
    SpeechWordUPP m_wordUpp = nullptr;
};

} // namespace

// A text is heard at the sink while the channel speaks, and nothing after StopSpeech:
// for the default voice (espeak-ng) and for a flite voice, where flite is installed.
TEST_F(SpeechServiceSound, SpeechIsHeardAndStopSilencesIt)
{
    for (const char* voice : {"", "English (America) slt \xE2\x80\x94 flite"}) {
        SCOPED_TRACE(*voice ? voice : "default voice");
        if (*voice) {
            VoiceSpec candidate;
            if (SpeechFindVoiceByName(voice, &candidate) != noErr)
                continue; // flite is not installed
            DisposeSpeechChannel(m_chan);
            m_chan = nullptr;
            ASSERT_EQ(noErr, NewSpeechChannel(&candidate, &m_chan));
            SetSpeechInfo(m_chan, soSpeechDoneCallBack, m_doneUpp);
            SetSpeechInfo(m_chan, soWordCallBack, m_wordUpp);
            g_words = 0;
            g_done = 0;
        }
        ExpectHeardThenSilencedByStop();
    }
}

TEST_F(SpeechServiceSound, TextThatEndsCallsDoneOnce)
{
    Speak("Short and done.");
    ASSERT_TRUE(WaitUntil(g_done, 1, std::chrono::seconds(30)));
    EXPECT_EQ(3, g_words.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1, g_done.load());
}

namespace {

// The pid of the test daemon, from its pid file in XDG_RUNTIME_DIR.
pid_t ServerPid()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::ifstream in(std::string(dir ? dir : "") + "/pulse/pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

// Stops the sound server with SIGSTOP for as long as it lives (or until Resume).
class StoppedServer {
public:
    StoppedServer() : m_pid(ServerPid())
    {
        if (m_pid > 0)
            kill(m_pid, SIGSTOP);
    }
    ~StoppedServer() { Resume(); }
    bool Ok() const { return m_pid > 0; }
    void Resume()
    {
        if (m_pid > 0)
            kill(m_pid, SIGCONT);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

double MsToRun(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string LongText()
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "Every word of this sentence is read aloud through the sound server. ";
    return text;
}

// Nothing the service is asked waits on the server.
const double kCallBoundMs = 50;

} // namespace

namespace {

// The sound server's output, but one that takes `delay` to open after it has taken its
// stream, as a channel's output still opening when its text is stopped.
class SlowToOpen : public SpeechAudioOutput {
public:
    SlowToOpen(std::chrono::milliseconds delay, std::atomic<bool>& opened)
        : m_inner(SpeechNewSoundServerOutput()), m_delay(delay), m_opened(opened)
    {
    }
    bool Open(int sampleRate) override
    {
        const bool ok = m_inner->Open(sampleRate);
        m_opened = true;
        std::this_thread::sleep_for(m_delay);
        return ok;
    }
    bool Write(const int16_t* samples, size_t count) override { return m_inner->Write(samples, count); }
    uint64_t LatencyMicros() override { return m_inner->LatencyMicros(); }
    void Drain() override { m_inner->Drain(); }
    void Flush() override { m_inner->Flush(); }
    bool Rewrite(size_t count, const int16_t* replacement, size_t n) override
    {
        return m_inner->Rewrite(count, replacement, n);
    }
    bool Failed() override { return m_inner->Failed(); }

private:
    std::unique_ptr<SpeechAudioOutput> m_inner;
    std::chrono::milliseconds m_delay;
    std::atomic<bool>& m_opened;
};

} // namespace

// A text spoken on a new channel right after StopSpeech is heard, even while the
// stopped text's output still holds the server's stream (it is still opening): the
// new one does not fall to the silent output.
TEST_F(SpeechServiceSound, ASpeakRightAfterAStopIsHeard)
{
    std::atomic<int> made{0};
    std::atomic<bool> firstOpened{false};
    SpeechSetAudioOutputFactory([&] {
        const std::chrono::milliseconds delay(made++ == 0 ? 1500 : 0);
        return std::unique_ptr<SpeechAudioOutput>(new SlowToOpen(delay, firstOpened));
    });
    Speak(LongText());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!firstOpened && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(firstOpened) << "the first text's output was never opened";
    ASSERT_EQ(noErr, StopSpeech(m_chan));
    SpeechChannel next = nullptr;
    ASSERT_EQ(noErr, NewSpeechChannel(nullptr, &next));
    double rms;
    {
        MonitorRecording recording(m_dir + "/next.wav");
        const std::string text = LongText();
        ASSERT_EQ(noErr, SpeakText(next, text.data(), text.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        rms = recording.Finish();
    }
    DisposeSpeechChannel(next);
    SpeechSetAudioOutputFactory(nullptr);
    EXPECT_EQ(2, made.load());
    EXPECT_GT(rms, kSilence) << "the text spoken right after the stop was not heard";
}

// Every call made while the server is stopped returns at once; after the server runs
// again nothing of the stopped (paused, disposed of) text is heard, and a text given
// while it was stopped is heard.
TEST_F(SpeechServiceSound, CallsDuringAStalledServerReturnAtOnce)
{
    struct Case {
        const char* name;
        bool silentAfter; // nothing is to be heard once the server runs again
    };
    const Case cases[] = {
        {"StopSpeech", true}, {"PauseSpeechAt", true}, {"DisposeSpeechChannel", true}, {"SpeakText", false}};
    const std::string text = LongText();
    const std::string next = "A new text, given while the server was stopped, is heard once it runs. " + text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_words = 0;
        Speak(text);
        ASSERT_TRUE(WaitUntil(g_words, 2, std::chrono::seconds(20)));
        double ms = 0;
        int wordsAtCall = 0;
        {
            StoppedServer stopped;
            ASSERT_TRUE(stopped.Ok());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            wordsAtCall = g_words;
            const std::string name = c.name;
            ms = MsToRun([&] {
                if (name == "StopSpeech")
                    StopSpeech(m_chan);
                else if (name == "PauseSpeechAt")
                    PauseSpeechAt(m_chan, 1);
                else if (name == "DisposeSpeechChannel")
                    DisposeSpeechChannel(m_chan);
                else
                    SpeakText(m_chan, next.data(), next.size());
            });
            if (name == "DisposeSpeechChannel")
                m_chan = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_LT(ms, kCallBoundMs);
        // A pause lets the word being heard end first: the recording starts after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        MonitorRecording recording(m_dir + "/" + c.name + ".wav");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double rms = recording.Finish();
        if (c.silentAfter) {
            EXPECT_GE(rms, 0);
            EXPECT_LT(rms, kSilence) << "the old text was heard after the server ran again";
            // The word being heard at a pause may still be reported; none after it.
            EXPECT_LE(g_words.load(), wordsAtCall + 1);
        } else {
            EXPECT_GT(rms, kSilence) << "the text given while the server was stopped was not heard";
        }
        if (!m_chan) {
            ASSERT_EQ(noErr, NewSpeechChannel(nullptr, &m_chan));
            SetSpeechInfo(m_chan, soSpeechDoneCallBack, m_doneUpp);
            SetSpeechInfo(m_chan, soWordCallBack, m_wordUpp);
        }
        StopSpeech(m_chan);
    }
    EXPECT_EQ(0, g_done.load());
}

// A server stopped for longer than two seconds is given up: the text goes on in
// silence at the pace of speech to its end, the cause is printed once on stderr,
// and the next text plays through the server again.
TEST_F(SpeechServiceSound, ServerStalledForLongIsGivenUp)
{
    testing::internal::CaptureStderr();
    Speak("This short text goes on in silence when the sound server stops answering. It still comes to its end.");
    ASSERT_TRUE(WaitUntil(g_words, 1, std::chrono::seconds(20)));
    bool doneWhileStopped = false;
    {
        StoppedServer stopped;
        ASSERT_TRUE(stopped.Ok());
        doneWhileStopped = WaitUntil(g_done, 1, std::chrono::seconds(15));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(doneWhileStopped) << "the text did not end while the server was stopped";
    EXPECT_EQ(19, g_words.load());
    const std::string trace = "the sound server stopped answering";
    const size_t first = err.find(trace);
    EXPECT_NE(std::string::npos, first) << err;
    EXPECT_EQ(std::string::npos, err.find(trace, first + 1)) << "traced more than once: " << err;

    g_done = 0;
    double rms;
    {
        MonitorRecording recording(m_dir + "/after.wav");
        Speak(LongText());
        ASSERT_TRUE(WaitUntil(g_words, 25, std::chrono::seconds(20)));
        rms = recording.Finish();
    }
    EXPECT_GT(rms, kSilence) << "the server that runs again was not used for the next text";
}

// A server killed and started again between two texts: the second is heard.
TEST_F(SpeechServiceSound, ServerRestartedBetweenTwoTextsIsHeardAgain)
{
    Speak("Heard before the restart.");
    ASSERT_TRUE(WaitUntil(g_done, 1, std::chrono::seconds(30)));
    m_keepAlive.reset();
    ASSERT_EQ(0,
              std::system("pulseaudio --kill >/dev/null 2>&1; "
                          "for i in $(seq 50); do pactl info >/dev/null 2>&1 || break; sleep 0.1; done; "
                          "pulseaudio --daemonize=yes --exit-idle-time=-1 -n "
                          "--load='module-null-sink sink_name=nullsink' "
                          "--load='module-native-protocol-unix auth-anonymous=1' >/dev/null 2>&1; "
                          "for i in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done; "
                          "pactl set-default-sink nullsink"));
    const char* argv[] = {"pacat",        "--raw",        "--format=s16le",
                          "--rate=22050", "--channels=1", "--stream-name=keep-alive",
                          "/dev/zero",    nullptr};
    m_keepAlive.reset(new ChildProcess(argv));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_done = 0;
    g_words = 0;
    double rms;
    {
        MonitorRecording recording(m_dir + "/restarted.wav");
        Speak(LongText());
        ASSERT_TRUE(WaitUntil(g_words, 3, std::chrono::seconds(20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        rms = recording.Finish();
    }
    EXPECT_GT(rms, kSilence) << "silent after the server was restarted";
}

// PauseSpeechAt(1) holds at the next word start after the word being heard: the word
// routine of the word playing at the call is the last one before ContinueSpeech, in
// every round, wherever in the word the call falls.
TEST_F(SpeechServiceSound, PauseHoldsAtTheEndOfTheWordBeingHeard)
{
    const std::string text = LongText();
    const int rounds = 10;
    int exact = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        g_words = 0;
        Speak(text);
        ASSERT_TRUE(WaitUntil(g_words, 2, std::chrono::seconds(20)));
        // Anywhere within a word: words last about 150 to 400 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(137 * round % 400));
        const int before = g_words;
        const double ms = MsToRun([&] { PauseSpeechAt(m_chan, 1); });
        const int after = g_words;
        EXPECT_LT(ms, kCallBoundMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const int held = g_words;
        if (held >= before && held <= after)
            ++exact;
        else
            ADD_FAILURE() << "held after word " << held << ", the word heard at the call was " << before;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(held, g_words.load()) << "words went on while paused";
        ContinueSpeech(m_chan);
        EXPECT_TRUE(WaitUntil(g_words, held + 1, std::chrono::seconds(5))) << "no word after ContinueSpeech";
        StopSpeech(m_chan);
    }
    EXPECT_EQ(rounds, exact);
}
