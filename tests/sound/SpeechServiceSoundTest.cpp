// Tests that the speech service really plays through the sound server: while a text
// is spoken the null sink's monitor records sound, after StopSpeech it records
// silence, and a text that ends calls its done routine once the server has played
// it. Needs the PulseAudio daemon of tests/with-services.sh; without one it fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "speech/service/SpeechSynthesis.h"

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

// Runs a sound tool for as long as it lives; SIGINT ends it cleanly.
class Tool {
public:
    Tool(const char* const* argv)
    {
        m_pid = fork();
        if (m_pid == 0) {
            execvp(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
    }
    ~Tool() { End(); }
    void End()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// Records the null sink's monitor into a WAV file for as long as it lives.
class MonitorRecording {
public:
    explicit MonitorRecording(const std::string& path) : m_path(path)
    {
        // A short latency: the server hands over the recording in small pieces, so
        // that stopping it early loses nothing.
        const char* argv[] = {"parecord", "-d", "nullsink.monitor", "--latency-msec=20", "--file-format=wav",
                              path.c_str(), nullptr};
        m_tool.reset(new Tool(argv));
        // parecord takes about a second before data flows: wait until the file grows.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat st;
        while (std::chrono::steady_clock::now() < end &&
               !(stat(path.c_str(), &st) == 0 && st.st_size > 8192))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Stops recording and returns the RMS amplitude (0..1) of what was recorded,
    // or -1 when nothing was recorded.
    double Finish()
    {
        m_tool.reset();
        const std::string command = "sox '" + m_path + "' -n stat 2>&1";
        FILE* p = popen(command.c_str(), "r");
        if (!p)
            return -1;
        double rms = -1;
        long samples = 0;
        char line[256];
        while (fgets(line, sizeof line, p)) {
            double value;
            if (std::sscanf(line, "RMS amplitude: %lf", &value) == 1 ||
                std::sscanf(line, "RMS     amplitude: %lf", &value) == 1)
                rms = value;
            std::sscanf(line, "Samples read: %ld", &samples);
        }
        pclose(p);
        return samples > 0 ? rms : -1;
    }

private:
    std::string m_path;
    std::unique_ptr<Tool> m_tool;
};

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
        const char* argv[] = {"pacat", "--raw", "--format=s16le", "--rate=22050", "--channels=1",
                              "--stream-name=keep-alive", "/dev/zero", nullptr};
        m_keepAlive.reset(new Tool(argv));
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

    std::string m_dir;
    std::unique_ptr<Tool> m_keepAlive;
    SpeechChannel m_chan = nullptr;
    SpeechDoneUPP m_doneUpp = nullptr;
    SpeechWordUPP m_wordUpp = nullptr;
};

// Below this RMS amplitude a recording counts as silence; espeak-ng at full volume
// records at about 0.1.
const double kSilence = 0.002;

} // namespace

TEST_F(SpeechServiceSound, SpeechIsHeardAndStopSilencesIt)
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

TEST_F(SpeechServiceSound, TextThatEndsCallsDoneOnce)
{
    Speak("Short and done.");
    ASSERT_TRUE(WaitUntil(g_done, 1, std::chrono::seconds(30)));
    EXPECT_EQ(3, g_words.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1, g_done.load());
}
