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

// The voice is a static of the frame class, so it is shared by all windows and tests. A status set
// in one test is still there in the next unless it is put back.
NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

class MainWindowTest : public testing::Test {
protected:
    // The tests share the application's one window. Typed keys go to whatever has the focus, so
    // the editor has to hold it before a test begins; a missing window ends the test here, before
    // the pointer is used.
    void SetUp() override
    {
        frame = TheFrame();
        ASSERT_NE(frame, nullptr);
        editor = frame->Getm_pRichEdit();
        frame->Raise();
        editor->SetFocus();
        PumpUntil([&] { return HasFocus(editor); }, 5000);
    }
    // Stopping comes first because a test may end while speech is running, as the routing test
    // does. Text and file name are then emptied, so the next test meets no save question or name
    // from this one.
    void TearDown() override
    {
        // Leave an idle window with no document behind.
        frame->ProcessCommand(ID_STOP_SPEAK);
        editor->SetValue("");
        frame->Setm_filename("");
        Pump(20); // lets the toolkit settle before the next test; nothing to wait for
    }
    // Asks the main toolbar only; the voice controls sit in a second bar, and the tests check
    // those through the controls themselves.
    bool ToolEnabled(int id) { return frame->GetToolBar()->GetToolEnabled(id); }
    static bool HasFocus(wxWindow* w) { return wxWindow::FindFocus() == w; }
    // Gives `w` the keyboard focus and waits until it has it.
    static void Focus(wxWindow* w)
    {
        w->SetFocus();
        PumpUntil([w] { return HasFocus(w); }, 5000);
    }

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
    // Full width and nine tenths of the height, cut down to a whole number: a work area 1055 high
    // gives 949.5 and so a window of 949.
    EXPECT_EQ(frame->GetSize(), wxSize(work.width, int(work.height * 0.9)));
}

TEST_F(MainWindowTest, ToolBarHoldsItsToolsAndControlsInOrder)
{
    // Two rows: the tools, then the voice controls and Help.
    wxToolBar* bar = frame->GetToolBar();
    const int expected[] = {ID_NEW_DOCUMENT, ID_OPEN_DOCUMENT, ID_SAVE_DOCUMENT, wxID_SEPARATOR,
                            ID_SPEAK,        ID_PAUSE_RESUME,  ID_STOP_SPEAK,    wxID_SEPARATOR,
                            ID_EXPORT,       wxID_SEPARATOR,   wxID_PREFERENCES};
    // Separators count as tools, so the count is 11 with the three of them. The check is fatal
    // because the loop takes a tool from each of these positions.
    ASSERT_EQ(bar->GetToolsCount(), WXSIZEOF(expected));
    for (size_t i = 0; i < WXSIZEOF(expected); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(int(i));
        if (expected[i] == wxID_SEPARATOR)
            EXPECT_TRUE(tool->IsSeparator()) << i;
        else
            EXPECT_EQ(tool->GetId(), expected[i]) << i;
    }
    wxToolBar* row2 = frame->Getm_voicebar();
    ASSERT_EQ(row2->GetToolsCount(), 8u);
    // The controls stand at the odd positions. The casts give both sides the same pointer type for
    // the comparison.
    EXPECT_EQ(row2->GetToolByPos(1)->GetControl(), (wxControl*)frame->Getm_voicecombo());
    EXPECT_EQ(row2->GetToolByPos(3)->GetControl(), (wxControl*)frame->Getm_speedspin());
    EXPECT_EQ(row2->GetToolByPos(5)->GetControl(), (wxControl*)frame->Getm_volumespin());
    EXPECT_EQ(row2->GetToolByPos(7)->GetId(), wxID_HELP);
    EXPECT_EQ(bar->FindById(ID_PAUSE_RESUME)->GetLabel(), "Pause");
}

TEST_F(MainWindowTest, SyncFrameWithVoiceFollowsTheStatusTable)
{
    struct Row {
        // A plain int rather than the enum, so that the last row can try 7, a status outside the
        // three named ones, which must be shown like idle.
        int status;
        const char* text;
        // One flag decides four checks: the voice list and Speak are enabled when it is true,
        // Pause and Stop when it is false. The speed spinner does not depend on it and stays
        // enabled in each row.
        bool idle;
    } rows[] = {{SPEAKING, "Speaking", false}, {PAUSED, "Paused", false}, {IDLE, "Ready", true}, {7, "Ready", true}};
    for (const Row& row : rows) {
        // The status is set by hand with no speech behind it, so only the display is tested.
        Voice().Setm_VoiceStatus(static_cast<VoiceStatus>(row.status));
        frame->SyncFrameWithVoice();
        EXPECT_EQ(StatusText(), row.text);
        EXPECT_EQ(frame->Getm_voicecombo()->IsEnabled(), row.idle) << row.text;
        EXPECT_EQ(ToolEnabled(ID_SPEAK), row.idle) << row.text;
        EXPECT_EQ(ToolEnabled(ID_PAUSE_RESUME), !row.idle) << row.text;
        EXPECT_EQ(ToolEnabled(ID_STOP_SPEAK), !row.idle) << row.text;
        EXPECT_TRUE(frame->Getm_speedspin()->IsEnabled());
    }
    // The last row leaves 7 in the shared voice, which later tests would otherwise start with.
    Voice().Setm_VoiceStatus(IDLE);
    frame->SyncFrameWithVoice();
}

TEST_F(MainWindowTest, SpeakFromTheMenuSpeaksButTheEditorsTenThousandFourteenClears)
{
    editor->SetValue("Hello there, this is a test of routing.");
    // Sent to the window and not through the editor, so the number means Speak here and the text
    // must survive.
    frame->ProcessCommand(ID_SPEAK);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    EXPECT_EQ(StatusText(), "Speaking");
    EXPECT_FALSE(editor->IsEmpty());
    frame->ProcessCommand(ID_STOP_SPEAK);
    EXPECT_EQ(StatusText(), "Ready");

    // The context menu's Clear All reaches the editor's table first and stops there.
    wxCommandEvent clear(wxEVT_MENU, ID_RICH_EDIT_CLEAR_ALL);
    clear.SetEventObject(editor);
    // Starts at the editor's handler, from where an unhandled command would climb to the parent
    // windows. The idle status below shows that it did not reach the frame, where the same number
    // starts speech.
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
    // "One " is four characters long, so speech starts at the "t" of "two".
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), 4);
}

TEST_F(MainWindowTest, EditClearAllEmptiesTheEditorOnceTheHandlerHasReturned)
{
    editor->SetValue("some text");
    frame->Setm_filename("/tmp/kept.t2s");
    frame->ProcessCommand(ID_CLEAR_ALL);
    // The text must still be there when the command returns, since the clearing is put off until
    // events run; the wait that follows lets it happen. The editor's own Clear All, by contrast,
    // empties the text at once.
    EXPECT_FALSE(editor->IsEmpty());
    PumpUntil([&] { return editor->IsEmpty(); }, 10000);
    EXPECT_TRUE(editor->IsEmpty());
    // Clearing the text does not part the window from its document, so the name stays. The path is
    // a mere marker and no file needs to exist there.
    EXPECT_EQ(frame->Getm_filename(), "/tmp/kept.t2s");
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
}

TEST_F(MainWindowTest, EditMenuActsOnTheFocusedEditor)
{
    wxMenu* edit = frame->GetMenuBar()->GetMenu(2);
    editor->SetValue("alpha beta");
    editor->SetInsertionPoint(0);
    // IsEnabled() tells the state of the last update, so the menu has to be refreshed after each
    // change of selection or text before it is asked.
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

    // Positions 0 to 6 take in "alpha" and the space after it, which leaves "beta". One undo must
    // bring all six characters back.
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
    Focus(editor);
    sim.Text("one two");
    PumpUntil([&] { return editor->GetValue() == "one two"; }, 10000);
    // Fatal, because the undo steps below mean nothing if the typed keys did not arrive in full.
    ASSERT_EQ(editor->GetValue(), "one two");
    sim.Char('Z', wxMOD_CONTROL);
    // A space belongs to the word before it: the first undo takes "two" and leaves "one " with its
    // space, the second takes the rest.
    PumpUntil([&] { return editor->GetValue() == "one "; }, 10000);
    EXPECT_EQ(editor->GetValue(), "one ");
    sim.Char('Z', wxMOD_CONTROL);
    PumpUntil([&] { return editor->GetValue() == ""; }, 10000);
    EXPECT_EQ(editor->GetValue(), "");

    // Clear All can be taken back too.
    editor->SetValue("kept text");
    frame->ProcessCommand(ID_CLEAR_ALL);
    // Clear All works only once events run, so an undo sent without this wait would come before
    // there is a clearing to take back.
    PumpUntil([&] { return editor->IsEmpty(); }, 10000);
    frame->ProcessCommand(wxID_UNDO);
    EXPECT_EQ(editor->GetValue(), "kept text");
}

// With a spinner focused, Edit > Undo (or Ctrl+Z, which the spinner has no use for)
// does not take back the editor's last edit out of sight.
TEST_F(MainWindowTest, EditCommandsDoNotReachTheEditorFromAnotherControl)
{
    editor->SetValue("");
    Focus(editor);
    editor->WriteText("kept");
    // Makes sure there is an edit that could be undone; without one, the text staying "kept" would
    // prove nothing about the focus.
    ASSERT_TRUE(editor->CanUndo());
    Focus(frame->Getm_speedspin());
    wxMenu* edit = frame->GetMenuBar()->GetMenu(2);
    edit->UpdateUI(frame);
    EXPECT_FALSE(edit->IsEnabled(wxID_UNDO));
    frame->ProcessCommand(wxID_UNDO);
    wxUIActionSimulator sim;
    sim.Char('Z', wxMOD_CONTROL);
    // Checks that the key does NOT reach the editor: there is no event to wait for,
    // so the look is a bounded wait.
    Pump(100);
    EXPECT_EQ(editor->GetValue(), "kept");

    // The counterpart: with the focus back in the editor, the same command does undo the edit, so
    // it was the focus that held it back before.
    Focus(editor);
    edit->UpdateUI(frame);
    EXPECT_TRUE(edit->IsEnabled(wxID_UNDO));
    frame->ProcessCommand(wxID_UNDO);
    EXPECT_EQ(editor->GetValue(), "");
}

TEST_F(MainWindowTest, ContextMenuEnablesItemsByTheEditorsState)
{
    editor->SetValue("");
    // The items' states are worked out in this call, so it has to follow each change of text or
    // selection. `menu` is fetched once and read again after the second call, which relies on the
    // same menu being updated in place.
    editor->UpdateContextMenu();
    wxMenu* menu = editor->GetContextMenu();
    EXPECT_FALSE(menu->IsEnabled(wxID_CUT));
    EXPECT_FALSE(menu->IsEnabled(wxID_COPY));
    EXPECT_TRUE(menu->IsEnabled(wxID_SELECTALL));
    // Clear stays enabled even with no text and no selection; Cut and Copy alone follow the
    // selection here.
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
    // 13 characters plus an opening tag of 35 and a closing tag of 10 make 58. The opening tag
    // starts at 4, so the selected "45678" moves to 39 and the closing tag follows at 44.
    EXPECT_EQ(text.length(), 58u);
    EXPECT_EQ(text.Mid(4, 35), "<prosody pitch=\"high\" speed=\"+150\">");
    EXPECT_EQ(text.Mid(39, 5), "45678");
    EXPECT_EQ(text.Mid(44, 10), "</prosody>");

    editor->SetValue("ab");
    // With a cursor and no selection, the tag goes in at that place and nothing is wrapped or
    // replaced.
    editor->SetInsertionPoint(1);
    wxCommandEvent start(wxEVT_MENU, ID_RICH_EDIT_START_BREAK);
    editor->GetEventHandler()->ProcessEvent(start);
    EXPECT_EQ(editor->GetValue(), "a<break type=\"start\">b");
}

// Every accelerator, typed into the focused editor as a user would.
TEST_F(MainWindowTest, AcceleratorsWorkFromTheFocusedEditor)
{
    wxUIActionSimulator sim;
    // Long enough that speech does not end by itself between the keys for pausing, resuming and
    // stopping.
    editor->SetValue("Speaking from the keyboard takes a little while to finish, so there is time.");
    editor->SetInsertionPoint(0);
    Focus(editor);

    sim.Char(WXK_F1, wxMOD_CONTROL);
    // Fatal, since the pause and stop keys need running speech. The wait is needed because a
    // simulated key is handled only when events are pumped.
    ASSERT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl-F1";
    EXPECT_FALSE(editor->IsEmpty());
    sim.Char(WXK_F2, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == PAUSED; }, 3000)) << "Ctrl-F2";
    // The same key pauses and resumes, depending on the status it finds.
    sim.Char(WXK_F2, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl-F2 again";
    sim.Char(WXK_F3, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 3000)) << "Ctrl-F3";
    EXPECT_EQ(StatusText(), "Ready");

    // "Speaking " has nine characters, so the cursor stands before "from".
    editor->SetInsertionPoint(9);
    sim.Char(WXK_F1, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl-Shift-F1";
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), 9);
    sim.Char(WXK_F3, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 3000));

    // The commands that answer with a dialog: each expected dialog must be shown.
    wxTEST_DIALOG((sim.Char(WXK_F8, wxMOD_CONTROL), PumpUntilDialogsShown()),
                  wxExpectDismissableModal<NarrixExportDlg>(wxID_CANCEL));
    // The inner parentheses make the key and the wait one macro argument joined by the comma
    // operator. The wait has to run inside the macro, while the hook that answers the dialog is in
    // place.
    wxTEST_DIALOG((sim.Char(',', wxMOD_CONTROL), PumpUntilDialogsShown()),
                  wxExpectDismissableModal<NarrixVoiceSettingsDlg>(wxID_CANCEL));
    // The document has no file name, so plain Save opens the file dialog just as Save As does
    // below.
    wxTEST_DIALOG((sim.Char('S', wxMOD_CONTROL), PumpUntilDialogsShown()),
                  wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    wxTEST_DIALOG((sim.Char('S', wxMOD_CONTROL | wxMOD_SHIFT), PumpUntilDialogsShown()),
                  wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    // New and Open both ask first because the editor holds text. Cancel keeps that text, so the
    // second question can come up as well.
    wxTEST_DIALOG((sim.Char('N', wxMOD_CONTROL), PumpUntilDialogsShown()),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    wxTEST_DIALOG((sim.Char('O', wxMOD_CONTROL), PumpUntilDialogsShown()),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    EXPECT_FALSE(editor->IsEmpty()) << "Cancel keeps the document";

    // The pointer is taken before the key is sent, so the controller must exist by then; its frame
    // appears only after F1.
    wxHtmlHelpController* help = wxGetApp().m_helpcontroller;
    sim.Char(WXK_F1);
    PumpUntil([&] { return help && help->GetFrame(); }, 10000);
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->GetFrame(), nullptr) << "F1 opens the help viewer";
    wxWindow* viewer = help->GetFrame();
    // Closes the viewer and waits for it to go, so that it cannot hold the focus in later tests.
    // After this the pointer is just looked up in the list of windows, not followed.
    viewer->Close(true);
    PumpUntil([&] { return !wxTopLevelWindows.Find(viewer); }, 10000);
}

// Closing a second window of the same kind, so the application's own window stays.
class CloseTest : public testing::Test {
protected:
    // The frame is created with new and deletes itself when it is destroyed, so no test deletes
    // it.
    void SetUp() override
    {
        other = new NarrixFrame(nullptr, ID_MAIN_FRAME, "Untitled", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_FRAME_STYLE);
        other->Show();
        Pump(20); // lets the toolkit settle before the test acts; nothing to wait for
    }
    void TearDown() override
    {
        // A window that a test has kept open is removed with Destroy(), which skips the close
        // handler and so its save question.
        if (!Gone(kStaysMs))
            other->Destroy();
        Gone();
        // Speech works with one shared editor pointer. It is set back to the application's editor,
        // so that it cannot be left on the one destroyed with this window.
        NarrixTTS::m_pRichEdit.store(TheFrame()->Getm_pRichEdit());
    }
    // Whether the window is destroyed (pending deletions run) within `patienceMs`.
    bool Gone(long patienceMs = 10000)
    {
        // Find() compares addresses and does not look into the window, so asking is valid even
        // after `other` has been deleted.
        return PumpUntil([this] { return !wxTopLevelWindows.Find(other); }, patienceMs);
    }
    // How long a window that must stay is watched: there is no event that says it
    // stays, so the look is a bounded wait.
    static constexpr long kStaysMs = 50;
    NarrixFrame* other = nullptr;
};

TEST_F(CloseTest, EmptyDocumentClosesWithoutAQuestion)
{
    // Optional() because no dialog should come; without it the macro would report the expected
    // dialog as missing.
    wxTEST_DIALOG(other->Close(), ExpectMessage("no question is asked").Optional());
    EXPECT_TRUE(Gone());
}

TEST_F(CloseTest, CancelKeepsTheWindowAndItsText)
{
    other->Getm_pRichEdit()->SetValue("keep me");
    wxTEST_DIALOG(other->Close(), ExpectMessage("Do you want to save your changes?", wxID_CANCEL, wxICON_QUESTION));
    EXPECT_FALSE(Gone(kStaysMs));
    EXPECT_EQ(other->Getm_pRichEdit()->GetValue(), "keep me");
}

TEST_F(CloseTest, NoWhileSpeakingStopsTheSpeechAndCloses)
{
    other->Getm_pRichEdit()->SetValue("A sentence that takes a while to speak aloud.");
    other->ProcessCommand(ID_SPEAK);
    // The close has to meet speech that is really running, or the idle status checked afterwards
    // would say nothing.
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    wxTEST_DIALOG(other->Close(), ExpectMessage("Do you want to save your changes?", wxID_NO));
    // Checked without pumping events first, so the speech must have been stopped by the time
    // Close() returned.
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
    EXPECT_TRUE(Gone());
}

TEST_F(CloseTest, YesThenCancellingTheSaveDialogKeepsTheWindow)
{
    other->Getm_pRichEdit()->SetValue("kept");
    // The two expectations are met in this order: Yes leads to the save dialog, since the text has
    // no file name, and cancelling that one must call off the closing too.
    wxTEST_DIALOG(other->Close(), ExpectMessage("Do you want to save your changes?", wxID_YES),
                  wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    EXPECT_FALSE(Gone());
    EXPECT_EQ(other->Getm_pRichEdit()->GetValue(), "kept");
}

TEST_F(CloseTest, SettingsDialogGoesWithTheWindow)
{
    wxTEST_DIALOG(other->ProcessCommand(wxID_PREFERENCES),
                  wxExpectDismissableModal<NarrixVoiceSettingsDlg>(wxID_CANCEL));
    // Cancel ends the dialog but does not destroy it; the frame keeps the object, and that is what
    // must disappear with the window.
    wxWindow* dlg = other->Getm_NarrixVoiceSettingsDlg();
    ASSERT_NE(dlg, nullptr);
    // A forced close cannot be refused. The dialog is deleted later, while events run, so the test
    // waits for it to leave the list of top-level windows and compares no more than its address.
    other->Close(true);
    PumpUntil([&] { return !wxTopLevelWindows.Find(dlg); }, 10000);
    EXPECT_EQ(wxTopLevelWindows.Find(dlg), nullptr);
}

} // namespace
