// The Export command in the window: the export dialog with its format chooser, the
// file dialog with the format's wildcard and extension, the sound file it writes (read
// back with libsndfile), two exports one after the other, and the ways it ends without
// a file — Cancel or the close box in the export dialog, Cancel in the progress dialog
// at any moment, a full disk, a file size limit, the folder removed or renamed while
// the text renders. After each the window is ready for the next command.
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/dcclient.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"
#include "speech/service/SpeechWorkerPool.h"
#include "tests/support/Sanitizers.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

// The export dialog: checks its page and chooser, picks `format` and answers.
class ExpectExportDialog : public wxExpectModalBase<NarrixExportDlg, ExpectExportDialog> {
public:
    ExpectExportDialog(int format, int answer = wxID_OK, int preselected = -1)
        : m_format(format), m_answer(answer), m_preselected(preselected)
    {
    }

protected:
    int OnInvoked(NarrixExportDlg* dlg) const override
    {
        EXPECT_EQ(dlg->GetTitle(), "Narrix Export to Audio");
        EXPECT_NE(dlg->FindWindow(ID_EXPORT_NEXT), nullptr);
        EXPECT_NE(dlg->FindWindow(ID_EXPORT_CANCEL), nullptr);
        wxComboBox* combo = dlg->Getm_combo();
        EXPECT_NE(combo, nullptr);
        if (!combo)
            return wxID_CANCEL;
        EXPECT_EQ(combo->GetCount(), static_cast<unsigned>(kSpeechFileFormatCount));
        EXPECT_EQ(combo->GetString(0), "WAV audio (*.wav)");
        EXPECT_EQ(combo->GetString(kSpeechFileMp3), "MP3 audio (*.mp3)");
        if (m_preselected >= 0) {
            EXPECT_EQ(combo->GetSelection(), m_preselected);
        }
        combo->SetSelection(m_format);
        return m_answer;
    }

private:
    int m_format, m_answer, m_preselected;
};

// The save dialog: its message, wildcard and (when given) the file it proposes,
// answered with `path` (see ExpectFile).
class ExpectSaveDialog : public wxExpectModalBase<wxFileDialog, ExpectSaveDialog> {
public:
    ExpectSaveDialog(const wxString& path, const wxString& wildcard, const wxString& proposed = wxString())
        : m_path(path), m_wildcard(wildcard), m_proposed(proposed)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), "Export speech to a sound file");
        EXPECT_EQ(dlg->GetWildcard(), m_wildcard);
        if (!m_proposed.empty()) {
            EXPECT_EQ(dlg->GetDirectory() + "/" + dlg->GetFilename(), m_proposed);
        }
        dlg->SetPath(m_path);
        wxStopWatch sw;
        while (dlg->GetPath() != m_path && sw.Time() < 3000) {
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        return wxID_OK;
    }

private:
    wxString m_path, m_wildcard, m_proposed;
};

struct SoundFile {
    int rate = 0;
    sf_count_t frames = 0;
    int type = 0; // SF_FORMAT_WAV, SF_FORMAT_FLAC, ...
};

SoundFile ReadSound(const wxString& path)
{
    SF_INFO info = {};
    SoundFile f;
    if (SNDFILE* file = sf_open(path.utf8_string().c_str(), SFM_READ, &info)) {
        f.rate = info.samplerate;
        f.frames = info.frames;
        f.type = info.format & SF_FORMAT_TYPEMASK;
        sf_close(file);
    }
    return f;
}

// libsndfile's container type of each export format.
int TypeOf(int format)
{
    switch (format) {
    case kSpeechFileWav: return SF_FORMAT_WAV;
    case kSpeechFileFlac: return SF_FORMAT_FLAC;
    case kSpeechFileMp3: return SF_FORMAT_MPEG;
    default: return SF_FORMAT_OGG;
    }
}

// The first line of a file, to see whether an old file was kept.
std::string FirstLine(const wxString& path)
{
    std::ifstream in(path.fn_str());
    std::string line;
    std::getline(in, line);
    return line;
}

wxString LongText(size_t chars)
{
    wxString text;
    while (text.length() < chars)
        text += "The rivers run down from the hills to the sea, and nobody stops them. ";
    return text;
}

class ExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        char tmpl[] = "/tmp/narrix-export-XXXXXX";
        folder = mkdtemp(tmpl);
        // Whatever an earlier test left queued (a Clear All) acts before the text is set.
        PumpUntil([] { return !wxTheApp->HasPendingEvents(); }, 10000);
        editor->SetValue("Hello from the export test. It has two sentences.");
    }
    void TearDown() override
    {
        if (mounted)
            umount2(folder.fn_str(), MNT_DETACH);
        editor->SetValue("");
        frame->Setm_exportformat(-1);
        frame->SyncFrameWithVoice(); // the status bar may name the file exported
        for (const wxString& f : {folder, Moved()})
            if (wxDirExists(f))
                wxFileName::Rmdir(f, wxPATH_RMDIR_RECURSIVE);
    }
    // Where a test moves the folder to.
    wxString Moved() const { return folder + ".moved"; }
    // The Export command with the dialogs answered: `format`, the file `name` in the
    // folder; `more` are the boxes that are to follow.
    template <typename... More> void Export(int format, const wxString& name, const More&... more)
    {
        // What wxTEST_DIALOG does, for a varying number of boxes.
        GTestModalHook hook(__FILE__, __LINE__, "Export");
        const ExpectExportDialog exportDialog(format);
        const ExpectSaveDialog saveDialog(folder + "/" + name, Wildcard(format));
        hook.AddExpectation(exportDialog);
        hook.AddExpectation(saveDialog);
        (hook.AddExpectation(more), ...);
        frame->ProcessCommand(ID_EXPORT);
        hook.CheckUnmetExpectations();
    }
    // After an export, whatever became of it: no dialog of it is left, the window is
    // enabled and ready with its tools, the status bar names the file written (`written`)
    // or shows the idle state, and the editor holds `text` and takes input.
    void ExpectReadyWindow(const wxString& text, const wxString& written = wxString())
    {
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<wxGenericProgressDialog*>(w), nullptr) << "the progress dialog is gone";
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_EQ(StatusText(), written.empty() ? wxString("Ready") : "Exported to " + written);
        for (int tool : {ID_NEW_DOCUMENT, ID_OPEN_DOCUMENT, ID_SAVE_DOCUMENT, ID_SPEAK, ID_EXPORT})
            EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(tool)) << tool;
        EXPECT_TRUE(frame->Getm_voicecombo()->IsEnabled());
        EXPECT_EQ(editor->GetValue(), text);
        EXPECT_TRUE(editor->IsEditable());
    }
    size_t FilesIn() const
    {
        wxArrayString files;
        return wxDir::GetAllFiles(folder, &files, "", wxDIR_FILES | wxDIR_HIDDEN);
    }
    static wxString Wildcard(int format)
    {
        const SpeechSoundFileFormatInfo* f = SpeechGetSoundFileFormat(format);
        return wxString::Format("%s (*.%s)|*.%s", f->description, f->extension, f->extension);
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
    bool mounted = false;
};

TEST_F(ExportTest, WritesTheChosenFormatAddingItsExtension)
{
    const struct {
        int format;
        const char* typed;
        const char* written;
        int rate;
    } cases[] = {
        {kSpeechFileWav, "speech", "speech.wav", 22050},
        {kSpeechFileMp3, "talk.mp3", "talk.mp3", 22050},
        {kSpeechFileOpus, "voice", "voice.opus", 48000},
    };
    int previous = kSpeechFileWav; // nothing chosen yet: WAV
    size_t written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(c.format, wxID_OK, previous),
                      ExpectSaveDialog(folder + "/" + c.typed, Wildcard(c.format)));
        const SoundFile f = ReadSound(folder + "/" + c.written);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_GT(f.frames, f.rate) << "more than a second of speech";
        EXPECT_EQ(FilesIn(), ++written) << "the file and nothing else";
        EXPECT_EQ(frame->Getm_exportformat(), c.format);
        previous = c.format; // offered again next time
    }
}

// The file dialog proposes the document's name with the format's extension, in the
// document's folder (an untitled document's in the documents folder); the status bar
// names the file once it is written.
TEST_F(ExportTest, TheFileDialogProposesTheDocumentsNameAndFolder)
{
    const struct {
        wxString document;
        int format;
        wxString proposed;
    } cases[] = {
        {folder + "/notes.t2s", kSpeechFileMp3, folder + "/notes.mp3"},
        {folder + "/a.b/report.final.t2s", kSpeechFileWav, folder + "/a.b/report.final.wav"},
        // An untitled document's goes where the last export went (the cases above).
        {"", kSpeechFileFlac, folder + "/Untitled.flac"},
    };
    ASSERT_TRUE(wxFileName::Mkdir(folder + "/a.b"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed.utf8_string());
        frame->Setm_filename(c.document);
        const wxString chosen = folder + "/chosen." + SpeechGetSoundFileFormat(c.format)->extension;
        wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(c.format),
                      ExpectSaveDialog(chosen, Wildcard(c.format), c.proposed));
        EXPECT_GT(ReadSound(chosen).frames, 0);
        EXPECT_EQ(StatusText(), "Exported to " + chosen);
        wxRemoveFile(chosen);
    }
    frame->Setm_filename("");
}

// The export dialog is wide enough for its own title in the window manager's title bar.
TEST_F(ExportTest, TheExportDialogIsWideEnoughForItsTitle)
{
    NarrixExportDlg dialog(frame, ID_EXPORT_DIALOG, "Narrix Export to Audio", wxDefaultPosition, wxDefaultSize,
                           wxDEFAULT_DIALOG_STYLE);
    wxFont bold = dialog.GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    wxClientDC dc(&dialog);
    dc.SetFont(bold);
    // The title in a bold font, and the title bar's close, maximise and minimise buttons.
    EXPECT_GE(dialog.GetSize().x, dc.GetTextExtent(dialog.GetTitle()).x + 3 * 24);
}

TEST_F(ExportTest, CancelInTheExportDialogEndsTheCommand)
{
    // Cancel and the close box both end the dialog with wxID_CANCEL: no file dialog follows.
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileMp3, wxID_CANCEL));
    EXPECT_EQ(FilesIn(), 0u);
    EXPECT_EQ(frame->Getm_exportformat(), -1) << "the choice of a cancelled dialog is not kept";
}

TEST_F(ExportTest, AFileNamedByTheAddedExtensionIsAskedAboutBeforeItIsReplaced)
{
    const wxString path = folder + "/speech.wav";
    std::ofstream(path.fn_str()) << "old";
    const wxString question = "A file named \"speech.wav\" already exists. Do you want to replace it?";
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileWav),
                  ExpectSaveDialog(folder + "/speech", Wildcard(kSpeechFileWav)),
                  ExpectMessage(question, wxID_NO, wxICON_QUESTION));
    EXPECT_EQ(ReadSound(path).frames, 0) << "kept as it was";
    EXPECT_EQ(FilesIn(), 1u);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileWav),
                  ExpectSaveDialog(folder + "/speech", Wildcard(kSpeechFileWav)),
                  ExpectMessage(question, wxID_YES, wxICON_QUESTION));
    EXPECT_GT(ReadSound(path).frames, 22050);
}

// Does `action` once while the export runs: as soon as the progress dialog shows that
// some text is done, or (`afterMs` >= 0) that many milliseconds after the dialog was
// first seen, whatever it shows.
class WhileExporting : public wxTimer {
public:
    explicit WhileExporting(std::function<void(wxGenericProgressDialog*)> action, long afterMs = -1)
        : m_action(std::move(action)), m_afterMs(afterMs)
    {
        Start(2);
    }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            wxGenericProgressDialog* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress)
                continue;
            if (!m_seen) {
                m_seen = true;
                m_since.Start();
            }
            if (m_afterMs < 0 ? progress->GetValue() <= 0 : m_since.Time() < m_afterMs)
                return;
            Stop();
            m_action(progress);
            done = true;
            return;
        }
    }
    bool done = false;

private:
    std::function<void(wxGenericProgressDialog*)> m_action;
    long m_afterMs;
    bool m_seen = false;
    wxStopWatch m_since;
};

// Presses the progress dialog's Cancel button.
void PressCancel(wxGenericProgressDialog* progress)
{
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(progress);
    progress->GetEventHandler()->ProcessEvent(cancel);
}

TEST_F(ExportTest, CancelInTheProgressDialogLeavesNoFile)
{
    editor->SetValue(LongText(100000));
    WhileExporting canceller(&PressCancel);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileOggVorbis),
                  ExpectSaveDialog(folder + "/long.ogg", Wildcard(kSpeechFileOggVorbis)));
    canceller.Stop();
    EXPECT_TRUE(canceller.done) << "the progress dialog was shown with some of the text done";
    EXPECT_EQ(FilesIn(), 0u) << "neither the file nor its temporary file";
    ExpectReadyWindow(LongText(100000));
}

TEST_F(ExportTest, ACancelAtAnyMomentLeavesTheOldFileOrTheWholeNewOne)
{
    // One whole export first: its length, and how long an export of the text takes.
    const wxString text = LongText(3000);
    editor->SetValue(text);
    wxStopWatch sw;
    Export(kSpeechFileWav, "whole.wav");
    const long took = sw.Time();
    const sf_count_t frames = ReadSound(folder + "/whole.wav").frames;
    ASSERT_GT(frames, 22050 * 60);

    // Cancel pressed that long after the progress dialog shows: at once, near and past
    // the end, and at moments drawn from a fixed seed; in WAV and in FLAC, over an old file.
    std::vector<long> moments = {0, took * 9 / 10, took, took * 11 / 10};
    std::mt19937 random(16);
    std::uniform_int_distribution<long> anywhere(0, took * 11 / 10);
    for (int i = 0; i < 10; ++i)
        moments.push_back(anywhere(random));
    int stopped = 0;
    for (size_t i = 0; i < moments.size(); ++i) {
        const int format = i % 2 ? kSpeechFileFlac : kSpeechFileWav;
        const wxString name = wxString("speech.") + SpeechGetSoundFileFormat(format)->extension;
        SCOPED_TRACE(wxString::Format("%s, cancel after %ld ms", name, moments[i]).utf8_string());
        std::ofstream((folder + "/" + name).fn_str()) << "the old file";
        WhileExporting canceller(&PressCancel, moments[i]);
        Export(format, name);
        canceller.Stop();
        if (FirstLine(folder + "/" + name) == "the old file") {
            ++stopped;
        } else {
            const SoundFile f = ReadSound(folder + "/" + name);
            EXPECT_EQ(f.type, TypeOf(format));
            EXPECT_NEAR(f.frames, frames, frames / 50) << "the whole text, or the old file";
        }
        EXPECT_EQ(FilesIn(), 1u + (i > 0) + 1u) << "no temporary file";
        const bool whole = FirstLine(folder + "/" + name) != "the old file";
        ExpectReadyWindow(text, whole ? folder + "/" + name : wxString());
    }
    std::printf("%zu cancels over about %ld ms of exporting: %d stopped the export\n", moments.size(), took, stopped);
}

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
