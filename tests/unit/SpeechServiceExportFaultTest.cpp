// Rendering into sound files, continued (see SpeechServiceExportTest.cpp): a disk that
// fills up anywhere in the file (also while a long text renders in pieces) and a folder removed or renamed while the file is
// written leave no file, a long WAV becomes RF64, the next export removes a temporary
// file left behind, a channel speaks while a long text renders, and the resampler that
// Opus needs.
#include "SpeechServiceExportFixture.h"

namespace {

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

TEST_F(SpeechServiceExport, ADiskFullWhilePiecesRenderSideBySideLeavesNoFileAndKeepsTheOld)
{
    // A long text in pieces: the disk fills while a piece's scratch file is written (a
    // tenth of the file: each piece's audio is more), or the file itself.
    const std::string text = SampleText();
    SpeechRenderSettings settings;
    settings.freshEngine = true;
    SpeechFileRenderExtras extras;
    extras.jobs = 2;
    extras.pieceBytes = kSmallPiece;
    const std::string whole = folder + "/whole.wav";
    ASSERT_EQ(SpeechRenderTextToFile(settings, text.data(), text.size(), whole.c_str(), kSpeechFileWav,
                                     SpeechRenderProgress(), extras),
              noErr);
    const off_t size = SizeOf(whole);
    unlink(whole.c_str());
    const std::string path = folder + "/old.wav";
    const std::string old = PlaceOld(path);
    for (double share : {0.1, 0.6}) {
        SCOPED_TRACE(share);
        OSErr err;
        {
            FileSizeLimit limit(static_cast<rlim_t>(share * static_cast<double>(size)));
            ASSERT_TRUE(limit.IsSet());
            err = SpeechRenderTextToFile(settings, text.data(), text.size(), path.c_str(), kSpeechFileWav,
                                         SpeechRenderProgress(), extras);
        }
        EXPECT_EQ(err, dskFulErr);
        EXPECT_EQ(Contents(path), old);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old.wav"});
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
