// The document commands of the window: the save question, New, Open (a voice that is
// not installed, other engines, corrupt files), Save and Save As (file names,
// failures), Clear All, and a voice name outside ASCII surviving a save and an open.
#include <cstdio>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "DocumentWindowFixture.h"
#include "GuiTest.h"
#include "document/NarrixDocument.h"
#include "editor/NarrixRichEdit.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

bool Exists(const wxString& path)
{
    struct stat st;
    return stat(path.fn_str(), &st) == 0;
}

class DocumentCommandsTest : public DocumentWindowTest {
protected:
    // A saved document, read back through the program's own reader.
    struct Saved {
        bool ok = false;
        wxString text, voicename;
        short engine = 0;
        int speed = 0;
    };
    Saved ReadBack(const wxString& path)
    {
        Saved saved;
        wxTextCtrl* probe = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        int pitch = 0, volume = 0;
        bool highlight = false, isxml = false;
        saved.ok = NarrixDocument().GetDocumentValues(&saved.engine, &saved.voicename, &pitch, &saved.speed, &volume,
                                                      probe, &highlight, &isxml, path);
        saved.text = probe->GetValue();
        probe->Destroy();
        return saved;
    }
};

TEST_F(DocumentCommandsTest, SaveAsTakesTheNameAsTypedAndSaveReusesIt)
{
    struct Case {
        const char* typed;
        const char* written;
    } cases[] = {{"notes", "notes.t2s"}, {"notes.t2s", "notes.t2s"}, {"LOUD.T2S", "LOUD.T2S"}, {"v1.2", "v1.2.t2s"}};
    for (const Case& c : cases) {
        editor->SetValue("Text to keep.");
        wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_AS_DOCUMENT), ExpectFile(Path(c.typed)));
        EXPECT_TRUE(Exists(Path(c.written))) << c.typed;
        EXPECT_EQ(frame->Getm_filename(), Path(c.written));
        EXPECT_EQ(frame->GetTitle(), Path(c.written));
        // Save now writes to the same file without asking (no dialog expected).
        editor->SetValue("Changed text.");
        wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectMessage("no dialog").Optional());
        const Saved saved = ReadBack(Path(c.written));
        EXPECT_TRUE(saved.ok);
        EXPECT_EQ(saved.text, "Changed text.");
        EXPECT_EQ(saved.voicename, frame->Getm_voicecombo()->GetStringSelection());
        EXPECT_EQ(saved.engine, MACOSXSPMANAGER);
        EXPECT_EQ(saved.speed, Voice().Getm_speed());
    }
}

// The file dialog asks before replacing the name as typed; the document extension added
// after it may name another file, which is not replaced without asking either.
TEST_F(DocumentCommandsTest, SavingOverAnExistingDocumentAsksFirst)
{
    WriteDocument(Path("report.t2s"), kPlatformVoiceUnnamed, U"the report");
    const std::string question = "A file named \"report.t2s\" already exists. Do you want to replace it?";
    editor->SetValue("another text");
    for (int command : {ID_SAVE_AS_DOCUMENT, ID_SAVE_DOCUMENT}) {
        wxTEST_DIALOG(frame->ProcessCommand(command), ExpectFile(Path("report")),
                      ExpectMessage(question, wxID_NO, wxICON_QUESTION));
        EXPECT_TRUE(frame->Getm_filename().empty());
        EXPECT_EQ(ReadBack(Path("report.t2s")).text, "the report") << "replaced without asking";
    }
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_AS_DOCUMENT), ExpectFile(Path("report")),
                  ExpectMessage(question, wxID_YES));
    EXPECT_EQ(frame->Getm_filename(), Path("report.t2s"));
    // A new name asks nothing more than the file dialog does.
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_AS_DOCUMENT), ExpectFile(Path("fresh")));
    EXPECT_TRUE(Exists(Path("fresh.t2s")));
}

TEST_F(DocumentCommandsTest, ADotInAFolderNameDoesNotMakeSaveAskAgain)
{
    ASSERT_TRUE(wxFileName::Mkdir(Path("a.b")));
    frame->Setm_filename(Path("a.b/notes.t2s"));
    editor->SetValue("dotted folder");
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectMessage("no dialog").Optional());
    EXPECT_TRUE(Exists(Path("a.b/notes.t2s")));
}

TEST_F(DocumentCommandsTest, AFailedSaveIsReportedAndForgetsTheName)
{
    editor->SetValue("nowhere to go");
    frame->Setm_filename(Path("missing-folder/doc.t2s"));
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT),
                  ExpectMessage(kSaveFailedTextInWindow));
    EXPECT_TRUE(frame->Getm_filename().empty());
    // So the next Save asks for a name.
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), wxExpectModal<wxFileDialog>("", wxID_CANCEL));
}

TEST_F(DocumentCommandsTest, OpenTakesTheVoiceByNameAndTheValuesFromTheFile)
{
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    const int other = combo->GetSelection() == 0 ? 1 : 0;
    const wxString name = combo->GetString(other);
    WriteDocument(Path("known.t2s"),
                  "enginetype=\"2\" voicename=\"" + std::string(name.utf8_string()) +
                      "\" pitch=\"3014656\" speed=\"13107200\" volume=\"45875\" highlight=\"0\" isxml=\"0\"",
                  U"Zeile eins\nGrüße 😀");
    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectFile(Path("known.t2s")));
    EXPECT_EQ(editor->GetValue(), wxString::FromUTF8("Zeile eins\nGrüße 😀"));
    EXPECT_EQ(editor->GetInsertionPoint(), 0);
    EXPECT_EQ(frame->GetTitle(), Path("known.t2s"));
    EXPECT_EQ(combo->GetSelection(), other);
    EXPECT_EQ(Voice().Getm_pitch(), 3014656);
    EXPECT_EQ(frame->Getm_speedspin()->GetValue(), 200);
    EXPECT_EQ(frame->Getm_volumespin()->GetValue(), 70);
    EXPECT_FALSE(Voice().Getm_highlightWords());
    EXPECT_FALSE(Voice().Getm_isXML());

}

// A document whose voice is not installed: the voice in use reads it, the values are
// taken, and the person is told once which voice they hear. Save keeps the document's
// own voice until another voice is chosen.
TEST_F(DocumentCommandsTest, ADocumentsVoiceThatIsNotInstalledIsNamedAndKeptForSave)
{
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    VoiceSpec* before = Voice().Getm_pMacOSXSpManVoice();
    const wxString inUse = combo->GetStringSelection();
    WriteDocument(Path("unknown.t2s"),
                  "enginetype=\"2\" voicename=\"No Such Voice\" pitch=\"65536\" speed=\"9830400\" volume=\"65536\" "
                  "highlight=\"1\" isxml=\"1\"",
                  U"x");
    wxTEST_DIALOG(frame->OpenDocument(Path("unknown.t2s")),
                  ExpectMessage("The voice \"No Such Voice\" of this document is not installed here. It is read with "
                                "the voice \"" +
                                    inUse + "\"; saving keeps \"No Such Voice\" as its voice unless you choose another.",
                                wxID_OK, wxICON_INFORMATION));
    EXPECT_EQ(Voice().Getm_pMacOSXSpManVoice(), before);
    EXPECT_EQ(combo->GetStringSelection(), inUse);
    EXPECT_EQ(frame->Getm_speedspin()->GetValue(), 150);

    frame->Setm_filename(Path("unknown.t2s"));
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectMessage("no message").Optional());
    EXPECT_EQ(ReadBack(Path("unknown.t2s")).voicename, "No Such Voice") << "the document's own voice is kept";

    const int other = combo->GetSelection() == 0 ? 1 : 0;
    combo->SetSelection(other);
    wxCommandEvent select(wxEVT_COMBOBOX, ID_VOICE_COMBO);
    select.SetEventObject(combo);
    select.SetInt(other);
    combo->GetEventHandler()->ProcessEvent(select);
    frame->ProcessCommand(ID_SAVE_DOCUMENT);
    EXPECT_EQ(ReadBack(Path("unknown.t2s")).voicename, combo->GetString(other)) << "the voice chosen since";
}

TEST_F(DocumentCommandsTest, ACorruptFileIsReportedAndChangesNothing)
{
    editor->SetValue("what was there");
    frame->SetTitle("before");
    const Fixed speed = Voice().Getm_speed();
    std::ofstream(Path("bad.t2s").fn_str()) << "<?xml version=\"1.0\" ?><NarrixDoc/>";
    wxTEST_DIALOG(frame->OpenDocument(Path("bad.t2s")), ExpectMessage("The file is corrupt and cannot be opened."));
    EXPECT_EQ(editor->GetValue(), "what was there");
    EXPECT_EQ(frame->GetTitle(), "before");
    EXPECT_TRUE(frame->Getm_filename().empty());
    EXPECT_EQ(Voice().Getm_speed(), speed);
}

// A document of a speech engine this system does not have (0 and 1 are engines of
// other systems; any other number no engine at all): Open says once that its voice is
// not available and which voice reads it; Speak speaks, Export exports, and Save writes
// the file with the voice now in use.
TEST_F(DocumentCommandsTest, ADocumentOfAnotherEngineIsReadSpokenAndSavedWithTheVoiceInUse)
{
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    for (const char* engine : {"0", "1", "12"}) {
        SCOPED_TRACE(engine);
        const wxString inUse = combo->GetStringSelection();
        const Fixed speed = Voice().Getm_speed();
        WriteDocument(Path("other.t2s"),
                      std::string("enginetype=\"") + engine +
                          "\" voicename=\"Heather\" pitch=\"1\" speed=\"2\" volume=\"3\" highlight=\"1\" isxml=\"0\"",
                      U"Words of another engine.");
        wxTEST_DIALOG(frame->OpenDocument(Path("other.t2s")),
                      ExpectMessage("This document was made for a speech engine that is not available here. It is "
                                    "read with the voice \"" +
                                        inUse + "\".",
                                    wxID_OK, wxICON_INFORMATION));
        EXPECT_EQ(Voice().Getm_VoiceEngineType(), MACOSXSPMANAGER);
        EXPECT_EQ(Voice().Getm_speed(), speed) << "the voice in use keeps its own speed";
        EXPECT_EQ(combo->GetStringSelection(), inUse);

        // Speak speaks: its words are shown, and it ends by itself.
        frame->ProcessCommand(ID_SPEAK);
        EXPECT_TRUE(PumpUntil(
            [&] {
                long from = 0, to = 0;
                editor->GetSelection(&from, &to);
                return from != to;
            },
            20000))
            << "no word was spoken";
        frame->ProcessCommand(ID_STOP_SPEAK);

        frame->Setm_filename(Path("other.t2s"));
        wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectMessage("no message").Optional());
        const Saved back = ReadBack(Path("other.t2s"));
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.engine, MACOSXSPMANAGER);
        EXPECT_EQ(back.voicename, inUse);
        EXPECT_EQ(back.text, "Words of another engine.");
    }
}

// A voice name outside ASCII, and a voice of the second engine (flite, where installed).
TEST_F(DocumentCommandsTest, ADocumentsVoiceComesBackSelected)
{
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    int n = 0;
    for (const char* name : {"M\xC4\x81ori", "English (America) slt \xE2\x80\x94 flite"}) {
        SCOPED_TRACE(name);
        const wxString file = wxString::Format("voice%d", ++n);
        const int index = combo->FindString(wxString::FromUTF8(name), true);
        if (index == wxNOT_FOUND && std::string(name).find("flite") != std::string::npos)
            continue; // flite is not installed
        ASSERT_NE(index, wxNOT_FOUND);
        combo->SetSelection(index);
        wxCommandEvent select(wxEVT_COMBOBOX, ID_VOICE_COMBO);
        select.SetEventObject(combo);
        select.SetInt(index);
        combo->GetEventHandler()->ProcessEvent(select);
        editor->SetValue("Kia ora");
        wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_AS_DOCUMENT), ExpectFile(Path(file)));
        wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT),
                      ExpectMessage("Do you want to save your changes?", wxID_NO));
        EXPECT_NE(combo->GetSelection(), index);
        EXPECT_EQ(frame->GetTitle(), "Untitled");
        EXPECT_TRUE(editor->IsEmpty());
        frame->OpenDocument(Path(file + ".t2s"));
        EXPECT_EQ(combo->GetSelection(), index);
        EXPECT_TRUE(SameVoice(Voice().Getm_pMacOSXSpManVoice(), combo->Record(index)->m_pMacOSXSpManVoice));
        EXPECT_EQ(editor->GetValue(), "Kia ora");
    }
}

TEST_F(DocumentCommandsTest, TheSaveQuestionGuardsNewAndOpen)
{
    // Nothing to lose: no question.
    wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT), ExpectMessage("no question").Optional());

    // Clear All keeps the file name, so New still asks; Cancel keeps everything.
    frame->Setm_filename(Path("kept.t2s"));
    frame->ProcessCommand(ID_CLEAR_ALL);
    // The editor is empty already: wait for the queued Clear All itself, which would
    // otherwise empty a later test's text.
    PumpUntil([&] { return editor->IsEmpty() && !wxTheApp->HasPendingEvents(); }, 10000);
    wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL, wxICON_QUESTION));
    EXPECT_EQ(frame->Getm_filename(), Path("kept.t2s"));

    // Yes saves first; cancelling that save stops Open before its dialog.
    editor->SetValue("unsaved");
    frame->Setm_filename("");
    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectMessage("Do you want to save your changes?", wxID_YES),
                  wxExpectModal<wxFileDialog>("", wxID_CANCEL).Describe("Save dialog"));
    EXPECT_EQ(editor->GetValue(), "unsaved");
}

// Undo does not reach back past New or Open: undoing the loading of a document would
// bring back the text before it, for Save to write under the document's name.
TEST_F(DocumentCommandsTest, NewAndOpenLeaveNothingToUndo)
{
    WriteDocument(Path("a.t2s"), kPlatformVoiceUnnamed, U"the opened text");
    editor->SetValue("what was typed before");
    frame->Setm_filename(Path("a.t2s")); // nothing to ask about
    frame->OpenDocument(Path("a.t2s"));
    ASSERT_EQ(editor->GetValue(), "the opened text");
    EXPECT_FALSE(editor->CanUndo());
    editor->Undo();
    EXPECT_EQ(editor->GetValue(), "the opened text");

    editor->WriteText(" and more");
    EXPECT_TRUE(editor->CanUndo());
    wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT), ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_FALSE(editor->CanUndo());
}

} // namespace
