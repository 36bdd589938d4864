// Tests that the speech service really plays through the sound server: while a text
// is spoken the null sink's monitor records sound, after StopSpeech it records
// silence, and a text that ends calls its done routine once the server has played
// it. Needs the PulseAudio daemon of tests/with-services.sh; without one it fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

    std::string m_dir;
    std::unique_ptr<ChildProcess> m_keepAlive;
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
