// The voice list gathered on a thread of its own at start-up: it holds what the speech
// service itself reports for every voice, and starting the engines beside the caller
// changes no locale under it.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "voice/NarrixVoiceList.h"

namespace {

TEST(NarrixVoiceListTest, GatheredOnItsThreadItHoldsWhatTheServiceReportsAndLeavesTheLocaleAlone)
{
    NarrixVoiceList::Start();
    const std::string localeAtStart = std::setlocale(LC_CTYPE, nullptr);
    const std::vector<NarrixVoiceList::Entry>& entries = NarrixVoiceList::Entries();
    EXPECT_TRUE(NarrixVoiceList::IsReady());
    // The engines' start on the other thread found the character type it wants in force.
    EXPECT_EQ(localeAtStart, std::setlocale(LC_CTYPE, nullptr));

    short count = 0;
    ASSERT_EQ(noErr, CountVoices(&count));
    ASSERT_EQ(static_cast<size_t>(count), entries.size());
    for (short i = 1; i <= count; ++i) {
        const NarrixVoiceList::Entry& entry = entries[static_cast<size_t>(i - 1)];
        SCOPED_TRACE(entry.name);
        VoiceSpec voice;
        ASSERT_EQ(noErr, GetIndVoice(i, &voice));
        EXPECT_EQ(voice.creator, entry.voice.creator);
        EXPECT_EQ(voice.id, entry.voice.id);
        VoiceDescription d = {};
        ASSERT_EQ(noErr, GetVoiceDescription(&voice, &d, sizeof d));
        EXPECT_EQ(SpeechVoiceName(d), entry.name);

        SpeechChannel chan = nullptr;
        ASSERT_EQ(noErr, NewSpeechChannel(&voice, &chan));
        Fixed pitch = 0, rate = 0, volume = 0;
        GetSpeechInfo(chan, soPitchBase, &pitch);
        GetSpeechInfo(chan, soRate, &rate);
        GetSpeechInfo(chan, soVolume, &volume);
        DisposeSpeechChannel(chan);
        EXPECT_EQ(noErr, entry.channelError);
        EXPECT_EQ(pitch, entry.pitch);
        EXPECT_EQ(rate, entry.speed);
        EXPECT_EQ(volume, entry.volume);
    }

    VoiceDescription defaultVoice = {};
    ASSERT_EQ(noErr, GetVoiceDescription(nullptr, &defaultVoice, sizeof defaultVoice));
    ASSERT_GE(NarrixVoiceList::DefaultIndex(), 0);
    EXPECT_EQ(SpeechVoiceName(defaultVoice), entries[static_cast<size_t>(NarrixVoiceList::DefaultIndex())].name);
}

} // namespace
