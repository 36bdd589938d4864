// Rendering texts into samples and sound files through the service: every format read
// back with libsndfile (as long as the WAV, with sound in it; a text with nothing to
// say still makes a file that reads back), the WAV sample for
// sample what a channel plays, a rendering stopped or failing leaves no file — also a
// stop asked for after any piece of the text, a disk that fills up anywhere in the
// file and a folder removed or renamed while the file is written — a channel speaks
// while a long text renders, and the resampler that Opus needs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechResampler.h"
#include "speech/service/SpeechSoundFileSink.h"
#include "speech/service/SpeechSynthesis.h"

namespace {

typedef std::chrono::steady_clock Clock;

// A text of several segments: sentences, a number, a question, non-ASCII letters.
std::string SampleText()
{
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "The caf\xC3\xA9 opened at 7 in the morning, and the na\xC3\xAFve visitors waited outside. "
                "Did anyone really expect the rain to stop? Nobody knew, so they talked about rivers, "
                "mountains and the long road home. ";
    return text;
}

struct Audio {
    int rate = 0;
    std::vector<int16_t> samples;
    int64_t frames = 0;
    int channels = 0;
    double Seconds() const { return rate ? static_cast<double>(frames) / rate : 0; }
    double Rms() const
    {
        double sum = 0;
        for (int16_t s : samples)
            sum += static_cast<double>(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / samples.size());
    }
};

Audio ReadBack(const std::string& path)
{
    Audio a;
    SF_INFO info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return a;
    }
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    a.frames = sf_readf_short(f, a.samples.data(), info.frames);
    a.samples.resize(static_cast<size_t>(a.frames * info.channels));
    sf_close(f);
    return a;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Keeps every sample it is given and hears it at once.
struct Capture {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int16_t> samples;
    Clock::time_point firstWrite = Clock::time_point::max();
    bool done = false;
};
Capture* g_capture = nullptr;

class CaptureOutput : public SpeechAudioOutput {
public:
    bool Open(int) override { return true; }
    bool Write(const int16_t* samples, size_t count) override
    {
        std::lock_guard<std::mutex> hold(g_capture->lock);
        if (g_capture->samples.empty())
            g_capture->firstWrite = Clock::now();
        g_capture->samples.insert(g_capture->samples.end(), samples, samples + count);
        return true;
    }
    uint64_t LatencyMicros() override { return 0; }
    void Drain() override { }
    void Flush() override { }
};

void OnDone(SpeechChannel, long)
{
    std::lock_guard<std::mutex> hold(g_capture->lock);
    g_capture->done = true;
    g_capture->changed.notify_all();
}

class SpeechServiceExport : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-render-XXXXXX";
        folder = mkdtemp(tmpl);
        g_capture = &capture;
        SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new CaptureOutput); });
    }
    void TearDown() override
    {
        SpeechSetAudioOutputFactory(nullptr);
        for (const std::string& f : {folder, Moved()}) {
            for (const std::string& name : FilesIn(f))
                unlink((f + "/" + name).c_str());
            rmdir(f.c_str());
        }
    }
    // Where a test moves the folder to.
    std::string Moved() const { return folder + ".moved"; }
    // An old file at `path`, and what it holds.
    static std::string PlaceOld(const std::string& path)
    {
        std::ofstream(path) << "the old file";
        return "the old file";
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path);
        std::string kept;
        std::getline(in, kept);
        return kept;
    }
    // What a channel on the same voice with these values plays for `text`.
    std::vector<int16_t> Played(const SpeechRenderSettings& s, const std::string& text)
    {
        SpeechChannel chan = nullptr;
        EXPECT_EQ(NewSpeechChannel(s.hasVoice ? const_cast<VoiceSpec*>(&s.voice) : nullptr, &chan), noErr);
        if (s.pitch >= 0)
            SetSpeechPitch(chan, s.pitch);
        if (s.rate >= 0)
            SetSpeechRate(chan, s.rate);
        if (s.volume >= 0)
            SetSpeechInfo(chan, soVolume, &s.volume);
        SpeechDoneUPP done = NewSpeechDoneUPP(OnDone);
        SetSpeechInfo(chan, soSpeechDoneCallBack, done);
        EXPECT_EQ(SpeakText(chan, text.data(), text.size()), noErr);
        {
            std::unique_lock<std::mutex> lk(capture.lock);
            EXPECT_TRUE(capture.changed.wait_for(lk, std::chrono::seconds(60), [&] { return capture.done; }));
        }
        DisposeSpeechChannel(chan);
        DisposeSpeechDoneUPP(done);
        std::lock_guard<std::mutex> hold(capture.lock);
        return capture.samples;
    }

    std::string folder;
    Capture capture;
};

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

// Runs this program's ChildProcess test with `job` ("play N PATH" or "render N PATH").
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

// The two sides of TheWavHoldsExactlyWhatAChannelPlays, each in a process of its own.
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

// The process's file size limit stands in for a full disk (a write past it fails with
// EFBIG while SIGXFSZ is ignored); it needs no mount, so it works for any user.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_signal);
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_old;
    sighandler_t m_signal;
    bool m_set = false;
};

off_t SizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(SpeechServiceExport, ADiskFullAnywhereInTheFileLeavesNoFileAndKeepsTheOld)
{
    // Where the disk fills, as a share of the whole file: at once (the header), in the
    // middle, and near the end, where the encoders write what they still hold (the
    // compressed sizes differ by up to 2% from one rendering to the next).
    const double shares[] = {0.0, 0.5, 0.95};
    const std::string text = SampleText();
    for (int format = 0; format < kSpeechFileFormatCount; ++format) {
        const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(format);
        SCOPED_TRACE(info->name);
        const std::string whole = folder + "/whole." + info->extension;
        ASSERT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), whole.c_str(), format),
                  noErr);
        const off_t size = SizeOf(whole);
        unlink(whole.c_str());
        const std::string path = folder + "/old." + info->extension;
        const std::string old = PlaceOld(path);
        for (double share : shares) {
            SCOPED_TRACE(share);
            OSErr err;
            {
                FileSizeLimit limit(static_cast<rlim_t>(share * static_cast<double>(size)));
                ASSERT_TRUE(limit.IsSet());
                err = SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), path.c_str(), format);
            }
            EXPECT_EQ(err, dskFulErr);
            EXPECT_EQ(Contents(path), old);
            EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old." + std::string(info->extension)});
        }
        unlink(path.c_str());
    }
}

TEST_F(SpeechServiceExport, AFolderRemovedOrRenamedWhileTheFileIsWrittenLeavesNothingAnywhere)
{
    const struct {
        const char* what;
        void (*fault)(const std::string& folder, const std::string& moved);
    } cases[] = {
        {"removed with what is in it",
         [](const std::string& f, const std::string&) {
             for (const std::string& name : FilesIn(f))
                 unlink((f + "/" + name).c_str());
             rmdir(f.c_str());
         }},
        {"renamed", [](const std::string& f, const std::string& moved) { rename(f.c_str(), moved.c_str()); }},
    };
    const std::string text = SampleText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mkdir(folder.c_str(), 0700);
        const std::string path = folder + "/speech.flac";
        bool done = false;
        EXPECT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), path.c_str(),
                                         kSpeechFileFlac,
                                         [&](uint64_t, uint64_t) {
                                             if (!done)
                                                 c.fault(folder, Moved());
                                             done = true;
                                             return true;
                                         }),
                  wrPermErr);
        EXPECT_TRUE(FilesIn(folder).empty()) << "nothing at the path asked for";
        EXPECT_TRUE(FilesIn(Moved()).empty()) << "nor where the folder went";
        rmdir(Moved().c_str());
    }
}

// A WAV that grows past what a plain WAV header describes (4 GiB) is RF64 with every
// frame in it; one that stays within it is a plain WAV. (The limit is made small here:
// a day of speech would take too long.)
TEST_F(SpeechServiceExport, AWavPastThePlainHeadersLimitIsRF64)
{
    EXPECT_EQ(SpeechSoundFileSink::kPlainWavLimit, 0xFFFFFFFFu);
    const uint64_t limit = 72 + 2 * 50000; // the RIFF size of 50000 frames
    const struct {
        sf_count_t frames;
        int type;
    } cases[] = {{50000, SF_FORMAT_WAV}, {50001, SF_FORMAT_RF64}, {300007, SF_FORMAT_RF64}, {0, SF_FORMAT_WAV}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::string path = folder + "/speech.wav";
        SpeechSoundFileSink sink(path, kSpeechFileWav, limit);
        ASSERT_EQ(sink.Create(), noErr);
        ASSERT_TRUE(sink.Begin(22050));
        std::vector<int16_t> samples(static_cast<size_t>(c.frames));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(i * 7);
        ASSERT_TRUE(sink.Write(samples.data(), samples.size()));
        ASSERT_EQ(sink.Commit(), noErr);
        SF_INFO info = {};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.type);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.samplerate, 22050);
        EXPECT_EQ(info.frames, c.frames);
        std::vector<int16_t> back(samples.size() + 1);
        EXPECT_EQ(sf_read_short(f, back.data(), static_cast<sf_count_t>(back.size())), c.frames);
        back.pop_back();
        EXPECT_TRUE(back == samples) << "every sample reads back";
        sf_close(f);
    }
}

// The temporary file of an export killed before it could remove it goes with the next
// export into its folder; what belongs to an export under way (its process runs, or its
// file is locked) stays, and so does anything else.
TEST_F(SpeechServiceExport, TheNextExportRemovesTheTemporaryFilesOfGoneProcesses)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = ".narrix-export-" + std::to_string(gone) + "-0-123";
    const std::string staleLocked = ".narrix-export-" + std::to_string(gone) + "-1-123";
    const std::string running = ".narrix-export-" + std::to_string(getppid()) + "-0-123";
    for (const std::string& name : {stale, staleLocked, running, std::string(".narrix-export-notes"),
                                    std::string("speech.wav")})
        std::ofstream(folder + "/" + name) << "partial";
    const int locked = open((folder + "/" + staleLocked).c_str(), O_RDONLY);
    ASSERT_EQ(flock(locked, LOCK_EX), 0);
    const std::string text = "Hello.";
    ASSERT_EQ(SpeechRenderTextToFile(SpeechRenderSettings(), text.data(), text.size(), (folder + "/new.wav").c_str(),
                                     kSpeechFileWav),
              noErr);
    close(locked);
    std::vector<std::string> left = FilesIn(folder);
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {staleLocked, running, ".narrix-export-notes", "new.wav", "speech.wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// A sink that only counts, and notes when it got its last samples.
class CountingSink : public SpeechRenderSink {
public:
    bool Begin(int) override { return true; }
    bool Write(const int16_t*, size_t count) override
    {
        samples += count;
        return true;
    }
    size_t samples = 0;
};

TEST_F(SpeechServiceExport, AChannelSpeaksWhileALongTextRenders)
{
    std::string text;
    while (text.size() < 60000)
        text += SampleText();
    CountingSink sink;
    std::atomic<bool> started{false};
    Clock::time_point renderEnd;
    std::thread render([&] {
        SpeechRenderText(SpeechRenderSettings(), text.data(), text.size(), sink, [&](uint64_t, uint64_t) {
            started.store(true);
            return true;
        });
        renderEnd = Clock::now();
    });
    while (!started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SpeechChannel chan = nullptr;
    ASSERT_EQ(NewSpeechChannel(nullptr, &chan), noErr);
    ASSERT_EQ(SpeakText(chan, "Hello there.", 12), noErr);
    render.join();
    {
        std::lock_guard<std::mutex> hold(capture.lock);
        EXPECT_LT(capture.firstWrite, renderEnd) << "the channel waited for the whole rendering";
    }
    DisposeSpeechChannel(chan);
    EXPECT_GT(sink.samples, 22050u * 300) << "the whole long text was rendered";
}

TEST(SpeechResampler, KeepsATonesPitchLoudnessAndLength)
{
    const int in = 22050, out = 48000;
    const double freq = 1000, amplitude = 12000;
    std::vector<int16_t> tone(in); // one second
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * freq * i / in)));
    SpeechResampler resampler(in, out);
    std::vector<int16_t> result;
    // In uneven pieces, as segments come.
    for (size_t at = 0, piece = 1; at < tone.size(); at += piece, piece = piece * 3 % 4001 + 1)
        resampler.Process(&tone[at], std::min(piece, tone.size() - at), result);
    resampler.Flush(result);
    EXPECT_EQ(result.size(), 48000u);
    double error = 0, power = 0;
    for (size_t n = 1000; n < result.size() - 1000; ++n) {
        const double expected = amplitude * std::sin(2 * M_PI * freq * n / out);
        error += (result[n] - expected) * (result[n] - expected);
        power += expected * expected;
    }
    EXPECT_LT(std::sqrt(error / power), 0.01) << "the same tone at the new rate";
}

} // namespace
