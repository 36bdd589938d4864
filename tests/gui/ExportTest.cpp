// The Export command in the window: the export dialog with its format chooser, the
// file dialog with the format's wildcard and extension, the sound file it writes (read
// back with libsndfile), and the ways it ends without a file — Cancel or the close box
// in the export dialog, Cancel in the progress dialog, a full disk.
#include <sndfile.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"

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

// The save dialog: its message and wildcard, answered with `path` (see ExpectFile).
class ExpectSaveDialog : public wxExpectModalBase<wxFileDialog, ExpectSaveDialog> {
public:
    ExpectSaveDialog(const wxString& path, const wxString& wildcard) : m_path(path), m_wildcard(wildcard) { }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), "Save as Narrix file");
        EXPECT_EQ(dlg->GetWildcard(), m_wildcard);
        dlg->SetPath(m_path);
        wxStopWatch sw;
        while (dlg->GetPath() != m_path && sw.Time() < 3000) {
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        return wxID_OK;
    }

private:
    wxString m_path, m_wildcard;
};

struct SoundFile {
    int rate = 0;
    sf_count_t frames = 0;
};

SoundFile ReadSound(const wxString& path)
{
    SF_INFO info = {};
    SoundFile f;
    if (SNDFILE* file = sf_open(path.utf8_string().c_str(), SFM_READ, &info)) {
        f.rate = info.samplerate;
        f.frames = info.frames;
        sf_close(file);
    }
    return f;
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
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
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

// Presses Cancel in the progress dialog once it shows that some text is done.
class ProgressCanceller : public wxTimer {
public:
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            wxGenericProgressDialog* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || progress->GetValue() <= 0)
                continue;
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            cancel.SetEventObject(progress);
            progress->GetEventHandler()->ProcessEvent(cancel);
            pressed = true;
            Stop();
            return;
        }
    }
    bool pressed = false;
};

TEST_F(ExportTest, CancelInTheProgressDialogLeavesNoFile)
{
    editor->SetValue(LongText(100000));
    ProgressCanceller canceller;
    canceller.Start(20);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileOggVorbis),
                  ExpectSaveDialog(folder + "/long.ogg", Wildcard(kSpeechFileOggVorbis)));
    canceller.Stop();
    EXPECT_TRUE(canceller.pressed) << "the progress dialog was shown with some of the text done";
    EXPECT_EQ(FilesIn(), 0u) << "neither the file nor its temporary file";
}

TEST_F(ExportTest, AFullDiskShowsTheWriteErrorAndLeavesNoFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(mount("tmpfs", folder.fn_str(), "tmpfs", 0, "size=128k"), 0);
    mounted = true;
    editor->SetValue(LongText(2000)); // about two minutes of speech, 5 MB of WAV
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileWav),
                  ExpectSaveDialog(folder + "/full.wav", Wildcard(kSpeechFileWav)),
                  ExpectMessage("A file write error occurred when trying to save the file.", wxID_OK, wxICON_ERROR));
    EXPECT_EQ(FilesIn(), 0u);
}

} // namespace
