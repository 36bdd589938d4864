// The main window: how it starts, shows the speech status, routes commands (10014 is
// Speak in the window and Clear All in the editor), acts on the focused editor for
// the Edit menu, answers every accelerator typed into the editor, and closes.
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        ASSERT_NE(frame, nullptr);
        editor = frame->Getm_pRichEdit();
        frame->Raise();
        editor->SetFocus();
        Pump(20);
    }
    void TearDown() override
    {
        // Leave an idle window with no document behind.
        frame->ProcessCommand(ID_STOP_SPEAK);
        editor->SetValue("");
        frame->Setm_filename("");
        Pump(20);
    }
    bool ToolEnabled(int id) { return frame->GetToolBar()->GetToolEnabled(id); }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
};

TEST_F(MainWindowTest, StartsUntitledReadyAndSizedToTheWorkArea)
{
    EXPECT_EQ(frame->GetTitle(), "Untitled");
    EXPECT_EQ(frame->Getm_title(), "Untitled");
    EXPECT_TRUE(frame->Getm_filename().empty());
    EXPECT_TRUE(editor->IsEmpty());
    EXPECT_EQ(StatusText(), "Ready");
    EXPECT_TRUE(ToolEnabled(ID_SPEAK));
    EXPECT_FALSE(ToolEnabled(ID_PAUSE_RESUME));
    EXPECT_FALSE(ToolEnabled(ID_STOP_SPEAK));
    EXPECT_TRUE(frame->Getm_voicecombo()->IsEnabled());
    EXPECT_NE(frame->Getm_voicecombo()->GetSelection(), wxNOT_FOUND);

    const wxRect work = wxGetClientDisplayRect();
    EXPECT_EQ(frame->GetSize(), wxSize(work.width, int(work.height * 0.9)));
}

TEST_F(MainWindowTest, ToolBarHoldsItsToolsAndControlsInOrder)
{
    wxToolBar* bar = frame->GetToolBar();
    const int expected[] = {ID_NEW_DOCUMENT, ID_OPEN_DOCUMENT, ID_SAVE_DOCUMENT, wxID_SEPARATOR,
                            ID_SPEAK, ID_PAUSE_RESUME, ID_STOP_SPEAK, wxID_SEPARATOR, ID_EXPORT,
                            wxID_SEPARATOR, wxID_PREFERENCES, wxID_SEPARATOR};
    ASSERT_EQ(bar->GetToolsCount(), 20u);
    for (size_t i = 0; i < WXSIZEOF(expected); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(int(i));
        if (expected[i] == wxID_SEPARATOR)
            EXPECT_TRUE(tool->IsSeparator()) << i;
        else
            EXPECT_EQ(tool->GetId(), expected[i]) << i;
    }
    EXPECT_EQ(bar->GetToolByPos(13)->GetControl(), (wxControl*)frame->Getm_voicecombo());
    EXPECT_EQ(bar->GetToolByPos(15)->GetControl(), (wxControl*)frame->Getm_speedspin());
    EXPECT_EQ(bar->GetToolByPos(17)->GetControl(), (wxControl*)frame->Getm_volumespin());
    EXPECT_EQ(bar->GetToolByPos(19)->GetId(), wxID_HELP);
    EXPECT_EQ(bar->FindById(ID_PAUSE_RESUME)->GetLabel(), "Pause");
}

TEST_F(MainWindowTest, SyncFrameWithVoiceFollowsTheStatusTable)
{
    struct Row {
        int status;
        const char* text;
        bool idle;
    } rows[] = {{SPEAKING, "Speaking", false}, {PAUSED, "Paused", false}, {IDLE, "Ready", true}, {7, "Ready", true}};
    for (const Row& row : rows) {
        Voice().Setm_VoiceStatus(static_cast<VoiceStatus>(row.status));
        frame->SyncFrameWithVoice();
        EXPECT_EQ(StatusText(), row.text);
        EXPECT_EQ(frame->Getm_voicecombo()->IsEnabled(), row.idle) << row.text;
        EXPECT_EQ(ToolEnabled(ID_SPEAK), row.idle) << row.text;
        EXPECT_EQ(ToolEnabled(ID_PAUSE_RESUME), !row.idle) << row.text;
        EXPECT_EQ(ToolEnabled(ID_STOP_SPEAK), !row.idle) << row.text;
        EXPECT_TRUE(frame->Getm_speedspin()->IsEnabled());
    }
    Voice().Setm_VoiceStatus(IDLE);
    frame->SyncFrameWithVoice();
}

TEST_F(MainWindowTest, SpeakFromTheMenuSpeaksButTheEditorsTenThousandFourteenClears)
{
    editor->SetValue("Hello there, this is a test of routing.");
    frame->ProcessCommand(ID_SPEAK);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    EXPECT_EQ(StatusText(), "Speaking");
    EXPECT_FALSE(editor->IsEmpty());
    frame->ProcessCommand(ID_STOP_SPEAK);
    EXPECT_EQ(StatusText(), "Ready");

    // The context menu's Clear All reaches the editor's table first and stops there.
    wxCommandEvent clear(wxEVT_MENU, ID_RICH_EDIT_CLEAR_ALL);
    clear.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(clear);
    EXPECT_TRUE(editor->IsEmpty());
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);

    // Speak from Cursor chosen in the editor travels on to the window.
    editor->SetValue("One two three.");
    editor->SetInsertionPoint(4);
    wxCommandEvent fromCursor(wxEVT_MENU, ID_SPEAK_FROM_CURSOR);
    fromCursor.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(fromCursor);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), 4);
}

TEST_F(MainWindowTest, EditClearAllEmptiesTheEditorOnceTheHandlerHasReturned)
{
    editor->SetValue("some text");
    frame->Setm_filename("/tmp/kept.t2s");
    frame->ProcessCommand(ID_CLEAR_ALL);
    EXPECT_FALSE(editor->IsEmpty());
    Pump(50);
    EXPECT_TRUE(editor->IsEmpty());
    EXPECT_EQ(frame->Getm_filename(), "/tmp/kept.t2s");
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
}

TEST_F(MainWindowTest, EditMenuActsOnTheFocusedEditor)
{
    wxMenu* edit = frame->GetMenuBar()->GetMenu(2);
    editor->SetValue("alpha beta");
    editor->SetInsertionPoint(0);
    edit->UpdateUI(frame);
    EXPECT_FALSE(edit->IsEnabled(wxID_CUT));
    EXPECT_FALSE(edit->IsEnabled(wxID_COPY));

    frame->ProcessCommand(wxID_SELECTALL);
    long from = -1, to = -1;
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 10);
    edit->UpdateUI(frame);
    EXPECT_TRUE(edit->IsEnabled(wxID_CUT));
    EXPECT_TRUE(edit->IsEnabled(wxID_COPY));

    editor->SetSelection(0, 6);
    frame->ProcessCommand(wxID_CLEAR);
    EXPECT_EQ(editor->GetValue(), "beta");
    edit->UpdateUI(frame);
    EXPECT_TRUE(edit->IsEnabled(wxID_UNDO));
    frame->ProcessCommand(wxID_UNDO);
    EXPECT_EQ(editor->GetValue(), "alpha beta");
}

TEST_F(MainWindowTest, TypingIsUndoneWordByWordFromTheKeyboard)
{
    wxUIActionSimulator sim;
    editor->SetValue("");
    editor->SetFocus();
    Pump(30);
    sim.Text("one two");
    Pump(100);
    ASSERT_EQ(editor->GetValue(), "one two");
    sim.Char('Z', wxMOD_CONTROL);
    Pump(100);
    EXPECT_EQ(editor->GetValue(), "one ");
    sim.Char('Z', wxMOD_CONTROL);
    Pump(100);
    EXPECT_EQ(editor->GetValue(), "");

    // Clear All can be taken back too.
    editor->SetValue("kept text");
    frame->ProcessCommand(ID_CLEAR_ALL);
    Pump(50);
    frame->ProcessCommand(wxID_UNDO);
    EXPECT_EQ(editor->GetValue(), "kept text");
}

// With a spinner focused, Edit > Undo (or Ctrl+Z, which the spinner has no use for)
// does not take back the editor's last edit out of sight.
TEST_F(MainWindowTest, EditCommandsDoNotReachTheEditorFromAnotherControl)
{
    editor->SetValue("");
    editor->SetFocus();
    Pump(30);
    editor->WriteText("kept");
    ASSERT_TRUE(editor->CanUndo());
    frame->Getm_speedspin()->SetFocus();
    Pump(30);
    wxMenu* edit = frame->GetMenuBar()->GetMenu(2);
    edit->UpdateUI(frame);
    EXPECT_FALSE(edit->IsEnabled(wxID_UNDO));
    frame->ProcessCommand(wxID_UNDO);
    wxUIActionSimulator sim;
    sim.Char('Z', wxMOD_CONTROL);
    Pump(100);
    EXPECT_EQ(editor->GetValue(), "kept");

    editor->SetFocus();
    Pump(30);
    edit->UpdateUI(frame);
    EXPECT_TRUE(edit->IsEnabled(wxID_UNDO));
    frame->ProcessCommand(wxID_UNDO);
    EXPECT_EQ(editor->GetValue(), "");
}

TEST_F(MainWindowTest, ContextMenuEnablesItemsByTheEditorsState)
{
    editor->SetValue("");
    editor->UpdateContextMenu();
    wxMenu* menu = editor->GetContextMenu();
    EXPECT_FALSE(menu->IsEnabled(wxID_CUT));
    EXPECT_FALSE(menu->IsEnabled(wxID_COPY));
    EXPECT_TRUE(menu->IsEnabled(wxID_SELECTALL));
    EXPECT_TRUE(menu->IsEnabled(wxID_CLEAR));
    EXPECT_TRUE(menu->IsEnabled(ID_RICH_EDIT_CLEAR_ALL));
    EXPECT_TRUE(menu->IsEnabled(ID_SPEAK_FROM_CURSOR));

    editor->SetValue("word");
    editor->SetSelection(0, 2);
    editor->UpdateContextMenu();
    EXPECT_TRUE(menu->IsEnabled(wxID_CUT));
    EXPECT_TRUE(menu->IsEnabled(wxID_COPY));
}

TEST_F(MainWindowTest, MarkupCommandsWrapTheSelection)
{
    editor->SetValue("0123456789abc");
    editor->SetSelection(4, 9);
    wxCommandEvent wrap(wxEVT_MENU, ID_RICH_EDIT_VOICE_SETTINGS);
    editor->GetEventHandler()->ProcessEvent(wrap);
    const wxString text = editor->GetValue();
    EXPECT_EQ(text.length(), 58u);
    EXPECT_EQ(text.Mid(4, 35), "<prosody pitch=\"high\" speed=\"+150\">");
    EXPECT_EQ(text.Mid(39, 5), "45678");
    EXPECT_EQ(text.Mid(44, 10), "</prosody>");

    editor->SetValue("ab");
    editor->SetInsertionPoint(1);
    wxCommandEvent start(wxEVT_MENU, ID_RICH_EDIT_START_BREAK);
    editor->GetEventHandler()->ProcessEvent(start);
    EXPECT_EQ(editor->GetValue(), "a<break type=\"start\">b");
}

// Every accelerator, typed into the focused editor as a user would.
TEST_F(MainWindowTest, AcceleratorsWorkFromTheFocusedEditor)
{
    wxUIActionSimulator sim;
    editor->SetValue("Speaking from the keyboard takes a little while to finish, so there is time.");
    editor->SetInsertionPoint(0);
    editor->SetFocus();
    Pump(50);

    sim.Char(WXK_F1, wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl-F1";
    EXPECT_FALSE(editor->IsEmpty());
    sim.Char(WXK_F2, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == PAUSED; }, 3000)) << "Ctrl-F2";
    sim.Char(WXK_F2, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl-F2 again";
    sim.Char(WXK_F3, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 3000)) << "Ctrl-F3";
    EXPECT_EQ(StatusText(), "Ready");

    editor->SetInsertionPoint(9);
    sim.Char(WXK_F1, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl-Shift-F1";
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), 9);
    sim.Char(WXK_F3, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 3000));

    // The commands that answer with a dialog: each expected dialog must be shown.
    wxTEST_DIALOG((sim.Char(WXK_F8, wxMOD_CONTROL), Pump(300)),
                  wxExpectDismissableModal<NarrixExportDlg>(wxID_CANCEL));
    wxTEST_DIALOG((sim.Char(',', wxMOD_CONTROL), Pump(300)),
                  wxExpectDismissableModal<NarrixVoiceSettingsDlg>(wxID_CANCEL));
    wxTEST_DIALOG((sim.Char('S', wxMOD_CONTROL), Pump(300)), wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    wxTEST_DIALOG((sim.Char('S', wxMOD_CONTROL | wxMOD_SHIFT), Pump(300)),
                  wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    wxTEST_DIALOG((sim.Char('N', wxMOD_CONTROL), Pump(300)),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    wxTEST_DIALOG((sim.Char('O', wxMOD_CONTROL), Pump(300)),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    EXPECT_FALSE(editor->IsEmpty()) << "Cancel keeps the document";

    sim.Char(WXK_F1);
    Pump(300);
    wxHtmlHelpController* help = wxGetApp().m_helpcontroller;
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->GetFrame(), nullptr) << "F1 opens the help viewer";
    help->GetFrame()->Close(true);
    Pump(100);
}

// Closing a second window of the same kind, so the application's own window stays.
class CloseTest : public testing::Test {
protected:
    void SetUp() override
    {
        other = new NarrixFrame(nullptr, ID_MAIN_FRAME, "Untitled", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_FRAME_STYLE);
        other->Show();
        Pump(20);
    }
    void TearDown() override
    {
        if (!Gone())
            other->Destroy();
        Pump(20);
        NarrixTTS::m_pRichEdit.store(TheFrame()->Getm_pRichEdit());
    }
    // Whether the window has been destroyed once pending deletions have run.
    bool Gone()
    {
        Pump(50);
        return !wxTopLevelWindows.Find(other);
    }
    NarrixFrame* other = nullptr;
};

TEST_F(CloseTest, EmptyDocumentClosesWithoutAQuestion)
{
    wxTEST_DIALOG(other->Close(), ExpectMessage("no question is asked").Optional());
    EXPECT_TRUE(Gone());
}

TEST_F(CloseTest, CancelKeepsTheWindowAndItsText)
{
    other->Getm_pRichEdit()->SetValue("keep me");
    wxTEST_DIALOG(other->Close(), ExpectMessage("Do you want to save your changes?", wxID_CANCEL, wxICON_QUESTION));
    EXPECT_FALSE(Gone());
    EXPECT_EQ(other->Getm_pRichEdit()->GetValue(), "keep me");
}

TEST_F(CloseTest, NoWhileSpeakingStopsTheSpeechAndCloses)
{
    other->Getm_pRichEdit()->SetValue("A sentence that takes a while to speak aloud.");
    other->ProcessCommand(ID_SPEAK);
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    wxTEST_DIALOG(other->Close(), ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
    EXPECT_TRUE(Gone());
}

TEST_F(CloseTest, YesThenCancellingTheSaveDialogStillCloses)
{
    other->Getm_pRichEdit()->SetValue("discarded");
    wxTEST_DIALOG(other->Close(), ExpectMessage("Do you want to save your changes?", wxID_YES),
                  wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    EXPECT_TRUE(Gone());
}

TEST_F(CloseTest, SettingsDialogGoesWithTheWindow)
{
    wxTEST_DIALOG(other->ProcessCommand(wxID_PREFERENCES),
                  wxExpectDismissableModal<NarrixVoiceSettingsDlg>(wxID_CANCEL));
    wxWindow* dlg = other->Getm_NarrixVoiceSettingsDlg();
    ASSERT_NE(dlg, nullptr);
    other->Close(true);
    Pump(50);
    EXPECT_EQ(wxTopLevelWindows.Find(dlg), nullptr);
}

} // namespace
