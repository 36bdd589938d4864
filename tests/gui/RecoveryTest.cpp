// The recovery copy in the window: typed text is copied to the state folder a moment
// after the typing stops, with the voice; the copy goes when the text is saved or the
// user answers No; and a copy that an ended Narrix left is offered back with one
// question — Restore puts it into the window as an unsaved, untitled document, Discard
// removes it, and no answer keeps it for the next start.
#include <unistd.h>

#include <wx/filename.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "document/RecoveryCopy.h"
#include "editor/NarrixRichEdit.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

// The question about a kept copy: its message starts with `start`; answered `answer`.
class ExpectRecoveryQuestion : public wxExpectModalBase<wxMessageDialog, ExpectRecoveryQuestion> {
public:
    ExpectRecoveryQuestion(const wxString& start, int answer) : m_start(start), m_answer(answer) { }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_TRUE(dlg->GetMessage().StartsWith(m_start)) << dlg->GetMessage().utf8_string();
        EXPECT_TRUE(dlg->GetMessage().EndsWith("Restore it as an unsaved document, or discard it?"));
        EXPECT_EQ(dlg->GetCaption(), "Narrix");
        EXPECT_TRUE(dlg->GetYesLabel().Contains("Restore")) << dlg->GetYesLabel().utf8_string();
        EXPECT_TRUE(dlg->GetNoLabel().Contains("Discard")) << dlg->GetNoLabel().utf8_string();
        return m_answer;
    }

private:
    wxString m_start;
    int m_answer;
};

class RecoveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        copy = wxGetApp().GetRecoveryCopy();
        ASSERT_NE(copy, nullptr) << "the window keeps no recovery copy";
        char tmpl[] = "/tmp/narrix-recovery-gui-XXXXXX";
        folder = mkdtemp(tmpl);
        wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT), wxExpectModal<wxMessageDialog>(wxID_NO).Optional());
    }
    void TearDown() override
    {
        wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT), wxExpectModal<wxMessageDialog>(wxID_NO).Optional());
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    // The text of this window's copy, or "<none>".
    std::string Copied() const
    {
        RecoveryStore::Contents contents;
        return RecoveryStore::Read(copy->Store().CopyPath(), &contents) ? contents.text : "<none>";
    }
    void Type(const char* text)
    {
        editor->SetFocus();
        PumpUntil([&] { return wxWindow::FindFocus() == editor; }, 5000);
        wxUIActionSimulator().Text(text);
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    RecoveryCopy* copy = nullptr;
    wxString folder;
};

TEST_F(RecoveryTest, TypedTextIsCopiedAndTheCopyGoesWhenSavedOrGivenUp)
{
    Type("kept safe");
    ASSERT_TRUE(PumpUntil([&] { return Copied() == "kept safe"; }, 6000)) << Copied();
    RecoveryStore::Contents contents;
    ASSERT_TRUE(RecoveryStore::Read(copy->Store().CopyPath(), &contents));
    EXPECT_EQ(wxString::FromUTF8(contents.voice.voicename), frame->Getm_voicecombo()->GetStringSelection());
    EXPECT_EQ(contents.voice.speed, NarrixFrame::m_NarrixTTS.m_voice.Getm_speed());

    // Saved: no copy.
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectFile(folder + "/kept.t2s"));
    EXPECT_TRUE(PumpUntil([&] { return Copied() == "<none>"; }, 5000));

    // Changed again, then given up with No: no copy.
    Type(" and more");
    ASSERT_TRUE(PumpUntil([&] { return Copied() == "kept safe and more"; }, 6000)) << Copied();
    RecoveryStore::Read(copy->Store().CopyPath(), &contents);
    EXPECT_EQ(contents.source, std::string((folder + "/kept.t2s").utf8_string()));
    wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT), ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_TRUE(PumpUntil([&] { return Copied() == "<none>"; }, 5000));

    // Cancel keeps the text, and its copy.
    Type("not given up");
    ASSERT_TRUE(PumpUntil([&] { return Copied() == "not given up"; }, 6000)) << Copied();
    wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    Pump(100);
    EXPECT_EQ(Copied(), "not given up");
}

TEST_F(RecoveryTest, ACopyAnEndedNarrixLeftIsOfferedBack)
{
    // Copies left by two sessions that ended without their text saved (an orderly end
    // leaves the copy as a kill does; the kill itself is the end-to-end test's).
    auto leave = [&](const char* text, const std::string& source) {
        RecoveryStore ended(copy->Store().Folder());
        ASSERT_TRUE(ended.Open());
        DocumentHead::Values voice;
        voice.enginetype = 2;
        voice.voicename = "English (America)";
        voice.pitch = 40 << 16;
        voice.speed = 222 << 16;
        voice.volume = 1 << 16;
        voice.highlight = true;
        ChunkedText chunks;
        chunks.Insert(0, text);
        ASSERT_TRUE(ended.Save(voice, source, chunks.Snapshot()));
        sleep(1); // copies of different seconds: the newer is asked about first
    };
    leave("the older text", "");
    leave("the newer text", "/home/someone/notes.t2s");
    ASSERT_EQ(copy->Store().FindOrphans().size(), 2u);

    // No answer (the box closed): both stay.
    wxTEST_DIALOG(wxGetApp().OfferRecoveredText(),
                  ExpectRecoveryQuestion("Narrix ended before your changes to \"notes.t2s\" were saved.", wxID_CANCEL));
    EXPECT_EQ(copy->Store().FindOrphans().size(), 2u);
    EXPECT_EQ(editor->GetValue(), "");

    // Discard the newer, restore the older.
    wxTEST_DIALOG(wxGetApp().OfferRecoveredText(),
                  ExpectRecoveryQuestion("Narrix ended before your changes to \"notes.t2s\" were saved.", wxID_NO),
                  ExpectRecoveryQuestion("Narrix ended before your text was saved.", wxID_YES));
    EXPECT_EQ(editor->GetValue(), "the older text");
    EXPECT_EQ(frame->GetTitle(), "Untitled");
    EXPECT_TRUE(frame->Getm_filename().empty()) << "unsaved: Save asks for a name";
    EXPECT_EQ(frame->Getm_voicecombo()->GetStringSelection(), "English (America)");
    EXPECT_EQ(NarrixFrame::m_NarrixTTS.m_voice.Getm_speed(), 222 << 16);
    EXPECT_TRUE(copy->Store().FindOrphans().empty());
    EXPECT_EQ(Copied(), "the older text") << "taken over as this window's copy until saved or given up";
    frame->Setm_filename(""); // New then asks, and No gives it up
}

} // namespace
