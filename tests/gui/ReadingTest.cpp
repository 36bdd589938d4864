// Reading comfort in the real window: Next/Previous Sentence and Paragraph while speaking
// or paused, checked by the selection and by the samples the output is given; Stop
// keeping the reader's place and the view; the view following the spoken word in a long
// text and staying a while where the user scrolls it; Speak Clipboard reading in its own
// pane, and a selection handed over by a second start and heard at the sound server.
// Recent files, shortcuts, Quit and the file dialogs: ReadingShortcutsTest.cpp.
#include "ReadingTestFixture.h"

namespace {

// Alt+Right and Alt+Left, typed during speech, go on from the next and the previous
// sentence: the speech starts there, its first word is selected, and the output plays
// what Speak from Cursor there would play. "Dr." and "Mr." do not end a sentence.
TEST_F(ReadingTest, NextAndPreviousSentenceLandOnTheirSentence)
{
    std::shared_ptr<OutputRecordings> recordings = OutputRecordings::Install(2);
    const wxString text = "Dr. Smith reads the first sentence aloud, slowly and clearly. Mr. Jones reads the second "
                          "one now, just as slowly. The third sentence follows after that one. And the fourth ends it.";
    editor->SetValue(text);
    editor->SetInsertionPoint(0);
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_TRUE(WordSelectedAt(editor, At(text, "first")));

    wxUIActionSimulator sim;
    const long second = At(text, "Mr. Jones");
    sim.Char(WXK_RIGHT, wxMOD_ALT);
    ASSERT_TRUE(SpeechStartsAt(second)) << "Next Sentence";
    EXPECT_EQ(StatusText(), "Speaking");
    EXPECT_TRUE(WordSelectedAt(editor, second));
    const long third = At(text, "The third");
    ExpectPlayed(*recordings, 1, text.Mid(second).utf8_string(), {text.utf8_string(), text.Mid(third).utf8_string()});

    ASSERT_TRUE(WordSelectedAt(editor, At(text, "second")));
    words->Forget();
    sim.Char(WXK_LEFT, wxMOD_ALT);
    ASSERT_TRUE(SpeechStartsAt(0)) << "Previous Sentence";
    EXPECT_TRUE(WordSelectedAt(editor, 0));
    ExpectPlayed(*recordings, 2, text.utf8_string(), {text.Mid(second).utf8_string(), text.Mid(third).utf8_string()});
    EXPECT_EQ(recordings->Count(), 3u);
}

// Alt+Down and Alt+Up go by paragraphs, also while paused (the speech then goes on from
// there); past the last paragraph there is nowhere to go and the speech goes on.
TEST_F(ReadingTest, NextAndPreviousParagraphAlsoWhilePaused)
{
    std::shared_ptr<OutputRecordings> recordings = OutputRecordings::Install(2);
    const wxString text = "First paragraph, its first sentence. Its second sentence.\n\n"
                          "Second paragraph begins here. It goes on for a while.\n"
                          "Third paragraph is a single line of words that takes a while.";
    editor->SetValue(text);
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_TRUE(WordSelectedAt(editor, At(text, "first sentence")));

    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(SpeechStartsAt(At(text, "Second paragraph")));
    ASSERT_TRUE(WordSelectedAt(editor, At(text, "Second paragraph")));

    sim.Char(WXK_F2, wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([] { return Voice().Getm_VoiceStatus() == PAUSED; }, 3000));
    const size_t texts = recordings->Count();
    sim.Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(SpeechStartsAt(At(text, "Third")));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    EXPECT_EQ(StatusText(), "Speaking");
    ExpectPlayed(*recordings, texts, text.Mid(At(text, "Third")).utf8_string(),
                 {text.utf8_string(), text.Mid(At(text, "Second paragraph")).utf8_string()});

    sim.Char(WXK_DOWN, wxMOD_ALT); // nothing after the last paragraph
    Pump(200);                     // a look for something that must not happen
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), At(text, "Third"));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);

    words->Forget();
    sim.Char(WXK_UP, wxMOD_ALT);
    ASSERT_TRUE(SpeechStartsAt(At(text, "Second paragraph")));
    EXPECT_TRUE(WordSelectedAt(editor, At(text, "Second paragraph")));
}

// A text long enough to scroll: lines numbered from 0.
wxString LongText(int lines)
{
    wxString text;
    for (int i = 0; i < lines; ++i)
        text += wxString::Format("Line %d of a long text that is read aloud to see the view follow it.\n", i);
    return text;
}

bool InView(wxTextCtrl* text, long pos)
{
    const int y = text->PositionToCoords(pos).y;
    return y >= 0 && y + text->GetCharHeight() <= text->GetClientSize().y;
}

// Where the view is (the text's top, in the control's coordinates) once any turn of it
// has come to rest.
int SettledView(wxTextCtrl* text)
{
    int view = text->PositionToCoords(0).y;
    for (int i = 0; i < 50; ++i) {
        Pump(100);
        const int now = text->PositionToCoords(0).y;
        if (now == view)
            break;
        view = now;
    }
    return view;
}

long SelectionStart(wxTextCtrl* text)
{
    long from = 0, to = 0;
    text->GetSelection(&from, &to);
    return from;
}

// The view turns to a spoken word below it, with the word near the top; words already
// in view move nothing; after the user scrolls away with the wheel the view stays there
// for a few seconds, then comes back to the spoken word.
TEST_F(ReadingTest, TheViewFollowsTheSpokenWordAndStaysWhereTheUserScrolls)
{
    OutputRecordings::Install(3);
    const wxString text = LongText(400);
    editor->SetValue(text);
    editor->SetInsertionPoint(0);
    editor->ShowPosition(0);
    Pump(100);
    const long line200 = At(text, "Line 200 ");
    ASSERT_FALSE(InView(editor, line200));
    editor->SetSelection(line200, line200);
    frame->ProcessCommand(ID_SPEAK_FROM_CURSOR);
    ASSERT_TRUE(WordSelectedAt(editor, line200));
    ASSERT_TRUE(PumpUntil([&] { return InView(editor, SelectionStart(editor)); }, 10000)) << "the view turned";
    const int view = SettledView(editor);
    EXPECT_LT(editor->PositionToCoords(line200).y, editor->GetClientSize().y / 2) << "the word near the top";

    // Words further on the same page leave the view where it is.
    ASSERT_TRUE(WordSelectedAt(editor, At(text, "Line 201 ")));
    EXPECT_EQ(editor->PositionToCoords(0).y, view);

    // The wheel, turned over the text as a user turns it.
    const wxPoint middle = editor->GetScreenPosition() + editor->GetSize() / 2;
    ASSERT_EQ(0,
              std::system(wxString::Format("xdotool mousemove %d %d click --repeat 12 --delay 10 4", middle.x, middle.y)
                              .utf8_string()
                              .c_str()));
    ASSERT_TRUE(PumpUntil([&] { return !InView(editor, SelectionStart(editor)); }, 3000)) << "scrolled away";
    const wxLongLong scrolled = wxGetLocalTimeMillis();
    const int away = SettledView(editor);
    PumpUntil([] { return false; }, 1700); // the view must stay: a bounded look
    EXPECT_EQ(editor->PositionToCoords(0).y, away) << "the view went back at once";
    ASSERT_TRUE(PumpUntil([&] { return InView(editor, SelectionStart(editor)); }, 10000)) << "never came back";
    EXPECT_GE(wxGetLocalTimeMillis() - scrolled, NarrixWordFollower::kStayAfterScroll.count() - 500);

    // Going on by a paragraph with Alt+Down is no scroll of the user's: the view goes on
    // following the speech at once, here read on from far below.
    const long before = NarrixTTS::m_gstartcursorpos.load();
    wxUIActionSimulator().Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(PumpUntil([&] { return NarrixTTS::m_gstartcursorpos.load() != before; }, 5000)) << "Next Paragraph";
    frame->ProcessCommand(ID_STOP_SPEAK);
    const long line350 = At(text, "Line 350 ");
    editor->SetSelection(line350, line350);
    frame->ProcessCommand(ID_SPEAK_FROM_CURSOR);
    ASSERT_TRUE(WordSelectedAt(editor, line350));
    EXPECT_TRUE(PumpUntil([&] { return InView(editor, line350); }, 3000)) << "the view stayed after Alt+Down";
}

// Stop leaves the insertion point at the start of the word being spoken and the view
// where it was, so that Speak from Cursor goes on from there.
TEST_F(ReadingTest, StopKeepsTheReadersPlaceAndTheView)
{
    OutputRecordings::Install(2);
    const wxString text = LongText(300);
    editor->SetValue(text);
    const long line150 = At(text, "Line 150 ");
    editor->SetSelection(line150, line150);
    frame->ProcessCommand(ID_SPEAK_FROM_CURSOR);
    const long later = At(text, "long text that is read aloud to see the view follow it.\nLine 151");
    ASSERT_TRUE(WordSelectedAt(editor, later));
    const int view = SettledView(editor);
    frame->ProcessCommand(ID_STOP_SPEAK);
    const long heard = NarrixTTS::m_gspokenpos.load();
    EXPECT_GE(heard, later);
    EXPECT_EQ(editor->GetInsertionPoint(), heard);
    EXPECT_TRUE(wxIsalpha(text[size_t(heard)]) && text[size_t(heard - 1)] == ' ') << "at the start of a word";
    Pump(200); // the view must not move afterwards either: a bounded look
    EXPECT_EQ(editor->PositionToCoords(0).y, view);

    frame->ProcessCommand(ID_SPEAK_FROM_CURSOR);
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), heard) << "Speak from Cursor goes on from there";
}

void SetClipboardText(const wxString& text, bool primary)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->UsePrimarySelection(primary);
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->UsePrimarySelection(false);
    wxTheClipboard->Close();
}

// Speak Clipboard reads the copied text in its own pane, selecting its words there; the
// document, its insertion point and its name stay as they were.
TEST_F(ReadingTest, SpeakClipboardReadsInItsPaneAndLeavesTheDocumentAlone)
{
    OutputRecordings::Install(2);
    editor->SetValue("My own document stays as it is.");
    editor->SetInsertionPoint(7);
    frame->Setm_filename("/tmp/mine.t2s");
    const wxString copied = "Copied in another program. And read aloud at once.";
    SetClipboardText(copied, false);
    frame->ProcessCommand(ID_SPEAK_CLIPBOARD);
    NarrixClipboardPane* pane = frame->Getm_clipboardpane();
    ASSERT_TRUE(pane->IsShown());
    EXPECT_EQ(pane->GetText()->GetValue(), copied);
    EXPECT_EQ(StatusText(), "Speaking");
    EXPECT_TRUE(WordSelectedAt(pane->GetText(), At(copied, "another")));
    EXPECT_EQ(editor->GetValue(), "My own document stays as it is.");
    EXPECT_EQ(editor->GetInsertionPoint(), 7);
    EXPECT_EQ(frame->Getm_filename(), "/tmp/mine.t2s");

    // Next Sentence works in the pane as in the editor; Stop keeps the place there.
    frame->ProcessCommand(ID_NEXT_SENTENCE);
    EXPECT_TRUE(SpeechStartsAt(At(copied, "And")));
    EXPECT_TRUE(WordSelectedAt(pane->GetText(), At(copied, "And")));
    frame->ProcessCommand(ID_STOP_SPEAK);
    EXPECT_EQ(pane->GetText()->GetInsertionPoint(), NarrixTTS::m_gspokenpos.load());
    EXPECT_EQ(editor->GetInsertionPoint(), 7);

    SetClipboardText(" \n ", false);
    wxTEST_DIALOG(frame->ProcessCommand(ID_SPEAK_CLIPBOARD),
                  ExpectMessage("The clipboard holds no text to be spoken."));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
}

// What `narrix --speak-selection` does from a second start: the request reaches the
// running window, which reads the text selected in another program (X's primary
// selection) at once; it is heard at the sound server.
TEST_F(ReadingTest, ASelectionHandedOverByASecondStartIsHeard)
{
    const wxString selected = "Selected in another program and read aloud by a desktop shortcut.";
    SetClipboardText(selected, true);
    char folder[] = "/tmp/narrix-heard-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    double heard = -1;
    {
        MonitorRecording recording(std::string(folder) + "/selection.wav");
        std::atomic<bool> accepted{false};
        std::thread second([&] { accepted = NarrixSingleInstance().SendToRunning("--speak-selection"); });
        ASSERT_TRUE(PumpUntil([&] { return Voice().Getm_VoiceStatus() == SPEAKING; }, 10000));
        second.join();
        EXPECT_TRUE(accepted);
        EXPECT_EQ(frame->Getm_clipboardpane()->GetText()->GetValue(), selected);
        EXPECT_TRUE(WordSelectedAt(frame->Getm_clipboardpane()->GetText(), At(selected, "another"), 10000));
        PumpUntil([] { return false; }, 1000); // a second of speech for the recording
        heard = recording.Finish();
    }
    EXPECT_GT(heard, 0.002) << "nothing was heard";
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
