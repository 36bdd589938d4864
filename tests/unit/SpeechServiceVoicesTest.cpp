// Tests of the service's voices and channel settings: the voice list with its stable
// VoiceSpecs and descriptions, the default voice per language, channel values with
// their clamping, the result codes, and channels used before main and at exit.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "speech/service/SpeechEngines.h"
#include "speech/service/SpeechFliteEngine.h"
#include "speech/service/SpeechSynthesis.h"
#include "base/Utf8.h"

namespace {

const Fixed kOne = 65536;

// Like the program's speech controller: a static object that uses the service before
// main and disposes of its channel (left speaking) after main has returned.
struct StaticSpeaker {
    SpeechChannel chan = nullptr;
    Fixed rate = 0;
    StaticSpeaker()
    {
        if (NewSpeechChannel(nullptr, &chan) == noErr)
            GetSpeechRate(chan, &rate);
    }
    ~StaticSpeaker()
    {
        if (chan)
            DisposeSpeechChannel(chan);
    }
} g_staticSpeaker;

std::string PascalString(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

VoiceDescription Describe(const VoiceSpec* voiceSpec)
{
    VoiceDescription d;
    std::memset(&d, 0xAB, sizeof d);
    EXPECT_EQ(noErr, GetVoiceDescription(voiceSpec, &d, sizeof d));
    return d;
}

// The name lower-cased, with the two accented letters of the engine's voice names
// replaced by their base letters.
std::string FoldedName(std::string name)
{
    for (const char* accented : {"\xC4\x81", "\xC3\xA5"}) // ā, å
        for (size_t at; (at = name.find(accented)) != std::string::npos;)
            name.replace(at, 2, "a");
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

int ThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

} // namespace

TEST(SpeechServiceVoices, ListsEveryVoiceWithStableSpecAndDescription)
{
    short count = 0;
    ASSERT_EQ(noErr, CountVoices(&count));
    // espeak-ng 1.51 as packaged by Debian 12, and flite's five voices where installed.
    EXPECT_EQ(SpeechFliteEngine::Instance() ? 136 : 131, count);
    std::set<std::pair<uint32_t, uint32_t>> ids;
    std::vector<std::string> fliteNames;
    std::vector<std::string> names;
    for (short i = 1; i <= count; ++i) {
        VoiceSpec voiceSpec = {0, 0}, again = {0, 0};
        ASSERT_EQ(noErr, GetIndVoice(i, &voiceSpec));
        ASSERT_EQ(noErr, GetIndVoice(i, &again));
        EXPECT_EQ(voiceSpec.id, again.id);
        EXPECT_TRUE(voiceSpec.creator == 0x6573706Bu || voiceSpec.creator == 0x666C7465u); // 'espk', 'flte'
        EXPECT_TRUE(ids.insert({voiceSpec.creator, voiceSpec.id}).second) << "id collision at " << i;

        const VoiceDescription d = Describe(&voiceSpec);
        EXPECT_EQ(362, d.length);
        EXPECT_EQ(1, d.version);
        EXPECT_EQ(voiceSpec.id, d.voice.id);
        EXPECT_GE(d.name[0], 1);
        EXPECT_LE(d.name[0], 63);
        EXPECT_EQ(0, d.name[d.name[0] + 1]);
        const std::string name = PascalString(d.name);
        EXPECT_TRUE(Utf8::IsValid(name));
        names.push_back(name);
        if (voiceSpec.creator == 0x666C7465u)
            fliteNames.push_back(name);
        EXPECT_GE(d.gender, 0);
        EXPECT_LE(d.gender, 2);
    }
    // Sorted by name without regard to case; the two names outside ASCII sort by
    // their base letters, not after every other name.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(FoldedName(names[i - 1]), FoldedName(names[i])) << names[i - 1] << " before " << names[i];
    if (SpeechFliteEngine::Instance()) {
        const std::vector<std::string> expected = {
            "English (America) kal \xE2\x80\x94 flite", "English (America) kal16 \xE2\x80\x94 flite",
            "English (America) rms \xE2\x80\x94 flite", "English (America) slt \xE2\x80\x94 flite",
            "English (Scotland) awb \xE2\x80\x94 flite"};
        EXPECT_EQ(expected, fliteNames);
    }
    const auto maori = std::find(names.begin(), names.end(), "M\xC4\x81ori");
    ASSERT_NE(names.end(), maori);
    EXPECT_EQ("Maltese", *(maori - 1));
    EXPECT_EQ("Marathi", *(maori + 1));

    // A voice's VoiceSpec derives from its identifier, not from its place in the list.
    const long english = SpeechEngines::Instance()->Voices().FindIdentifier("gmw/en");
    ASSERT_GE(english, 0);
    EXPECT_EQ(0x5750C958u, SpeechEngines::Instance()->Voices().At(english).voiceSpec.id);
}

// The catalog's order and ids do not depend on the order in which the engine lists
// its voices; names compare without case and accents, ties by exact name, then by
// identifier.
TEST(SpeechServiceVoices, CatalogSortsByNameAndKeepsIdsFromIdentifiers)
{
    struct Voice {
        const char* identifier;
        const char* name;
    };
    const Voice listed[] = {
        {"x/zulu", "zulu"},
        {"x/b2", "Beta"},
        {"x/ae", "\xC3\x86sir"}, // Æsir
        {"x/b1", "Beta"},
        {"x/sv", "\xC3\x85land"},
        {"x/ma", "Marathi"}, // Åland
        {"x/mi", "M\xC4\x81ori"},
        {"x/ml", "Malayalam"},
        {"x/beta", "beta"},
        {"x/al", "alpha"},
        {"x/ru", "\xD0\xAF\xD0\xBA"},
        {"x/ru2", "\xD1\x8F\xD0\xB0"}, // Як, яа
        {"x/l1", "Caf\xE9"},
        {"x/cz", "Caf\xC3\xA9s"}, // Latin-1 é, UTF-8 é
    };
    const std::vector<std::string> expect = {"x/sv", "x/al", "x/ae", "x/b1", "x/b2",   "x/beta", "x/l1",
                                             "x/cz", "x/ml", "x/mi", "x/ma", "x/zulu", "x/ru2",  "x/ru"};
    std::vector<SpeechVoiceInfo> voices;
    for (const Voice& v : listed) {
        SpeechVoiceInfo info;
        info.identifier = v.identifier;
        info.name = v.name;
        voices.push_back(info);
    }
    SpeechVoiceCatalog forward, backward;
    forward.Build(voices, "C");
    std::reverse(voices.begin(), voices.end());
    backward.Build(voices, "C");
    ASSERT_EQ(expect.size(), forward.Count());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(expect[i], forward.At(i).identifier) << i;
        EXPECT_EQ(expect[i], backward.At(i).identifier) << i;
        EXPECT_EQ(SpeechVoiceCatalog::Fnv1a(expect[i]), forward.At(i).voiceSpec.id) << expect[i];
        EXPECT_EQ(forward.At(i).voiceSpec.id, backward.At(i).voiceSpec.id) << expect[i];
    }
}

TEST(SpeechServiceVoices, DefaultVoiceFollowsTheLanguage)
{
    const SpeechVoiceCatalog& voices = SpeechEngines::Instance()->Voices();
    struct Case {
        const char* locale;
        const char* identifier;
    };
    const Case cases[] = {
        {"", "gmw/en"},
        {"C", "gmw/en"},
        {"POSIX", "gmw/en"},
        {"C.UTF-8", "gmw/en"},
        {"xx_YY.UTF-8", "gmw/en"},
        {"de_DE.UTF-8", "gmw/de"},
        {"en_US.UTF-8", "gmw/en-US"},
        {"en_GB", "gmw/en"},
        {"fr_FR@euro", "roa/fr"},
        {"pt_BR.UTF-8", "roa/pt-BR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.identifier, voices.At(voices.IndexForLocale(c.locale)).identifier) << c.locale;

    // The service's default is the one for this process's locale.
    const VoiceDescription d = Describe(nullptr);
    const long expected = voices.IndexForLocale(SpeechVoiceCatalog::LocaleFromEnvironment());
    EXPECT_EQ(voices.At(expected).voiceSpec.id, d.voice.id);
}

// A voice is found by its exact name, by its name in any case, or by the engine's
// identifier; anything else is not a voice.
TEST(SpeechServiceVoices, FindsAVoiceByNameOrIdentifier)
{
    const SpeechVoiceCatalog& voices = SpeechEngines::Instance()->Voices();
    const VoiceSpec english = voices.At(static_cast<size_t>(voices.FindIdentifier("gmw/en"))).voiceSpec;
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"English (Great Britain)", true},
        {"english (great britain)", true},
        {"gmw/en", true},
        {"GMW/EN", true},
        {"English (Great", false},
        {"", false},
    };
    for (const auto& c : cases) {
        VoiceSpec out = {7, 7};
        EXPECT_EQ(c.found ? noErr : voiceNotFound, SpeechFindVoiceByName(c.name, &out)) << c.name;
        EXPECT_EQ(c.found ? english.id : 7u, out.id) << c.name;
    }
    VoiceSpec out;
    EXPECT_EQ(paramErr, SpeechFindVoiceByName(nullptr, &out));
    EXPECT_EQ(paramErr, SpeechFindVoiceByName("gmw/en", nullptr));
}

// Names are shown as a reader writes them, whatever the engine's files hold (a
// trailing space, a carriage return, underscores, a raw name); the engine's own name
// still finds the voice, so that documents that name it keep their voice.
TEST(SpeechServiceVoices, NamesAreTidyAndEngineNamesStillFindTheirVoice)
{
    const struct {
        const char* engine;
        const char* shown;
    } tidy[] = {
        {"Cherokee ", "Cherokee"},
        {"Lingua Franca Nova\r", "Lingua Franca Nova"},
        {"Cherokee //https://example.org/voices.md", "Cherokee"},
        {"  English  (Great\tBritain) ", "English (Great Britain)"},
        {"Lang_Belta", "Belter Creole"},
        {"Bishnupriya_Manipuri", "Bishnupriya Manipuri"},
        {"M\xC4\x81ori", "M\xC4\x81ori"},
    };
    for (const auto& c : tidy)
        EXPECT_EQ(c.shown, SpeechVoiceCatalog::ReadableName(c.engine)) << c.engine;

    const SpeechVoiceCatalog& voices = SpeechEngines::Instance()->Voices();
    for (size_t i = 0; i < voices.Count(); ++i)
        EXPECT_EQ(SpeechVoiceCatalog::ReadableName(voices.At(i).name), voices.At(i).name);
    const struct {
        const char* name;
        const char* identifier;
    } found[] = {
        {"Cherokee", "iro/chr"},          {"Cherokee ", "iro/chr"},         {"Lang_Belta", "art/qdb"},
        {"Belter Creole", "art/qdb"},     {"lang belta", "art/qdb"},        {"Lingua Franca Nova\r", "art/lfn"},
        {"lingua franca nova", "art/lfn"}, {"English_(Great_Britain)", "gmw/en"},
    };
    for (const auto& c : found) {
        VoiceSpec out = {};
        ASSERT_EQ(noErr, SpeechFindVoiceByName(c.name, &out)) << c.name;
        EXPECT_EQ(c.identifier, voices.At(static_cast<size_t>(voices.Find(out))).identifier) << c.name;
    }
}

// A record's name is read within its field, whatever its length byte says; a name
// found through the name finds the voice again.
TEST(SpeechServiceVoices, VoiceNameStaysInItsField)
{
    VoiceDescription d = {};
    ASSERT_EQ(noErr, GetVoiceDescription(nullptr, &d, sizeof d));
    const std::string name = SpeechVoiceName(d);
    ASSERT_EQ(static_cast<size_t>(d.name[0]), name.size());
    VoiceSpec found = {};
    EXPECT_EQ(noErr, SpeechFindVoiceByName(name.c_str(), &found));
    EXPECT_EQ(d.voice.id, found.id);

    std::memset(d.name, 'x', sizeof d.name);
    d.name[0] = 255;
    EXPECT_EQ(std::string(63, 'x'), SpeechVoiceName(d));
}

TEST(SpeechServiceVoices, ResultCodes)
{
    short count = 0;
    ASSERT_EQ(noErr, CountVoices(&count));
    VoiceSpec voiceSpec = {0x6573706B, 1}, out = {7, 7};
    VoiceDescription d;
    EXPECT_EQ(voiceNotFound, GetIndVoice(0, &out));
    EXPECT_EQ(voiceNotFound, GetIndVoice(static_cast<short>(count + 1), &out));
    EXPECT_EQ(7u, out.id); // a failing getter leaves its output alone
    EXPECT_EQ(paramErr, GetIndVoice(1, nullptr));
    EXPECT_EQ(paramErr, CountVoices(nullptr));
    EXPECT_EQ(bufTooSmall, GetVoiceDescription(nullptr, &d, 361));
    EXPECT_EQ(voiceNotFound, GetVoiceDescription(&voiceSpec, &d, sizeof d));
    SpeechChannel chan = nullptr;
    EXPECT_EQ(voiceNotFound, NewSpeechChannel(&voiceSpec, &chan));
    EXPECT_EQ(paramErr, NewSpeechChannel(nullptr, nullptr));

    ASSERT_EQ(noErr, NewSpeechChannel(nullptr, &chan));
    Fixed f = 12345;
    EXPECT_EQ(siUnknownInfoType, GetSpeechInfo(chan, 0x78787878, &f));
    EXPECT_EQ(siUnknownInfoType, SetSpeechInfo(chan, 0x78787878, &f));
    EXPECT_EQ(siUnknownInfoType, GetSpeechInfo(chan, soWordCallBack, &f));
    EXPECT_EQ(paramErr, GetSpeechPitch(chan, nullptr));
    EXPECT_EQ(paramErr, SetSpeechInfo(chan, soVolume, nullptr));
    EXPECT_EQ(paramErr, PauseSpeechAt(chan, 3));
    EXPECT_EQ(paramErr, SpeakText(chan, nullptr, 5));
    // Pause, continue and stop with nothing spoken are harmless.
    EXPECT_EQ(noErr, PauseSpeechAt(chan, 1));
    EXPECT_EQ(noErr, ContinueSpeech(chan));
    EXPECT_EQ(noErr, StopSpeech(chan));
    EXPECT_EQ(noErr, DisposeSpeechChannel(chan));

    // A disposed of channel and one never opened are no channels.
    for (SpeechChannel bad : {chan, static_cast<SpeechChannel>(nullptr)}) {
        EXPECT_EQ(invalidChannel, GetSpeechRate(bad, &f));
        EXPECT_EQ(invalidChannel, SetSpeechRate(bad, kOne));
        EXPECT_EQ(invalidChannel, SpeakText(bad, "a", 1));
        EXPECT_EQ(invalidChannel, PauseSpeechAt(bad, 1));
        EXPECT_EQ(invalidChannel, ContinueSpeech(bad));
        EXPECT_EQ(invalidChannel, StopSpeech(bad));
        EXPECT_EQ(invalidChannel, DisposeSpeechChannel(bad));
    }
    EXPECT_EQ(12345, f);
}

TEST(SpeechServiceVoices, ChannelValuesStartAtTheVoiceAndAreClamped)
{
    SpeechChannel chan = nullptr;
    ASSERT_EQ(noErr, NewSpeechChannel(nullptr, &chan));
    Fixed pitch = 0, rate = 0, volume = 0;
    EXPECT_EQ(noErr, GetSpeechPitch(chan, &pitch));
    EXPECT_EQ(noErr, GetSpeechRate(chan, &rate));
    EXPECT_EQ(noErr, GetSpeechInfo(chan, soVolume, &volume));
    EXPECT_EQ(50 * kOne, pitch);
    EXPECT_EQ(175 * kOne, rate);
    EXPECT_EQ(kOne, volume);
    EXPECT_EQ(175 * kOne, g_staticSpeaker.rate); // read before main

    struct Case {
        OSType selector;
        Fixed set;
        Fixed expect;
    };
    const Case cases[] = {
        {soVolume, -kOne, 0},
        {soVolume, kOne / 2, kOne / 2},
        {soVolume, 3 * kOne, kOne},
        {soRate, 10 * kOne, 80 * kOne},
        {soRate, 300 * kOne + 1, 300 * kOne + 1},
        {soRate, 0x7FFFFFFF, 1000 * kOne},
        {soRate, -kOne, 80 * kOne},
        {soPitchBase, -5 * kOne, 0},
        {soPitchBase, 30 * kOne, 30 * kOne},
        {soPitchBase, 500 * kOne, 100 * kOne},
    };
    for (const Case& c : cases) {
        Fixed got = 0;
        EXPECT_EQ(noErr, SetSpeechInfo(chan, c.selector, &c.set));
        EXPECT_EQ(noErr, GetSpeechInfo(chan, c.selector, &got));
        EXPECT_EQ(c.expect, got) << std::hex << c.selector << " " << std::dec << c.set;
    }
    EXPECT_EQ(noErr, SetSpeechPitch(chan, 1000 * kOne));
    EXPECT_EQ(noErr, GetSpeechPitch(chan, &pitch));
    EXPECT_EQ(100 * kOne, pitch);
    EXPECT_EQ(noErr, DisposeSpeechChannel(chan));
}

TEST(SpeechServiceVoices, ChannelsThatNeverSpeakStartNoThread)
{
    // The voice chooser opens a channel per voice, twice, to read its settings.
    short count = 0;
    ASSERT_EQ(noErr, CountVoices(&count));
    const int threads = ThreadCount();
    for (int round = 0; round < 2; ++round) {
        for (short i = 1; i <= count; ++i) {
            VoiceSpec voiceSpec;
            SpeechChannel chan = nullptr;
            Fixed f;
            ASSERT_EQ(noErr, GetIndVoice(i, &voiceSpec));
            ASSERT_EQ(noErr, NewSpeechChannel(&voiceSpec, &chan));
            EXPECT_EQ(noErr, GetSpeechPitch(chan, &f));
            EXPECT_EQ(noErr, GetSpeechRate(chan, &f));
            EXPECT_EQ(noErr, GetSpeechInfo(chan, soVolume, &f));
            EXPECT_EQ(threads, ThreadCount());
            EXPECT_EQ(noErr, DisposeSpeechChannel(chan));
        }
    }
}

TEST(SpeechServiceVoices, StaticChannelSpeaksUntilExit)
{
    // Disposed of by the static object after main returns, while still speaking.
    ASSERT_NE(nullptr, g_staticSpeaker.chan);
    const char text[] = "This text is still being spoken when the process ends.";
    EXPECT_EQ(noErr, SpeakText(g_staticSpeaker.chan, text, sizeof text - 1));
}
