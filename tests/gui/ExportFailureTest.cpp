// The Export command in the window, continued (see ExportTest.cpp): a voice that dies or
// hangs, two exports one after the other, and the ways it ends without a file — a full
// disk, a file size limit, the folder removed or renamed while the text renders. After
// each the window is ready for the next command.
#include "ExportTestFixture.h"

namespace {

// The speech engines' worker killed (SIGSEGV, SIGKILL) or stopped (SIGSTOP) while the
// text renders: the export fails with its message, leaves no file, and the window is
// ready with the text as it was.
TEST_F(ExportTest, AVoiceThatDiesOrHangsFailsTheExportAndLeavesNoFile)
{
    const struct {
        const char* name;
        int signal;
    } faults[] = {{"SIGSEGV", SIGSEGV}, {"SIGKILL", SIGKILL}, {"SIGSTOP", SIGSTOP}};
    const wxString text = LongText(20000);
    editor->SetValue(text);
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        if (kSanitized && fault.signal == SIGSEGV)
            continue; // the sanitizers' own handler reports a sent SIGSEGV as a fault of ours
        WhileExporting killer([&](wxGenericProgressDialog*) {
            const std::vector<pid_t> workers = SpeechWorkerPool::Instance().Pids();
            ASSERT_EQ(workers.size(), 1u);
            kill(workers[0], fault.signal);
        });
        Export(kSpeechFileOggVorbis, "speech.ogg", ExpectMessage("The voice stopped unexpectedly. No file was written."));
        killer.Stop();
        EXPECT_TRUE(killer.done);
        EXPECT_EQ(FilesIn(), 0u) << "neither the file nor its temporary file";
        ExpectReadyWindow(text);
    }
}

// Two exports one after the other, each of its own text and format; the first may be
// cancelled halfway. Each file holds its own text only: as long as that text alone.
TEST_F(ExportTest, TwoExportsInARowEachHoldOnlyTheirOwnText)
{
    const wxString shortText = "A short second text.";
    const struct {
        const char* what;
        wxString first;
        int firstFormat;
        bool cancelFirst;
        int secondFormat;
    } cases[] = {
        {"WAV then FLAC", LongText(600), kSpeechFileWav, false, kSpeechFileFlac},
        {"Ogg Vorbis then WAV", LongText(600), kSpeechFileOggVorbis, false, kSpeechFileWav},
        {"MP3 cancelled, then Ogg Vorbis", LongText(20000), kSpeechFileMp3, true, kSpeechFileOggVorbis},
    };
    // How long each text is alone, rendered the way the command renders it.
    auto lengthAlone = [&](const wxString& text) {
        const int wav = kSpeechFileWav;
        const wxString path = folder + "/alone.wav";
        EXPECT_TRUE(NarrixFrame::m_NarrixTTS.Export(text, path, const_cast<int*>(&wav)));
        EXPECT_TRUE(NarrixFrame::m_NarrixTTS.Getm_export()->WaitFor(std::chrono::seconds(60)));
        const sf_count_t frames = ReadSound(path).frames;
        wxRemoveFile(path);
        return frames;
    };
    const sf_count_t shortFrames = lengthAlone(shortText);
    ASSERT_GT(shortFrames, 22050);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString first = wxString("first.") + SpeechGetSoundFileFormat(c.firstFormat)->extension;
        const wxString second = wxString("second.") + SpeechGetSoundFileFormat(c.secondFormat)->extension;
        editor->SetValue(c.first);
        if (c.cancelFirst) {
            WhileExporting canceller(&PressCancel);
            Export(c.firstFormat, first);
            EXPECT_TRUE(canceller.done);
            EXPECT_FALSE(wxFileExists(folder + "/" + first));
        } else {
            const sf_count_t firstFrames = lengthAlone(c.first);
            Export(c.firstFormat, first);
            const SoundFile f = ReadSound(folder + "/" + first);
            EXPECT_EQ(f.type, TypeOf(c.firstFormat));
            EXPECT_NEAR(f.frames, firstFrames, firstFrames / 50 + 2400);
            ASSERT_GT(firstFrames, 5 * shortFrames);
        }
        editor->SetValue(shortText);
        Export(c.secondFormat, second);
        const SoundFile f = ReadSound(folder + "/" + second);
        EXPECT_EQ(f.type, TypeOf(c.secondFormat));
        EXPECT_EQ(f.rate, 22050);
        // Lossy encoders pad the end by up to a couple of thousand frames.
        EXPECT_NEAR(f.frames, shortFrames, shortFrames / 50 + 2400) << "nothing of the first text";
        ExpectReadyWindow(shortText, folder + "/" + second);
        for (const wxString& name : {first, second})
            if (wxFileExists(folder + "/" + name))
                wxRemoveFile(folder + "/" + name);
        EXPECT_EQ(FilesIn(), 0u) << "no temporary file";
    }
}

// An export that cannot be written: the disk is full from the start (a small tmpfs, or
// the process's file size limit, which needs no mount), or the folder goes while the
// text renders. Each shows the message a failed Save shows and leaves no file, neither
// at the path asked for nor where the folder went, and the next export works.
enum class Fault {
    kSmallDisk,
    kFileSizeLimit,
    kFolderRemoved,
    kFolderRenamed
};

struct FaultCase {
    const char* name;
    Fault fault;
    int format;
};

const FaultCase kFaultCases[] = {
    {"SmallDiskWav", Fault::kSmallDisk, kSpeechFileWav},
    {"SmallDiskOpus", Fault::kSmallDisk, kSpeechFileOpus},
    {"FileSizeLimitFlac", Fault::kFileSizeLimit, kSpeechFileFlac},
    {"FileSizeLimitMp3", Fault::kFileSizeLimit, kSpeechFileMp3},
    {"FolderRemovedWav", Fault::kFolderRemoved, kSpeechFileWav},
    {"FolderRenamedFlac", Fault::kFolderRenamed, kSpeechFileFlac},
};

class ExportFaultTest : public ExportTest, public testing::WithParamInterface<FaultCase> { };

TEST_P(ExportFaultTest, ShowsTheWriteErrorLeavesNoFileAndTheWindowReady)
{
    const FaultCase& c = GetParam();
    const wxString text = LongText(6000); // about seven minutes of speech
    editor->SetValue(text);
    const wxString name = wxString("speech.") + SpeechGetSoundFileFormat(c.format)->extension;
    rlimit oldLimit;
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    sighandler_t oldSignal = SIG_DFL;
    std::unique_ptr<WhileExporting> during;
    switch (c.fault) {
    case Fault::kSmallDisk:
        // Root, or root of a user and mount namespace (tests/gui/unshared.sh).
        if (mount("tmpfs", folder.fn_str(), "tmpfs", 0, "size=64k") != 0) {
            if (errno == EPERM)
                GTEST_SKIP() << "mounting a small tmpfs needs root or a user and mount namespace (unshare -rm); "
                                "tests/gui/unshared.sh runs this test in one where that is allowed";
            FAIL() << "mounting a small tmpfs failed: " << std::strerror(errno);
        }
        mounted = true;
        break;
    case Fault::kFileSizeLimit: {
        oldSignal = signal(SIGXFSZ, SIG_IGN);
        rlimit small = oldLimit;
        small.rlim_cur = 256 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        break;
    }
    case Fault::kFolderRemoved:
        during.reset(new WhileExporting(
            [this](wxGenericProgressDialog*) { ASSERT_TRUE(wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE)); }));
        break;
    case Fault::kFolderRenamed:
        during.reset(new WhileExporting(
            [this](wxGenericProgressDialog*) { ASSERT_EQ(rename(folder.fn_str(), Moved().fn_str()), 0); }));
        break;
    }
    Export(c.format, name,
           ExpectMessage("A file write error occurred when trying to save the file.", wxID_OK, wxICON_ERROR));
    if (c.fault == Fault::kFileSizeLimit) {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        signal(SIGXFSZ, oldSignal);
    }
    if (during) {
        during->Stop();
        EXPECT_TRUE(during->done) << "the folder went while the text rendered";
    }
    EXPECT_EQ(FilesIn(), 0u) << "no file, whole, partial or temporary";
    if (wxDirExists(Moved())) {
        wxArrayString left;
        EXPECT_EQ(wxDir::GetAllFiles(Moved(), &left, "", wxDIR_FILES | wxDIR_HIDDEN), 0u) << "where the folder went";
    }
    ExpectReadyWindow(text);

    // The next export, to a folder that can take it, works.
    if (mounted) {
        umount2(folder.fn_str(), MNT_DETACH);
        mounted = false;
    }
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    editor->SetValue("Once more, to a folder with room.");
    Export(kSpeechFileWav, "again.wav");
    EXPECT_GT(ReadSound(folder + "/again.wav").frames, 22050);
}

INSTANTIATE_TEST_SUITE_P(ExportFaults, ExportFaultTest, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
