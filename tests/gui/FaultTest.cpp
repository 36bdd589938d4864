// Faults from outside while the window works: the sound server dying in the middle of
// speech, the speech engines' worker process killed or stopped while it speaks, and a
// document folder that fills up, becomes read-only or meets a file-size limit, or takes
// no new file and fills up while the document is rewritten in place. Nothing may crash
// or hang, the old document or the whole new text must survive somewhere the message
// names, and the messages are the program's own.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include "GuiTest.h"
#include "document/NarrixDocument.h"
#include "editor/NarrixRichEdit.h"
#include "speech/service/SpeechWorkerPool.h"
#include "tests/support/MonitorRecording.h"
#include "tests/support/Sanitizers.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

wxString TempFolder()
{
    char tmpl[] = "/tmp/narrix-fault-XXXXXX";
    return wxString(mkdtemp(tmpl));
}

// The text a document file holds, read back through the document code.
wxString TextOf(const wxString& path)
{
    short engine;
    wxString name;
    int pitch, speed, volume;
    bool highlight, isxml;
    wxString text;
    DocumentCodec::TextSink sink{[&](const wxString& t) { text = t; }, [&](const wxString& t) { text += t; }};
    if (!NarrixDocument().GetDocumentValues(&engine, &name, &pitch, &speed, &volume, sink, &highlight, &isxml, path))
        return "<unreadable>";
    return text;
}

// While it lives, this thread checks file permissions as the files' owner does, even as
// root: the folder's and files' modes count (a folder of mode 0555 takes no new file).
class AsTheFilesOwner {
public:
    AsTheFilesOwner()
    {
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_ok = m_ok && syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~AsTheFilesOwner()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool Ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

// A message box whose text is kept in `message`.
class KeepMessage : public wxExpectModalBase<wxMessageDialog, KeepMessage> {
public:
    explicit KeepMessage(wxString* message) : m_message(message) { }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        *m_message = dlg->GetMessage();
        return wxID_OK;
    }

private:
    wxString* m_message;
};

size_t FilesIn(const wxString& folder)
{
    wxArrayString files;
    return wxDir::GetAllFiles(folder, &files, "", wxDIR_FILES | wxDIR_HIDDEN);
}

class FaultTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        folder = TempFolder();
    }
    void TearDown() override
    {
        frame->ProcessCommand(ID_STOP_SPEAK);
        if (mounted)
            umount2(folder.fn_str(), MNT_DETACH);
        editor->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    // A small file system of its own for the folder. Mounting needs root, or root of
    // a user and mount namespace (tests/gui/unshared.sh runs these tests in one);
    // without either the test is skipped.
    void MountSmallDisk(const char* size)
    {
        if (mount("tmpfs", folder.fn_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0) {
            mounted = true;
            return;
        }
        if (errno == EPERM)
            GTEST_SKIP() << "mounting a small tmpfs needs root or a user and mount namespace (unshare -rm); "
                            "tests/gui/unshared.sh runs this test in one where that is allowed";
        FAIL() << "mounting a small tmpfs failed: " << std::strerror(errno);
    }
    // Whether the test is to go on after MountSmallDisk.
    bool Mounted() const { return mounted; }
    // Saves the editor's text to `name` in the folder with the Save command.
    void SaveAs(const wxString& name)
    {
        frame->Setm_filename(folder + "/" + name);
        frame->ProcessCommand(ID_SAVE_DOCUMENT);
    }
    void ExpectFailedSaveKeeps(const wxString& name, const wxString& oldText)
    {
        editor->SetValue(wxString('x', 2 * 1024 * 1024));
        wxTEST_DIALOG(SaveAs(name), ExpectMessage(kSaveFailedTextInWindow));
        EXPECT_TRUE(frame->Getm_filename().empty());
        EXPECT_EQ(TextOf(folder + "/" + name), oldText) << "the old document survives";
        EXPECT_EQ(FilesIn(folder), 1u) << "no half-written file is left";
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
    bool mounted = false;
};

TEST_F(FaultTest, AFullDiskKeepsTheOldDocument)
{
    MountSmallDisk("512k");
    if (!Mounted())
        return; // skipped or failed, as reported
    editor->SetValue("The document as it was.");
    SaveAs("doc.t2s");
    ASSERT_EQ(TextOf(folder + "/doc.t2s"), "The document as it was.");
    ExpectFailedSaveKeeps("doc.t2s", "The document as it was.");
}

TEST_F(FaultTest, AFolderThatBecomesReadOnlyKeepsTheOldDocument)
{
    MountSmallDisk("4m");
    if (!Mounted())
        return; // skipped or failed, as reported
    editor->SetValue("Saved before the folder locked.");
    SaveAs("doc.t2s");
    ASSERT_EQ(mount("tmpfs", folder.fn_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ExpectFailedSaveKeeps("doc.t2s", "Saved before the folder locked.");
}

// A folder that takes no new file (shared, read-only for us) holding a document we may
// write: it can only be rewritten in place, and the disk fills while it is. The whole
// text went to the rescue folder first, and the message says where it is.
TEST_F(FaultTest, ALockedFolderThatFillsUpKeepsTheWholeTextElsewhereAndSaysWhere)
{
    MountSmallDisk("512k");
    if (!Mounted())
        return; // skipped or failed, as reported
    editor->SetValue("The document as it was.");
    SaveAs("doc.t2s");
    ASSERT_EQ(chmod(folder.fn_str(), 0555), 0);
    const wxString text = wxString('y', 1024 * 1024) + "the end";
    editor->SetValue(text);
    wxString message;
    {
        AsTheFilesOwner owner;
        ASSERT_TRUE(owner.Ok());
        wxTEST_DIALOG(SaveAs("doc.t2s"), KeepMessage(&message));
    }
    chmod(folder.fn_str(), 0700);
    const wxString lead = "A file write error occurred when trying to save the file.\n\nThe file could only be "
                          "rewritten where it is, and it is incomplete. Your whole text was saved first to:\n";
    ASSERT_TRUE(message.StartsWith(lead)) << message.utf8_string();
    const wxString kept = message.Mid(lead.length());
    EXPECT_TRUE(kept.StartsWith(wxString::FromUTF8(DocumentCodec::RescueFolder()) + "/doc ")) << kept.utf8_string();
    EXPECT_EQ(TextOf(kept), text) << "the whole text, as a document";
    EXPECT_TRUE(frame->Getm_filename().empty());
    wxRemoveFile(kept);
}

TEST_F(FaultTest, AFileSizeLimitKeepsTheOldDocument)
{
    editor->SetValue("Small enough.");
    SaveAs("doc.t2s");
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectFailedSaveKeeps("doc.t2s", "Small enough.");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
}

// The speech engines' worker killed (SIGSEGV, SIGKILL) or stopped (SIGSTOP) while the
// window speaks: within a second of the fault being seen the speech ends as Stop ends it
// ("Ready"), the status bar says the voice stopped unexpectedly, the text is untouched,
// and the next Speak is heard at the sound server.
TEST_F(FaultTest, AVoiceThatDiesOrHangsEndsTheSpeechAndTheNextSpeakIsHeard)
{
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        int signal;
        // How soon the service sees it: at once when the worker ends; a worker stopped
        // between two calls misses a ping, one stopped in a call sends nothing for kStallPatience.
        milliseconds seen;
    } faults[] = {
        {"SIGSEGV", SIGSEGV, milliseconds(0)},
        {"SIGKILL", SIGKILL, milliseconds(0)},
        {"SIGSTOP", SIGSTOP, SpeechWorker::kStallPatience},
    };
    const wxString text = "The voice is spoken by a process of its own. When that process dies or hangs, the "
                          "window must not lose this text, and the next Speak must be heard again. And some "
                          "more words follow here, so that the speech is still going when the fault comes.";
    const wxString note = "The voice stopped unexpectedly.";
    editor->SetValue(text);
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        if (kSanitized && fault.signal == SIGSEGV)
            continue; // the sanitizers' own handler reports a sent SIGSEGV as a fault of ours
        frame->ProcessCommand(ID_SPEAK);
        ASSERT_TRUE(PumpUntil(
            [&] {
                long from = 0, to = 0;
                editor->GetSelection(&from, &to);
                return from != to;
            },
            20000))
            << "no word was shown";
        const std::vector<pid_t> workers = SpeechWorkerPool::Instance().Pids();
        ASSERT_EQ(workers.size(), 1u);
        kill(workers[0], fault.signal);
        wxStopWatch sw;
        const bool ready = PumpUntil([&] { return Voice().Getm_VoiceStatus() == IDLE && StatusText() == "Ready"; },
                                     (fault.seen + milliseconds(5000)).count());
        const long took = sw.Time();
        PumpUntil([&] { return frame->GetStatusBar()->GetStatusText(1) == note; }, 1000);
        ASSERT_TRUE(ready) << "the speech did not end";
        EXPECT_LE(took, (fault.seen + milliseconds(1000)).count());
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), note);
        EXPECT_EQ(editor->GetValue(), text);
        EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ID_SPEAK));

        // The next Speak, through a fresh worker, is heard.
        double rms;
        {
            MonitorRecording recording((folder + "/next.wav").utf8_string());
            frame->ProcessCommand(ID_SPEAK);
            EXPECT_EQ(StatusText(), "Speaking");
            EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "") << "the note goes when speech starts";
            Pump(1500, 10000);
            rms = recording.Finish();
        }
        EXPECT_GT(rms, 0.002) << "the next Speak was not heard";
        frame->ProcessCommand(ID_STOP_SPEAK);
        EXPECT_EQ(editor->GetValue(), text);
    }
}

// A private sound server, killed while the window speaks through it.
TEST_F(FaultTest, TheSoundServerDyingMidSpeechNeverHangsTheWindow)
{
    const std::string runtime = std::string(folder.utf8_string()) + "/runtime";
    mkdir(runtime.c_str(), 0700);
    const std::string socket = runtime + "/native";
    const pid_t server = fork();
    if (server == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string native = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket;
        execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
               "--load=module-null-sink sink_name=faultsink", native.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(server, 0);
    ASSERT_TRUE(PumpUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 10000))
        << "private pulseaudio did not start";
    const std::string ask = "pactl --server=unix:" + socket + " info >/dev/null 2>&1";
    PumpUntil([&] { return std::system(ask.c_str()) == 0; }, 10000); // it answers
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);

    wxLogBuffer* log = new wxLogBuffer;
    wxLog* previous = wxLog::SetActiveTarget(log);
    editor->SetValue("The sound server goes away while these words are spoken. What happens next must not hang "
                     "the window: the speech either goes on silently to its end or stops with an error.");
    frame->ProcessCommand(ID_SPEAK);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    // The server dies in the middle of speech: once the first word is shown.
    PumpUntil(
        [&] {
            long from = 0, to = 0;
            editor->GetSelection(&from, &to);
            return from != to;
        },
        10000);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);

    // The window keeps answering (this loop is its event loop) until speech is over.
    wxStopWatch sw;
    long longestGap = 0, last = 0;
    const bool over = PumpUntil(
        [&] {
            longestGap = std::max(longestGap, sw.Time() - last);
            last = sw.Time();
            return Voice().Getm_VoiceStatus() == IDLE && StatusText() == "Ready";
        },
        60000);
    EXPECT_TRUE(over) << "speech never ended after the sound server died";
    EXPECT_LT(longestGap, 1000) << "the window stopped answering";
    unsetenv("PULSE_SERVER");
    wxLog::SetActiveTarget(previous);
    const wxString logged = log->GetBuffer();
    delete log;
    if (!logged.empty())
        EXPECT_TRUE(logged.Contains("Unable to start the text-to-speech engine.")) << logged.utf8_string();
    else
        EXPECT_GT(sw.Time(), 2000) << "the rest of the text rushed by instead of going on at the pace of speech";

    // The next Speak works again through the desktop's sound server.
    frame->ProcessCommand(ID_SPEAK);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
}

} // namespace
