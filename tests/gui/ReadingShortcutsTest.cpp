// Reading comfort in the real window, continued (see ReadingTest.cpp): File > Recent
// with a file that has gone; every shortcut with real keys after a voice is chosen and a
// spinner changed; Quit's save question; the file dialogs' filter names.
#include "ReadingTestFixture.h"

namespace {

// chosen one opens (after the save question); one that has gone is removed with a
// message and the document stays.
TEST_F(ReadingTest, RecentFilesOpenAndDropAFileThatHasGone)
{
    char tmpl[] = "/tmp/narrix-recent-XXXXXX";
    const wxString folder = mkdtemp(tmpl);
    const wxString first = folder + "/first.t2s", second = folder + "/second.t2s";
    WriteDocument(first.utf8_string(), kPlatformVoiceUnnamed, U"the first document");
    WriteDocument(second.utf8_string(), kPlatformVoiceUnnamed, U"the second document");
    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectFile(first));
    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectMessage("Do you want to save your changes?", wxID_NO),
                  ExpectFile(second));
    NarrixRecentFiles* recent = frame->Getm_recentfiles();
    EXPECT_EQ(recent->Path(wxID_FILE1), second);
    EXPECT_EQ(recent->Path(wxID_FILE2), first);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_RECENT_FILES));
    EXPECT_NE(frame->GetMenuBar()->FindItem(wxID_FILE1)->GetItemLabelText().Find("second.t2s"), wxNOT_FOUND);

    wxTEST_DIALOG(frame->ProcessCommand(wxID_FILE2), ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_EQ(editor->GetValue(), "the first document");
    EXPECT_EQ(recent->Path(wxID_FILE1), first) << "the chosen file comes first";

    wxRemoveFile(second);
    wxTEST_DIALOG(
        frame->ProcessCommand(wxID_FILE2),
        ExpectMessage("The file \"" + second + "\" no longer exists. It has been removed from the recent files."));
    EXPECT_EQ(editor->GetValue(), "the first document");
    EXPECT_EQ(recent->Path(wxID_FILE1), first);
    EXPECT_NE(recent->Path(wxID_FILE2), second);
    const std::vector<wxString> kept = NarrixSettings().ReadRecentFiles();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), first) << "kept for the next start";
    EXPECT_EQ(std::find(kept.begin(), kept.end(), second), kept.end());
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// Every speech shortcut, typed with real keys, wherever the focus is: after a voice is
// chosen in the chooser (from its list, with the keys), and after each spinner has been
// changed with its buttons.
TEST_F(ReadingTest, ShortcutsWorkAfterChoosingAVoiceAndChangingEachSpinner)
{
    const wxString text = "A first paragraph to be read aloud for a little while.\n"
                          "A second paragraph follows it, and a third one after it.\nThe third.";
    editor->SetValue(text);
    editor->SetInsertionPoint(0);
    wxUIActionSimulator sim;
    auto clickAt = [&](wxWindow* w, int fromRight) {
        const wxRect r = w->GetScreenRect();
        sim.MouseMove(r.GetRight() - fromRight, r.y + r.height / 2);
        Pump(50);
        sim.MouseClick();
        Pump(150);
    };
    auto speakingFromHere = [&](const char* where) {
        sim.Char(WXK_F1, wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl+F1 " << where;
        Pump(100);
    };
    auto theOthers = [&](const char* where) {
        sim.Char(WXK_DOWN, wxMOD_ALT);
        EXPECT_TRUE(SpeechStartsAt(At(text, "A second"))) << "Alt+Down " << where;
        sim.Char(WXK_F2, wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == PAUSED; }, 3000)) << "Ctrl+F2 " << where;
        sim.Char(WXK_F2, wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 3000)) << "Ctrl+F2 " << where;
        sim.Char(WXK_F3, wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 3000)) << "Ctrl+F3 " << where;
    };

    // The chooser: its list opened with the mouse, a voice chosen with the keys.
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    const int before = combo->GetSelection();
    clickAt(combo, 8);
    sim.Char(WXK_DOWN);
    Pump(50);
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetSelection() != before; }, 3000)) << "no voice chosen";
    speakingFromHere("after choosing a voice");
    sim.Char(WXK_F3, wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 3000));

    struct Spinner {
        NarrixVoiceSpin* spin;
        const char* name;
    } spinners[] = {{frame->Getm_speedspin(), "after the speed's + button"},
                    {frame->Getm_volumespin(), "after the volume's - button"}};
    for (const Spinner& s : spinners) {
        editor->SetInsertionPoint(0);
        const int value = s.spin->GetValue();
        // GTK's spin button: the entry, then - and + at its right end.
        clickAt(s.spin, s.spin == frame->Getm_speedspin() ? 8 : s.spin->GetSize().y + 8);
        EXPECT_NE(s.spin->GetValue(), value) << s.name;
        speakingFromHere(s.name);
        clickAt(s.spin, 8); // back into the spinner while it speaks
        theOthers(s.name);
    }
}

// Quit (Ctrl+Q) asks the save question as closing does; Cancel keeps the window.
TEST_F(ReadingTest, QuitAsksTheSaveQuestion)
{
    editor->SetValue("unsaved words");
    wxUIActionSimulator sim;
    wxTEST_DIALOG((sim.Char('Q', wxMOD_CONTROL), PumpUntilDialogsShown()),
                  ExpectMessage("Do you want to save your changes?", wxID_CANCEL));
    Pump(50); // a closing window would be gone now: a bounded look
    EXPECT_TRUE(wxTopLevelWindows.Find(frame));
    EXPECT_EQ(editor->GetValue(), "unsaved words");
}

TEST_F(ReadingTest, OpenAndSaveDialogsNameTheirFilter)
{
    for (int command : {ID_OPEN_DOCUMENT, ID_SAVE_AS_DOCUMENT}) {
        wxString wildcard;
        wxTEST_DIALOG(frame->ProcessCommand(command), LookAtFileDialog(nullptr, &wildcard));
        EXPECT_TRUE(wildcard.StartsWith("Narrix documents (*.t2s)|*.t2s")) << wildcard;
    }
}

} // namespace
