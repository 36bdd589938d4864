// Reading comfort in the real window: Next/Previous Sentence and Paragraph while speaking
// or paused, checked by the selection and by the samples the output is given; Stop
// keeping the reader's place and the view; the view following the spoken word in a long
// text and staying a while where the user scrolls it; Speak Clipboard reading in its own
// pane, and a selection handed over by a second start and heard at the sound server;
// File > Recent with a file that has gone; every shortcut with real keys after a voice
// is chosen and a spinner changed; Quit's save question; the file dialogs' filter names.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "app/NarrixClipboardPane.h"
#include "app/NarrixRecentFiles.h"
#include "document/NarrixSettings.h"
#include "app/NarrixSingleInstance.h"
#include "editor/NarrixRichEdit.h"
#include "editor/NarrixWordFollower.h"
#include "tests/support/MonitorRecording.h"
#include "tests/support/RecordingOutput.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

// The first `count` samples a rendering of `utf8` starts with, with the voice record's
// voice and values, as a channel would play them.
std::vector<int16_t> Rendered(const std::string& utf8, size_t count)
{
    struct Collect : SpeechRenderSink {
        size_t limit = 0;
        std::vector<int16_t> samples;
        bool Begin(int) override { return true; }
        bool Write(const int16_t* s, size_t n) override
        {
            samples.insert(samples.end(), s, s + n);
            return samples.size() < limit;
        }
    } sink;
    sink.limit = count;
    SpeechRenderSettings settings;
    if (const VoiceSpec* voice = Voice().Getm_pMacOSXSpManVoice()) {
        settings.hasVoice = true;
        settings.voice = *voice;
    }
    settings.pitch = Voice().Getm_pitch();
    settings.rate = Voice().Getm_speed();
    settings.volume = Voice().Getm_volume();
    settings.markup = Voice().Getm_isXML();
    SpeechRenderText(settings, utf8.data(), utf8.size(), sink);
    sink.samples.resize(std::min(count, sink.samples.size()));
    return sink.samples;
}

// The spoken words the window shows, each looked at as it is shown: the selection then.
// (A test that only polls may miss a word: a busy window can show two between two looks.)
class ShownWords : public wxEvtHandler {
public:
    explicit ShownWords(std::vector<wxTextCtrl*> texts) : m_texts(std::move(texts))
    {
        for (wxTextCtrl* text : m_texts)
            text->Bind(EVT_NARRIX_SPOKEN_WORD, &ShownWords::OnShown, this);
    }
    ~ShownWords() override
    {
        for (wxTextCtrl* text : m_texts)
            text->Unbind(EVT_NARRIX_SPOKEN_WORD, &ShownWords::OnShown, this);
    }
    bool Seen(wxTextCtrl* text, long pos) const
    {
        return std::find(m_seen.begin(), m_seen.end(), std::make_pair(text, pos)) != m_seen.end();
    }
    void Forget() { m_seen.clear(); }

private:
    void OnShown(wxCommandEvent& event)
    {
        event.Skip();
        wxTextCtrl* text = static_cast<wxTextCtrl*>(event.GetEventObject());
        long from = 0, to = 0;
        text->GetSelection(&from, &to);
        if (from == event.GetInt() && to > from)
            m_seen.emplace_back(text, from);
    }

    std::vector<wxTextCtrl*> m_texts;
    std::vector<std::pair<wxTextCtrl*, long>> m_seen;
};

class ReadingTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        words.reset(new ShownWords({editor, frame->Getm_clipboardpane()->GetText()}));
        editor->SetValue("");
        frame->Setm_filename("");
        // The default voice at its own values: a document opened by an earlier test may
        // have left a volume of 0.
        saved = Voice();
        Voice().Init();
        frame->SyncNarrixVoiceSettingsToolbarControls();
        frame->Raise();
        Focus(editor);
    }
    void TearDown() override
    {
        frame->ProcessCommand(ID_STOP_SPEAK);
        SpeechSetAudioOutputFactory(SpeechAudioOutputFactory());
        if (frame->Getm_clipboardpane()->IsShown()) {
            wxCommandEvent close(wxEVT_BUTTON, NarrixClipboardPane::ID_CLOSE_CLIPBOARD_PANE);
            frame->GetEventHandler()->ProcessEvent(close);
        }
        editor->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        Voice() = saved;
        frame->SyncNarrixVoiceSettingsToolbarControls();
        words.reset();
        Pump(20); // lets the toolkit settle before the next test; nothing to wait for
    }
    static void Focus(wxWindow* w)
    {
        w->SetFocus();
        PumpUntil([w] { return wxWindow::FindFocus() == w; }, 5000);
    }
    // Waits until a spoken word that starts at `pos` has been selected in `text` since the
    // last Forget().
    bool WordSelectedAt(wxTextCtrl* text, long pos, long timeoutMs = 20000)
    {
        return PumpUntil([&] { return words->Seen(text, pos); }, timeoutMs);
    }
    static bool SpeechStartsAt(long pos)
    {
        return PumpUntil([pos] { return NarrixTTS::m_gstartcursorpos.load() == pos; }, 5000);
    }
    // What the output of text `index` was given starts as the speech of `utf8`, not as
    // that of any of `others`. The engine's voice varies a little from one utterance to
    // the next, so the samples are compared by their loudness over time.
    static void ExpectPlayed(OutputRecordings& recordings, size_t index, const std::string& utf8,
                             const std::vector<std::string>& others)
    {
        const size_t count = 22050; // a second
        ASSERT_TRUE(PumpUntil([&] { return recordings.Samples(index).size() >= count; }, 20000)) << utf8;
        const std::vector<double> played = Envelope(recordings.Samples(index), count);
        const double same = Correlation(played, Envelope(Rendered(utf8, count), count));
        EXPECT_GT(same, 0.9) << "the output was not given the speech of: " << utf8;
        for (const std::string& other : others)
            EXPECT_GT(same, Correlation(played, Envelope(Rendered(other, count), count)) + 0.2)
                << "the output sounds as much like: " << other;
    }
    // The loudness of each hundredth of a second of the first `count` samples.
    static std::vector<double> Envelope(const std::vector<int16_t>& samples, size_t count)
    {
        std::vector<double> loudness;
        for (size_t block = 0; block + 220 <= std::min(count, samples.size()); block += 220) {
            double sum = 0;
            for (size_t i = block; i < block + 220; ++i)
                sum += double(samples[i]) * samples[i];
            loudness.push_back(std::sqrt(sum / 220));
        }
        return loudness;
    }
    static double Correlation(const std::vector<double>& a, const std::vector<double>& b)
    {
        const size_t n = std::min(a.size(), b.size());
        if (n < 2)
            return 0;
        double ma = 0, mb = 0;
        for (size_t i = 0; i < n; ++i)
            ma += a[i], mb += b[i];
        ma /= n, mb /= n;
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
            ab += (a[i] - ma) * (b[i] - mb);
            aa += (a[i] - ma) * (a[i] - ma);
            bb += (b[i] - mb) * (b[i] - mb);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    }
    long At(const wxString& text, const char* words) const { return long(text.find(words)); }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    NarrixVoice saved;
    std::unique_ptr<ShownWords> words;
};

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

// File > Recent: the files opened last, newest first, kept in the settings file; a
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
