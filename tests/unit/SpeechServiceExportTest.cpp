// Rendering texts into samples and sound files through the service: every format read
// back with libsndfile (as long as the WAV, with sound in it; a text with nothing to
// say still makes a file that reads back), the WAV sample for sample what a channel
// plays, and a rendering stopped or failing leaves no file — also a stop asked for after
// any piece of the text. Full disks, folders that go, RF64 and the resampler:
// SpeechServiceExportFaultTest.cpp.
#include "SpeechServiceExportFixture.h"

namespace {

TEST_F(SpeechServiceExport, EveryFormatReadsBackAsLongAsTheWavWithSound)
{
    const std::string text = SampleText();
    Audio wav;
    for (int format = 0; format < kSpeechFileFormatCount; ++format) {
        const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(format);
        ASSERT_NE(info, nullptr);
        SCOPED_TRACE(info->name);
        EXPECT_EQ(SpeechFindSoundFileFormat(info->extension), format);
        const std::string path = folder + "/speech." + info->extension;
        ASSERT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), path.c_str(), format),
                  noErr);
        const Audio a = ReadBack(path);
        EXPECT_EQ(a.channels, 1);
        EXPECT_EQ(a.rate, format == kSpeechFileOpus ? 48000 : 22050);
        if (format == kSpeechFileWav) {
            wav = a;
            EXPECT_GT(wav.Seconds(), 20.0);
        }
        EXPECT_NEAR(a.Seconds(), wav.Seconds(), 0.02 * wav.Seconds());
        EXPECT_GT(a.Rms(), 0.25 * wav.Rms()) << "sound, not silence";
    }
    EXPECT_EQ(SpeechFindSoundFileFormat("MP3"), kSpeechFileMp3);
    EXPECT_EQ(SpeechFindSoundFileFormat("aiff"), -1);
    EXPECT_EQ(SpeechGetSoundFileFormat(kSpeechFileFormatCount), nullptr);
    EXPECT_EQ(FilesIn(folder).size(), static_cast<size_t>(kSpeechFileFormatCount)) << "no temporary file is left";
}

// A text with nothing to say (blanks, an empty element of markup) still makes a file
// that every format reads back: FLAC, Opus and MP3 cannot hold a stream of no frames.
TEST_F(SpeechServiceExport, ATextWithNothingToSayMakesAReadableSilentFile)
{
    const struct {
        const char* text;
        bool markup;
    } texts[] = {{"", false}, {" \n\t ", false}, {"<emphasis> </emphasis>", true}, {"<speak/>", true}};
    for (const auto& t : texts) {
        SpeechRenderSettings s;
        s.markup = t.markup;
        for (int format = 0; format < kSpeechFileFormatCount; ++format) {
            const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(format);
            SCOPED_TRACE(std::string(info->name) + " of \"" + t.text + "\"");
            const std::string path = folder + "/nothing." + info->extension;
            ASSERT_EQ(SpeechRenderTextToFile(s, t.text, strlen(t.text), path.c_str(), format), noErr);
            const Audio a = ReadBack(path);
            EXPECT_EQ(a.channels, 1);
            EXPECT_LT(a.Seconds(), 0.5);
            EXPECT_EQ(a.Rms(), 0.0) << "silence";
        }
    }
}

// espeak-ng carries a little state from one synthesis to the next (the phase of its
// pitch flutter, among others), so two syntheses of a text in one process differ by a
// few samples. Each side therefore runs in a fresh process of this test program, where
// the engine starts from the same state: there the samples must be the same.
struct EqualityCase {
    const char* what;
    bool defaultVoice;
    Fixed pitch, rate, volume;
};
const EqualityCase kEqualityCases[] = {
    {"the voice's own values", true, -1, -1, -1},
    {"pitch, rate and volume set", false, 62 << 16, 231 << 16, 45875},
    {"values clamped as the channel clamps them", false, 250 << 16, 20 << 16, 3 << 16},
};

SpeechRenderSettings SettingsOf(const EqualityCase& c)
{
    SpeechRenderSettings s;
    if (!c.defaultVoice) {
        s.hasVoice = true;
        GetIndVoice(2, &s.voice); // any voice but the default will do
    }
    s.pitch = c.pitch;
    s.rate = c.rate;
    s.volume = c.volume;
    return s;
}

// Runs this program's ChildProcess test with `job` ("play N PATH", "render N PATH" or "pieces N PATH").
int RunChild(const std::string& job)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = 0;
    const std::string command = "NARRIX_EXPORT_CHILD='" + job + "' '" + std::string(self) +
        "' --gtest_filter=SpeechServiceExport.ChildProcess >/dev/null 2>&1";
    return std::system(command.c_str());
}

TEST_F(SpeechServiceExport, TheWavHoldsExactlyWhatAChannelPlays)
{
    for (size_t i = 0; i < sizeof kEqualityCases / sizeof kEqualityCases[0]; ++i) {
        SCOPED_TRACE(kEqualityCases[i].what);
        const std::string raw = folder + "/played.raw", wavPath = folder + "/speech.wav";
        ASSERT_EQ(RunChild("play " + std::to_string(i) + " " + raw), 0);
        ASSERT_EQ(RunChild("render " + std::to_string(i) + " " + wavPath), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<int16_t> played;
        int16_t sample;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
            played.push_back(sample);
        const Audio wav = ReadBack(wavPath);
        ASSERT_GT(played.size(), 22050u);
        EXPECT_EQ(wav.samples.size(), played.size());
        EXPECT_TRUE(wav.samples == played) << "the same samples";
    }
}

// A long text is rendered in pieces cut at sentence ends: on one engine, the joins
// leave no trace, and the file is the one a rendering in one go makes.
TEST_F(SpeechServiceExport, PiecesOnOneEngineJoinIntoWhatARenderingInOneGoMakes)
{
    const std::string text = SampleText();
    ASSERT_GE(SpeechFileRenderer::Cuts(text.data(), text.size(), false, kSmallPiece).size(), 2u);
    for (size_t i = 0; i < sizeof kEqualityCases / sizeof kEqualityCases[0]; ++i) {
        SCOPED_TRACE(kEqualityCases[i].what);
        const std::string whole = folder + "/whole.wav", pieces = folder + "/pieces.wav";
        ASSERT_EQ(RunChild("render " + std::to_string(i) + " " + whole), 0);
        ASSERT_EQ(RunChild("pieces " + std::to_string(i) + " " + pieces), 0);
        const Audio a = ReadBack(whole), b = ReadBack(pieces);
        ASSERT_GT(a.samples.size(), 22050u);
        EXPECT_EQ(b.samples.size(), a.samples.size());
        EXPECT_TRUE(a.samples == b.samples) << "the same samples";
    }
}

// The sides of TheWavHoldsExactlyWhatAChannelPlays and PiecesOnOneEngineJoinInto...,
// each in a process of its own.
TEST_F(SpeechServiceExport, ChildProcess)
{
    const char* job = std::getenv("NARRIX_EXPORT_CHILD");
    if (!job)
        GTEST_SKIP() << "runs only as a child of TheWavHoldsExactlyWhatAChannelPlays";
    char what[16] = {0}, path[4096] = {0};
    size_t index = 0;
    ASSERT_EQ(std::sscanf(job, "%15s %zu %4095s", what, &index, path), 3);
    const SpeechRenderSettings s = SettingsOf(kEqualityCases[index]);
    const std::string text = SampleText();
    if (std::string(what) == "render") {
        ASSERT_EQ(SpeechRenderTextToFile(s, text.data(), text.size(), path, kSpeechFileWav), noErr);
        return;
    }
    if (std::string(what) == "pieces") {
        SpeechFileRenderExtras extras;
        extras.pieceBytes = kSmallPiece;
        ASSERT_EQ(SpeechRenderTextToFile(s, text.data(), text.size(), path, kSpeechFileWav, SpeechRenderProgress(),
                                         extras),
                  noErr);
        return;
    }
    const std::vector<int16_t> played = Played(s, text);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(played.data()), static_cast<std::streamsize>(played.size() * 2));
    ASSERT_TRUE(out.good());
}

// The engine puts silence before some first sounds (espeak-ng 12 ms before "Hello"): a
// text's audio, played or rendered, starts with its first sound, and its first word
// with it.
TEST_F(SpeechServiceExport, ATextStartsWithItsFirstSound)
{
    const std::string text = "Hello there.";
    const std::vector<int16_t> played = Played(SpeechRenderSettings(), text);
    ASSERT_FALSE(played.empty());
    EXPECT_NE(played.front(), 0) << "silence was played before the first sound";
    struct Keep : SpeechRenderSink {
        bool Begin(int) override { return true; }
        bool Write(const int16_t* s, size_t n) override
        {
            samples.insert(samples.end(), s, s + n);
            return true;
        }
        std::vector<int16_t> samples;
    } rendered;
    ASSERT_EQ(SpeechRenderText(SpeechRenderSettings(), text.data(), text.size(), rendered), noErr);
    ASSERT_FALSE(rendered.samples.empty());
    EXPECT_NE(rendered.samples.front(), 0) << "the rendering starts with silence";
    // At volume 0 all is silence, and no more than a tenth of a second of it goes.
    Keep muted;
    SpeechRenderSettings mute;
    mute.volume = 0;
    ASSERT_EQ(SpeechRenderText(mute, text.data(), text.size(), muted), noErr);
    EXPECT_GE(muted.samples.size() + 22050 / 10, rendered.samples.size());
    EXPECT_LT(muted.samples.size(), rendered.samples.size());
}

TEST_F(SpeechServiceExport, AStoppedOrFailedRenderingLeavesNoFileAndKeepsTheOld)
{
    const std::string text = SampleText();
    const std::string path = folder + "/old.wav";
    std::ofstream(path) << "the old file";

    int calls = 0;
    EXPECT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), path.c_str(), kSpeechFileMp3,
                                     [&](uint64_t done, uint64_t total) {
                                         EXPECT_LE(done, total);
                                         return ++calls < 2;
                                     }),
              userCanceledErr);
    EXPECT_EQ(calls, 2);
    std::ifstream in(path);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "the old file");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old.wav"});

    const std::string missingFolder = folder + "/no/such/folder/x.wav";
    EXPECT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), "Hi.", 3, missingFolder.c_str(), kSpeechFileWav),
              wrPermErr);
    EXPECT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), "Hi.", 3, folder.c_str(), kSpeechFileWav), wrPermErr)
        << "a folder is no sound file";
    EXPECT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), "Hi.", 3, path.c_str(), kSpeechFileFormatCount), paramErr);
    SpeechRenderSettings unknown;
    unknown.hasVoice = true;
    unknown.voice = {0x6E6F6E65, 1};
    EXPECT_EQ(SpeechRenderTextToFile(unknown, "Hi.", 3, path.c_str(), kSpeechFileWav), voiceNotFound);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old.wav"});
}

TEST_F(SpeechServiceExport, AStopAskedForAfterAnyPieceLeavesNoFileAndKeepsTheOld)
{
    // Several pieces: the stop comes before the first is reported, after each of them,
    // and after the last, while the encoder finishes the file.
    const std::string text = SampleText();
    for (int format = 0; format < kSpeechFileFormatCount; ++format) {
        const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(format);
        SCOPED_TRACE(info->name);
        const std::string path = folder + "/old." + info->extension;
        const std::string old = PlaceOld(path);
        // The pieces the text is rendered in, as the progress reports them.
        int pieces = 0;
        uint64_t last = 0;
        const std::string counted = folder + "/counted." + info->extension;
        ASSERT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), counted.c_str(), format,
                                         [&](uint64_t done, uint64_t) {
                                             pieces += done != last;
                                             last = done;
                                             return true;
                                         }),
                  noErr);
        unlink(counted.c_str());
        ASSERT_GE(pieces, 3);
        for (int stopAfter = 0; stopAfter <= pieces; ++stopAfter) {
            SCOPED_TRACE(stopAfter);
            int reported = 0;
            EXPECT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), path.c_str(), format,
                                             [&](uint64_t, uint64_t) { return reported++ < stopAfter; }),
                      userCanceledErr);
            EXPECT_EQ(Contents(path), old);
            EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old." + std::string(info->extension)});
        }
        unlink(path.c_str());
    }
}

} // namespace
