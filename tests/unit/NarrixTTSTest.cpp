// The speech controller and its voice record: the default voice at start, the status
// transitions of Speak, Pause, Resume, Stop and the end of speech, the engines that do
// not speak, and a failing channel. Audio goes to outputs installed by the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/log.h>

#include "speech/NarrixTTS.h"
#include "tests/support/InstantOutput.h"

namespace {

using namespace std::chrono_literals;

// Polls every 5 ms instead of waiting on a signal. The condition is tested before the clock, so
// one that already holds returns true at once, whatever the limit. The steady clock keeps the
// limit right when the system time is changed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Collects what the program logs as errors.
class LogCapture : public wxLog {
public:
    // SetActiveTarget returns the target it replaces, which the destructor puts back. Without
    // that, wxLog would keep a pointer to an object whose scope has ended.
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) { }
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }
    wxString errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // Warnings and messages are dropped, and nothing is passed on to the previous target, so
        // an expected error does not show up in the test's output.
        if (level == wxLOG_Error)
            errors += msg + "\n";
    }

private:
    wxLog* m_previous;
};

class NarrixTTSTest : public testing::Test {
protected:
    // Runs before the fixture and its controller are destroyed, and keeps one test's output from
    // carrying over into the next.
    void TearDown() override { SpeechSetAudioOutputFactory(nullptr); }
    static void UseInstantOutput()
    {
        SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new InstantOutput); });
    }
    // For tests that must catch speech in the middle: a pause, a stop or two overlapping speeches
    // need it to last a while.
    static void UseRealTimeOutput()
    {
        SpeechSetAudioOutputFactory([] { return SpeechNewSilentOutput(); });
    }
    NarrixTTS tts;
};

TEST_F(NarrixTTSTest, StartsWithTheDefaultVoice)
{
    NarrixVoice& v = tts.m_voice;
    EXPECT_EQ(v.Getm_VoiceEngineType(), MACOSXSPMANAGER);
    EXPECT_TRUE(v.Getm_isXML());
    EXPECT_TRUE(v.Getm_highlightWords());
    EXPECT_EQ(v.Getm_VoiceStatus(), IDLE);
    EXPECT_EQ(v.Getm_pause(), 0);
    EXPECT_EQ(v.Getm_pMacOSXSpManVoice(), &v.Getm_macosxspmanagervdesc().voice);

    // The expected values come from a channel opened with no voice named, so the test follows the
    // service's defaults instead of repeating them as constants.
    SpeechChannel chan = nullptr;
    ASSERT_EQ(NewSpeechChannel(nullptr, &chan), noErr);
    Fixed pitch = -1, rate = -1, volume = -1;
    GetSpeechPitch(chan, &pitch);
    GetSpeechRate(chan, &rate);
    GetSpeechInfo(chan, soVolume, &volume);
    DisposeSpeechChannel(chan);
    EXPECT_EQ(v.Getm_pitch(), pitch);
    EXPECT_EQ(v.Getm_speed(), rate);
    EXPECT_EQ(v.Getm_volume(), volume);
    EXPECT_GT(rate, 0);
    // Creating a controller opens no channel; that is left to Speak.
    EXPECT_EQ(tts.Getm_macosxspmanagerchan(), nullptr);
}

TEST_F(NarrixTTSTest, ACopyOfTheRecordPointsAtItsOwnDefaultVoice)
{
    NarrixVoice copy(tts.m_voice);
    // The pointer normally leads into the record itself. Copied member by member, it would lead
    // into the source record and dangle once that is gone.
    EXPECT_EQ(copy.Getm_pMacOSXSpManVoice(), &copy.Getm_macosxspmanagervdesc().voice);
    VoiceSpec chosen{1, 2};
    tts.m_voice.Setm_pMacOSXSpManVoice(&chosen);
    // A voice outside the record is different: assignment keeps its address as it is.
    copy = tts.m_voice;
    EXPECT_EQ(copy.Getm_pMacOSXSpManVoice(), &chosen);
}

TEST_F(NarrixTTSTest, ATextSpokenToItsEndReturnsToIdleAndKeepsItsChannel)
{
    UseInstantOutput();
    tts.Speak("Short text.");
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), SPEAKING);
    ASSERT_TRUE(WaitFor([&] { return tts.m_voice.Getm_VoiceStatus() == IDLE; }));
    // A natural end leaves the channel open, whereas Stop in the middle of speech leaves none.
    EXPECT_NE(tts.Getm_macosxspmanagerchan(), nullptr);
    EXPECT_EQ(NarrixTTS::Me.load(), &tts);

    // Stop after the end changes nothing; the next Speak replaces the channel.
    tts.Stop();
    EXPECT_NE(tts.Getm_macosxspmanagerchan(), nullptr);
    tts.Speak("Again.");
    ASSERT_TRUE(WaitFor([&] { return tts.m_voice.Getm_VoiceStatus() == IDLE; }));
}

// Each controller's routines find it through the channel's refCon: a controller that
// starts speaking later does not take the first one's end (the first would stay
// "speaking" for ever, the second end early).
TEST_F(NarrixTTSTest, TwoControllersEachEndTheirOwnSpeech)
{
    UseRealTimeOutput();
    NarrixTTS other;
    tts.Speak("The first controller speaks this whole sentence.");
    other.Speak("Short.");
    // Me holds only the latest controller to speak, so it cannot tell whose speech has ended.
    EXPECT_EQ(NarrixTTS::Me.load(), &other);
    ASSERT_TRUE(WaitFor([&] { return other.m_voice.Getm_VoiceStatus() == IDLE; }));
    // This relies on the first sentence lasting clearly longer than "Short.", so keep their
    // lengths well apart.
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), SPEAKING) << "the second end is not the first's";
    ASSERT_TRUE(WaitFor([&] { return tts.m_voice.Getm_VoiceStatus() == IDLE; }));
}

// "Support XML to control the voice." decides whether the channel reads the text as
// speech markup.
TEST_F(NarrixTTSTest, TheXmlSwitchSetsTheChannelsInputMode)
{
    UseInstantOutput();
    // Markup comes round again after plain text, so a mode left over from the previous Speak would
    // be noticed in either direction.
    for (bool xml : {true, false, true}) {
        tts.m_voice.Setm_isXML(xml);
        tts.Speak("Say <emphasis>this</emphasis>.");
        OSType mode = 0;
        ASSERT_EQ(GetSpeechInfo(tts.Getm_macosxspmanagerchan(), soInputMode, &mode), noErr);
        EXPECT_EQ(mode, xml ? modeMarkup : modeText);
        ASSERT_TRUE(WaitFor([&] { return tts.m_voice.Getm_VoiceStatus() == IDLE; }));
    }
}

TEST_F(NarrixTTSTest, PauseResumeAndStopFollowTheTransitions)
{
    UseRealTimeOutput();
    tts.Speak("This sentence is long enough to be paused, resumed and then stopped in the middle.");
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), SPEAKING);
    tts.Pause();
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), PAUSED);
    // Gives a done that wrongly gets through the pause time to arrive.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), PAUSED) << "no done while paused";
    tts.Resume();
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), SPEAKING);
    tts.Stop();
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), IDLE);
    EXPECT_EQ(tts.Getm_macosxspmanagerchan(), nullptr);
    EXPECT_EQ(gSpeechDoneUPP, nullptr);
    EXPECT_EQ(gSpeechWordUPP, nullptr);

    // A done that the service might still deliver changes nothing, and Init resets.
    cbOnMacOSXSpManSpeechDone(nullptr, 0);
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), IDLE);
    tts.Speak("Speaking while the record is reset.");
    tts.m_voice.Init();
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), IDLE);
    tts.Stop();
}

TEST_F(NarrixTTSTest, EnginesThatDoNotSpeakOnlyChangeTheStatus)
{
    for (VoiceEngineType engine : {NEOSPEECHVOICETEXT, CEPSTRAL}) {
        tts.m_voice.Setm_VoiceEngineType(engine);
        tts.Speak("Nothing is heard.");
        EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), SPEAKING);
        // With no channel there is no done to end the speech, so the status stays until Stop.
        EXPECT_EQ(tts.Getm_macosxspmanagerchan(), nullptr);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), SPEAKING) << "silent speech lasts until Stop";
        tts.Pause();
        EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), PAUSED);
        tts.Resume();
        tts.Stop();
        EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), IDLE);
    }
}

TEST_F(NarrixTTSTest, AVoiceTheServiceDoesNotKnowIsReportedAndLeavesIdle)
{
    LogCapture log;
    VoiceSpec unknown{0x12345678, 0x9abcdef0};
    tts.m_voice.Setm_pMacOSXSpManVoice(&unknown);
    tts.Speak("Hello.");
    // Checked without waiting: Speak itself must have put the status back by the time it returns.
    EXPECT_EQ(tts.m_voice.Getm_VoiceStatus(), IDLE);
    EXPECT_EQ(tts.Getm_macosxspmanagerchan(), nullptr);
    // The compared text ends at the minus sign, so any negative code passes and the rest of the
    // message is left open.
    EXPECT_TRUE(
        log.errors.StartsWith("Unable to start the text-to-speech engine.\nPlease try again.\n\nError code: '-"))
        << log.errors;
}

TEST_F(NarrixTTSTest, NegativeValuesLeaveTheVoicesOwn)
{
    UseInstantOutput();
    tts.m_voice.Setm_pitch(-1);
    tts.m_voice.Setm_speed(200 << 16);
    tts.m_voice.Setm_volume(-5);
    tts.Speak("Word.");
    SpeechChannel chan = tts.Getm_macosxspmanagerchan();
    ASSERT_NE(chan, nullptr);
    // Zero differs from all three expected values, so a getter that fills in nothing makes the
    // test fail.
    Fixed pitch = 0, rate = 0, volume = 0;
    GetSpeechPitch(chan, &pitch);
    GetSpeechRate(chan, &rate);
    GetSpeechInfo(chan, soVolume, &volume);
    // Fixed keeps the fraction in the low 16 bits: 50 << 16 is 3276800, and the 65536 expected for
    // volume is 1.0. Only the speed, the one value not negative, comes from the record.
    EXPECT_EQ(pitch, 50 << 16);
    EXPECT_EQ(rate, 200 << 16);
    EXPECT_EQ(volume, 65536);
    // Lets the speech finish before TearDown removes the output factory. The result is not checked
    // because the end is not what is tested here.
    WaitFor([&] { return tts.m_voice.Getm_VoiceStatus() == IDLE; });
}

} // namespace
