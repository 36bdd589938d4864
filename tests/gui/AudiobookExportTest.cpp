// Audiobook exports in the window: the export dialog offers "One file per chapter" only
// for a text imported with chapters, and timed text; a split export asks for a folder
// and writes "NN - Chapter title" files with their timed text; Cancel in the progress
// dialog, or the export abandoned as the window ends by a signal, removes every file of
// the export, the finished chapters too.
#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"
#include "tests/fixtures/ImportFixtures.h"

namespace {

// The export dialog: checks the split entries offered, chooses and answers.
class ExpectAudiobookDialog : public wxExpectModalBase<NarrixExportDlg, ExpectAudiobookDialog> {
public:
    ExpectAudiobookDialog(bool chapters, AudiobookSplit split, TimedTextFormat timedText, int answer = wxID_OK)
        : m_chapters(chapters), m_split(split), m_timedText(timedText), m_answer(answer)
    {
    }

protected:
    int OnInvoked(NarrixExportDlg* dlg) const override
    {
        wxChoice* split = dlg->Getm_split();
        wxChoice* timed = dlg->Getm_timedText();
        EXPECT_TRUE(split && timed && dlg->Getm_minutes());
        if (!split || !timed)
            return wxID_CANCEL;
        wxArrayString entries = split->GetStrings();
        wxArrayString expected;
        expected.Add("One file");
        if (m_chapters)
            expected.Add("One file per chapter");
        expected.Add("A file every N minutes");
        EXPECT_EQ(expected, entries);
        EXPECT_EQ(0, split->GetSelection()) << "one file by default";
        EXPECT_EQ(0, timed->GetSelection()) << "no timed text by default";
        EXPECT_EQ(4u, timed->GetCount());
        EXPECT_FALSE(dlg->Getm_minutes()->IsEnabled());
        dlg->SetFormat(kSpeechFileWav);
        dlg->SetSplit(m_split);
        dlg->SetTimedText(m_timedText);
        EXPECT_EQ(m_split, dlg->GetSplit());
        EXPECT_EQ(m_split == AudiobookSplit::Minutes, dlg->Getm_minutes()->IsEnabled());
        return m_answer;
    }

private:
    bool m_chapters;
    AudiobookSplit m_split;
    TimedTextFormat m_timedText;
    int m_answer;
};

// The folder dialog, answered with `path`.
class ExpectFolderDialog : public wxExpectModalBase<wxDirDialog, ExpectFolderDialog> {
public:
    ExpectFolderDialog(const wxString& path, const wxString& proposed) : m_path(path), m_proposed(proposed) { }

protected:
    int OnInvoked(wxDirDialog* dlg) const override
    {
        EXPECT_EQ("Choose the folder for the sound files", dlg->GetMessage());
        EXPECT_EQ(m_proposed, dlg->GetPath());
        // As GTK's chooser sets it when the user accepts a folder (its own SetPath only
        // moves the chooser to a folder that exists).
        dlg->wxDirDialogBase::SetPath(m_path);
        return wxID_OK;
    }

private:
    wxString m_path, m_proposed;
};

// Once `ready` says so, presses Cancel in the progress dialog, or (`abandon`) abandons
// the export as a termination signal does.
class CancelWhen : public wxTimer {
public:
    CancelWhen(std::function<bool()> ready, NarrixFrame* abandon = nullptr)
        : m_ready(std::move(ready)), m_abandon(abandon)
    {
        Start(5);
    }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            wxGenericProgressDialog* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !m_ready())
                continue;
            message = progress->GetMessage();
            Stop();
            if (m_abandon) {
                m_abandon->AbandonExport();
            } else {
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                cancel.SetEventObject(progress);
                progress->GetEventHandler()->ProcessEvent(cancel);
            }
            done = true;
            return;
        }
    }
    bool done = false;
    wxString message;

private:
    std::function<bool()> m_ready;
    NarrixFrame* m_abandon;
};

fixtures::Epub Book(int sentences)
{
    fixtures::Epub book;
    book.title = "Window Book";
    book.author = "Narrix Tests";
    for (int c = 1; c <= 3; ++c) {
        std::string body = "<h1>Part " + std::to_string(c) + ": Home?</h1><p>";
        for (int s = 0; s < sentences; ++s)
            body += "The reader walked across the garden in the evening light. ";
        book.chapters.push_back({"c" + std::to_string(c) + ".xhtml", body + "</p>",
                                 "Part " + std::to_string(c) + ": Home?", "", 1});
    }
    return book;
}

class AudiobookExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        char tmpl[] = "/tmp/narrix-audiobook-gui-XXXXXX";
        folder = mkdtemp(tmpl);
        PumpUntil([] { return !wxTheApp->HasPendingEvents(); }, 10000);
    }
    void TearDown() override
    {
        // A new document (with nothing to save): the imported book's name and chapters
        // go too.
        editor->SetValue("");
        frame->Setm_filename("");
        frame->ProcessCommand(ID_NEW_DOCUMENT);
        frame->SyncFrameWithVoice();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    void Import(int sentences)
    {
        fixtures::WriteFiles(folder.utf8_string(), {{"book.epub", fixtures::EpubBytes(Book(sentences))}});
        frame->OpenOrImport(folder + "/book.epub");
        ASSERT_EQ(3u, frame->Getm_outline().chapters.size());
    }
    wxArrayString Files(const wxString& where) const
    {
        wxArrayString files;
        if (wxDirExists(where))
            wxDir::GetAllFiles(where, &files, "", wxDIR_FILES | wxDIR_HIDDEN);
        for (wxString& f : files)
            f = wxFileName(f).GetFullName();
        files.Sort();
        return files;
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
};

TEST_F(AudiobookExportTest, ABookSplitByChapterGoesToAFolderWithTimedText)
{
    Import(2);
    const wxString out = folder + "/audio";
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT),
                  ExpectAudiobookDialog(true, AudiobookSplit::Chapters, TimedTextFormat::Srt),
                  ExpectFolderDialog(out, folder));
    wxArrayString expected;
    for (const char* name : {"01 - Part 1- Home", "02 - Part 2- Home", "03 - Part 3- Home"})
        for (const char* ext : {".srt", ".wav"})
            expected.Add(wxString(name) + ext);
    EXPECT_EQ(expected, Files(out));
    EXPECT_EQ("Exported to " + out, StatusText());
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(AudiobookExportTest, ChaptersAreOfferedOnlyForATextWithThem)
{
    // A selection of an imported book has no chapters to split by; a file every minute
    // with WebVTT still goes to a folder.
    Import(1);
    editor->SetSelection(0, 20);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT),
                  ExpectAudiobookDialog(false, AudiobookSplit::Minutes, TimedTextFormat::None, wxID_CANCEL));
    editor->SetSelection(0, 0);
    editor->SetValue("A plain text. It has no chapters.");
    const wxString out = folder + "/minutes";
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT),
                  ExpectAudiobookDialog(true, AudiobookSplit::Minutes, TimedTextFormat::WebVtt),
                  ExpectFolderDialog(out, folder));
    wxArrayString expected;
    expected.Add("01 - Window Book.vtt");
    expected.Add("01 - Window Book.wav");
    EXPECT_EQ(expected, Files(out));
}

TEST_F(AudiobookExportTest, CancelRemovesEveryFileOfTheExportFinishedChaptersToo)
{
    Import(60);
    for (bool abandoned : {false, true}) {
        SCOPED_TRACE(abandoned ? "abandoned, as a termination signal does" : "Cancel pressed");
        const wxString out = folder + "/audio";
        // Ended once a chapter is finished (a file without the hidden prefix is there).
        CancelWhen canceller(
            [&] {
                for (const wxString& f : Files(out))
                    if (!f.StartsWith("."))
                        return true;
                return false;
            },
            abandoned ? frame : nullptr);
        wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT),
                      ExpectAudiobookDialog(true, AudiobookSplit::Chapters, TimedTextFormat::WebVtt),
                      ExpectFolderDialog(out, folder));
        canceller.Stop();
        EXPECT_TRUE(canceller.done) << "a chapter was finished while the progress dialog showed";
        EXPECT_TRUE(canceller.message.Strip(wxString::both).Matches("Chapter ? of 3")) << canceller.message;
        EXPECT_EQ(0u, Files(out).size()) << wxJoin(Files(out), ' ');
        EXPECT_TRUE(frame->IsEnabled());
    }
}

} // namespace
