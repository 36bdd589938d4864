// Files that are not Narrix documents, in the real window: Open offers them and imports
// them (text, title, no file name, the voice kept), Save then asks for a document's
// name, a file that cannot be imported leaves the window as it was with a message that
// names it, and files dropped on the window or named by the desktop or a second start
// come in the same way.
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "DocumentWindowFixture.h"
#include "GuiTest.h"
#include "app/NarrixFileDrop.h"
#include "app/NarrixSingleInstance.h"
#include "editor/NarrixRichEdit.h"
#include "tests/fixtures/ImportFixtures.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

// GTK's chooser takes a path only once its folder has loaded (as ExpectFile does it).
void ChoosePath(wxFileDialog* dlg, const wxString& path)
{
    dlg->SetPath(path);
    wxStopWatch sw;
    // The path takes effect only while events run, so the loop pumps them and asks again every few
    // milliseconds. After 3 seconds it gives up, and the check below reports both paths instead of
    // the test hanging.
    while (dlg->GetPath() != path && sw.Time() < 3000) {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    EXPECT_EQ(dlg->GetPath().utf8_string(), path.utf8_string());
}

// The Open dialog: checks its filters and answers with `path`.
class ExpectOpenDialog : public wxExpectModalBase<wxFileDialog, ExpectOpenDialog> {
public:
    explicit ExpectOpenDialog(const wxString& path) : m_path(path) { }

protected:
    // The modal hook of wxTEST_DIALOG calls this in place of the dialog's own loop, and the value
    // returned becomes the result of ShowModal(). The checks come before ChoosePath, while the
    // dialog is still as the window set it up.
    int OnInvoked(wxFileDialog* dlg) const override
    {
        const wxString wildcard = dlg->GetWildcard();
        // Descriptions and patterns alternate between the bars. The bracket pairs make a pattern
        // match both cases, so BOOK.EPUB is offered as well as book.epub. Filter index 0 is the
        // first pair, the program's own documents.
        EXPECT_EQ(wildcard.utf8_string(),
                  "Narrix documents (*.t2s)|*.t2s|Texts, books and documents|*.[tT][xX][tT];*.[tT][eE][xX][tT];"
                  "*.[mM][dD];*.[mM][aA][rR][kK][dD][oO][wW][nN];*.[hH][tT][mM][lL];*.[hH][tT][mM];"
                  "*.[xX][hH][tT][mM][lL];*.[eE][pP][uU][bB];*.[fF][bB]2;*.[oO][dD][tT];*.[dD][oO][cC][xX];"
                  "*.[pP][dD][fF]|All files|*");
        EXPECT_EQ(dlg->GetFilterIndex(), 0);
        ChoosePath(dlg, m_path);
        return wxID_OK;
    }

private:
    wxString m_path;
};

// The Save dialog: checks the name it proposes and answers with `path`.
class ExpectSaveDialog : public wxExpectModalBase<wxFileDialog, ExpectSaveDialog> {
public:
    ExpectSaveDialog(const wxString& proposed, const wxString& path) : m_proposed(proposed), m_path(path) { }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), "Save as Narrix file");
        // The proposed name has to be read before ChoosePath, which replaces it with the answer.
        EXPECT_EQ(dlg->GetFilename(), m_proposed);
        ChoosePath(dlg, m_path);
        return wxID_OK;
    }

private:
    wxString m_proposed, m_path;
};

// "Chapter One" stands both as a heading in the chapter's body and as its listed title, while
// "Chapter Two" is listed but missing from its body. The two cases together test how titles are
// merged into the text.
fixtures::Epub Book()
{
    fixtures::Epub book;
    book.chapters = {{"one.xhtml", "<h1>Chapter One</h1><p>The first words.</p>", "Chapter One", "", 1},
                     {"two.xhtml", "<p>Then more.</p>", "Chapter Two", "", 1}};
    return book;
}

// What Book() must become: the first title appears once although the book gives it twice, and the
// second is put before its chapter although the body lacks it. Blocks are parted by one empty
// line.
const char kBookText[] = "Chapter One\n\nThe first words.\n\nChapter Two\n\nThen more.";

class ImportTest : public DocumentWindowTest {
protected:
    // The content is a std::string, so binary formats with zero bytes inside pass through whole.
    // The returned path is what a test hands to the window.
    wxString Write(const wxString& name, const std::string& bytes)
    {
        fixtures::WriteFiles(folder.utf8_string(), {{name.utf8_string(), bytes}});
        return Path(name);
    }
    // The window as a person sees it: the text, the title, the document's name.
    struct State {
        wxString text, title, filename;
        bool operator==(const State& o) const { return text == o.text && title == o.title && filename == o.filename; }
    };
    // Returns copies, so a State taken before an action can be compared with a new one after it.
    // The cursor is not part of it and has to be checked separately.
    State Now() const { return {editor->GetValue(), frame->GetTitle(), frame->Getm_filename()}; }
};

TEST_F(ImportTest, OpenImportsABookKeepingTheVoiceAndNoFileName)
{
    const wxString path = Write("book.epub", fixtures::EpubBytes(Book()));
    // A speed of the person's own, which the import must not touch.
    Voice().Setm_speed(Voice().Getm_speed() + (20 << 16));
    // Has to run before `shown` is read, so that the spinner's value kept for comparison already
    // belongs to the changed speed and not to the one before it.
    frame->SyncNarrixVoiceSettingsToolbarControls();
    const int speed = Voice().Getm_speed();
    const int shown = frame->Getm_speedspin()->GetValue();

    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectOpenDialog(path));
    EXPECT_EQ(editor->GetValue(), kBookText);
    EXPECT_EQ(frame->GetTitle(), "book.epub (imported)");
    // With no file name a later Save has to ask for one; the source is remembered apart from it,
    // in m_importedPath, so the book cannot be taken for the document's own file.
    EXPECT_TRUE(frame->Getm_filename().empty());
    EXPECT_EQ(frame->Getm_importedPath(), path);
    EXPECT_EQ(editor->GetInsertionPoint(), 0);
    EXPECT_EQ(Voice().Getm_speed(), speed);
    EXPECT_EQ(frame->Getm_speedspin()->GetValue(), shown);
    // A fatal check, because the lines below index the second chapter.
    ASSERT_EQ(frame->Getm_outline().chapters.size(), 2u);
    EXPECT_EQ(frame->Getm_outline().chapters[1].title, "Chapter Two");
    // The chapter's offset is where the editor shows its title.
    const long at = static_cast<long>(frame->Getm_outline().chapters[1].offset);
    EXPECT_EQ(editor->GetRange(at, at + 11), "Chapter Two");
    EXPECT_EQ(frame->Getm_outline().title, "A Book");
}

TEST_F(ImportTest, SaveAfterAnImportAsksForADocumentNameAndLeavesTheSourceAlone)
{
    const std::string bytes = fixtures::EpubBytes(Book());
    const wxString path = Write("book.epub", bytes);
    frame->OpenOrImport(path);
    ASSERT_EQ(editor->GetValue(), kBookText);
    // The proposal is the source's name with its extension exchanged, book.epub to book.t2s. The
    // answer has no extension on purpose: the checks below expect .t2s to be added to it.
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectSaveDialog("book.t2s", folder + "/saved"));
    EXPECT_EQ(frame->Getm_filename(), folder + "/saved.t2s");
    EXPECT_EQ(frame->GetTitle(), folder + "/saved.t2s");
    EXPECT_TRUE(wxFileName::FileExists(folder + "/saved.t2s"));
    wxFile source(path);
    EXPECT_EQ(source.Length(), static_cast<wxFileOffset>(bytes.size()));

    // The saved document opens as a document again; New forgets the import.
    frame->OpenOrImport(folder + "/saved.t2s");
    EXPECT_EQ(editor->GetValue(), kBookText);
    // Opening a document must drop the import's path and outline, or they would go on describing
    // the book that was read earlier.
    EXPECT_TRUE(frame->Getm_importedPath().empty());
    EXPECT_TRUE(frame->Getm_outline().chapters.empty());
}

TEST_F(ImportTest, AFileThatCannotBeImportedLeavesTheWindowAsItWas)
{
    fixtures::Epub locked = Book();
    locked.encrypted = true;
    // A plain open of a pipe for reading waits until somebody writes to it, and nobody does here.
    // The import therefore has to find out the kind of file before it reads, or this case would
    // hang.
    ASSERT_EQ(mkfifo((folder + "/pipe.txt").utf8_string().c_str(), 0600), 0);
    struct Case {
        wxString name;
        // The "program" row gives its length, 11, because its last four bytes are zero and a plain
        // literal would end at the first of them. Its "\x7F" is a literal of its own, since the E
        // of "ELF" would otherwise be read as another hex digit.
        std::string bytes;
        const char* message;
    } cases[] = {
        {"missing.txt", "", "The file \"missing.txt\" cannot be opened: No such file or directory."},
        {"pipe.txt", "", "The file \"pipe.txt\" cannot be opened: it is not a regular file."},
        {"book.epub", "PK\x03\x04 broken", "The file \"book.epub\" cannot be opened: it is damaged (its archive cannot be "
                                           "read)."},
        {"locked.epub", fixtures::EpubBytes(locked),
         "The file \"locked.epub\" cannot be opened: the book is protected (encrypted by DRM), so its text cannot be "
         "read."},
        {"secret.pdf", fixtures::PasswordPdfBytes(), "The file \"secret.pdf\" cannot be opened: the PDF is protected by a "
                                                      "password."},
        {"scan.pdf", fixtures::ScannedPdfBytes(), "The file \"scan.pdf\" cannot be opened: the PDF holds no text, only "
                                                   "pictures of its pages (a scan?)."},
        {"program", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0", 11),
         "The file \"program\" cannot be opened: it is not a text, book or document that Narrix can read."},
    };
    editor->SetValue("My own unsaved words.");
    // A place other than the start, so that a failed import which resets the cursor to 0 is
    // noticed.
    editor->SetInsertionPoint(4);
    frame->Setm_filename(folder + "/mine.t2s");
    frame->SetTitle(folder + "/mine.t2s");
    const State before = Now();
    for (const Case& c : cases) {
        // Empty bytes mean that nothing is written: missing.txt must not exist, and pipe.txt is
        // already there as a pipe.
        const wxString path = c.bytes.empty() ? folder + "/" + c.name : Write(c.name, c.bytes);
        wxTEST_DIALOG(frame->OpenOrImport(path), ExpectMessage(c.message).Caption("Narrix"));
        // `before` is taken once, ahead of the loop, so the window must come through all the
        // failures in a row unchanged, not just through each one by itself.
        EXPECT_TRUE(Now() == before) << c.name << ": " << Now().text << " / " << Now().title;
        EXPECT_EQ(editor->GetInsertionPoint(), 4) << c.name;
    }
}

TEST_F(ImportTest, DroppedFilesAreOpenedAfterTheSaveQuestion)
{
    const wxString book = Write("book.epub", fixtures::EpubBytes(Book()));
    const wxString page = Write("page.html", "<title>Page</title><p>Dropped page.</p>");
    wxDropTarget* target = frame->GetDropTarget();
    ASSERT_NE(target, nullptr);
    auto drop = [&](std::initializer_list<wxString> files) {
        wxArrayString paths;
        for (const wxString& f : files)
            paths.push_back(f);
        // Calls the drop handler directly, without a real drag. The cast needs the frame's target
        // to be a wxFileDropTarget. The content need not be there when the call returns, so the
        // callers pump events afterwards.
        EXPECT_TRUE(static_cast<wxFileDropTarget*>(target)->OnDropFiles(10, 10, paths));
    };
    // Into an empty window: nothing to ask. Several files: the first one.
    drop({book, page});
    EXPECT_TRUE(PumpUntil([&] { return editor->GetValue() == kBookText; }, 5000));
    // With text in it, the save question comes first; Cancel keeps everything.
    const State before = Now();
    // The waiting stands inside the macro because its dialog hook lives only as long as the macro
    // runs; a question that came up later would find no one to answer it.
    wxTEST_DIALOG(
        {
            drop({page});
            PumpUntilDialogsShown();
        },
        ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    EXPECT_TRUE(Now() == before);
    wxTEST_DIALOG(
        {
            drop({page});
            PumpUntilDialogsShown();
            PumpUntil([&] { return editor->GetValue() != kBookText; }, 5000);
        },
        ExpectMessage("Do you want to save your changes?", wxID_NO));
    // The page's title element becomes the first paragraph of the text, while the window's title
    // is made from the file name.
    EXPECT_EQ(editor->GetValue(), "Page\n\nDropped page.");
    EXPECT_EQ(frame->GetTitle(), "page.html (imported)");

    // A document dropped opens as a document.
    const wxString doc = folder + "/dropped.t2s";
    WriteDocument(doc, kPlatformVoiceUnnamed, U"a document");
    wxTEST_DIALOG(
        {
            drop({doc});
            PumpUntilDialogsShown();
            PumpUntil([&] { return editor->GetValue() == "a document"; }, 5000);
        },
        ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_EQ(frame->GetTitle(), doc);
}

TEST_F(ImportTest, ADragOfFilesIsTakenAsFilesAndTheirAddressesDecoded)
{
    // A browser link offers text/uri-list just as a file manager does, so that target alone does
    // not decide; the browser's own targets beside it make the answer false.
    struct Case {
        std::vector<std::string> targets;
        bool files;
    } cases[] = {
        {{"x-special/gnome-icon-list", "text/uri-list", "UTF8_STRING"}, true}, // a file manager
        {{"text/uri-list"}, true},
        {{"text/x-moz-url", "text/uri-list", "text/plain"}, false},            // a link from a browser
        {{"_NETSCAPE_URL", "text/uri-list", "UTF8_STRING"}, false},
        {{"GTK_TEXT_BUFFER_CONTENTS", "UTF8_STRING"}, false},                  // text inside the editor
    };
    for (const Case& c : cases)
        EXPECT_EQ(NarrixFileDrop::IsFileDrop(c.targets), c.files) << c.targets[0];
    // Of the four lines, the comment and the http address are left out, and %20 becomes a space.
    // The lines end in CRLF, which must not stay on the paths.
    const wxArrayString paths =
        NarrixFileDrop::PathsFromUriList("# comment\r\nfile:///tmp/a%20b.epub\r\nhttp://example.org/x\r\nfile:///c.txt\r\n");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/tmp/a b.epub");
    EXPECT_EQ(paths[1], "/c.txt");
}

TEST_F(ImportTest, TheCommandLineAndASecondStartImportTheSameWay)
{
    const wxString pdf = Write("paper.pdf", fixtures::PdfBytes({{{72, 100, 11, "Words of a paper."}}}));
    // The window is empty, so no save question comes up, and the text is checked straight after
    // the call without pumping events.
    wxGetApp().OpenFile(pdf);
    EXPECT_EQ(editor->GetValue(), "Words of a paper.");
    EXPECT_EQ(frame->GetTitle(), "paper.pdf (imported)");

    // In this encoding the accented letter is the single byte E9, which followed by a space is not
    // valid UTF-8. The text comes out right only if the import picks another encoding.
    const wxString text = Write("notes.txt", fixtures::Encode("Caf\xC3\xA9 notes.", "WINDOWS-1252"));
    bool accepted = false;
    wxTEST_DIALOG(
        {
            accepted = NarrixSingleInstance().SendToRunning(text.utf8_string());
            PumpUntilDialogsShown();
            PumpUntil([&] { return editor->GetValue() == wxString::FromUTF8("Caf\xC3\xA9 notes."); }, 5000);
        },
        ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(editor->GetValue(), wxString::FromUTF8("Caf\xC3\xA9 notes."));
    EXPECT_EQ(frame->GetTitle(), "notes.txt (imported)");
}

} // namespace
