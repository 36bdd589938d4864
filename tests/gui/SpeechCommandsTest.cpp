// The speech commands from the window: their guards and messages, the text and start
// position each takes, the spoken word selected at its own characters for any text,
// Pause/Resume/Stop as the status bar and the tools show them, and the end of speech.
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include <functional>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

class SpeechCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        editor->SetValue("");
        Voice().Setm_highlightWords(true);
    }
    void TearDown() override
    {
        frame->ProcessCommand(ID_STOP_SPEAK);
        Voice().Setm_highlightWords(true);
        editor->SetValue("");
        Pump(20); // lets the toolkit settle before the next test; nothing to wait for
    }
    // Gives `w` the keyboard focus and waits until it has it.
    static void Focus(wxWindow* w)
    {
        w->SetFocus();
        PumpUntil([w] { return wxWindow::FindFocus() == w; }, 5000);
    }
    // Whether a word (or any stretch of text) is selected in the editor.
    bool Selected() const
    {
        long from = 0, to = 0;
        editor->GetSelection(&from, &to);
        return from != to;
    }
    // Runs until the status returns to idle, collecting every selection shown but
    // the one the user made before speaking.
    std::vector<std::pair<long, long>> SelectionsUntilIdle(std::pair<long, long> users = {0, 0})
    {
        const long timeoutMs = 60000;
        std::vector<std::pair<long, long>> seen;
        PumpUntil(
            [&] {
                long from = 0, to = 0;
                editor->GetSelection(&from, &to);
                if (from != to && std::make_pair(from, to) != users &&
                    (seen.empty() || seen.back() != std::make_pair(from, to)))
                    seen.emplace_back(from, to);
                return Voice().Getm_VoiceStatus() == IDLE;
            },
            timeoutMs);
        // The end of speech reaches the window through its queue.
        PumpUntil([&] { return StatusText() == "Ready" && editor->GetInsertionPoint() == 0; }, 10000);
        return seen;
    }
    bool ToolEnabled(int id) { return frame->GetToolBar()->GetToolEnabled(id); }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
};

TEST_F(SpeechCommandsTest, RefusalsShowTheirMessagesAndStayIdle)
{
    wxTEST_DIALOG(frame->ProcessCommand(ID_SPEAK), ExpectMessage("Please enter text to be spoken."));
    wxTEST_DIALOG(frame->ProcessCommand(ID_SPEAK_FROM_CURSOR), ExpectMessage("Please enter text to be spoken."));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);

    editor->SetValue("Some words.");
    editor->SetInsertionPointEnd();
    wxTEST_DIALOG(frame->ProcessCommand(ID_SPEAK_FROM_CURSOR),
                  ExpectMessage("Please place the cursor before the first word of the text you want to be spoken."));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
    EXPECT_EQ(StatusText(), "Ready");

    editor->SetInsertionPoint(0);
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    // Speak again is ignored without a word; Speak from Cursor explains itself.
    wxTEST_DIALOG(frame->ProcessCommand(ID_SPEAK), ExpectMessage("nothing is shown").Optional());
    wxTEST_DIALOG(
        frame->ProcessCommand(ID_SPEAK_FROM_CURSOR),
        ExpectMessage("This feature can only be used when the voice is idle.\n\nPlease stop the voice and try again."));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
}

TEST_F(SpeechCommandsTest, PauseResumeStopShowInTheStatusBarAndTools)
{
    // Pause/Resume while idle changes nothing at all.
    frame->SetStatusText("untouched");
    frame->ProcessCommand(ID_PAUSE_RESUME);
    EXPECT_EQ(StatusText(), "untouched");

    editor->SetValue("A text that is long enough to pause in the middle of it and to stop it then.");
    frame->ProcessCommand(ID_SPEAK);
    EXPECT_EQ(StatusText(), "Speaking");
    EXPECT_FALSE(ToolEnabled(ID_SPEAK));
    EXPECT_TRUE(ToolEnabled(ID_PAUSE_RESUME));
    EXPECT_FALSE(frame->Getm_voicecombo()->IsEnabled());

    frame->ProcessCommand(ID_PAUSE_RESUME);
    EXPECT_EQ(StatusText(), "Paused");
    EXPECT_TRUE(ToolEnabled(ID_STOP_SPEAK));
    // The status must stay Paused while notifications of the speech come in: a look
    // for something that must not happen, so a bounded wait.
    Pump(300);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), PAUSED);
    frame->ProcessCommand(ID_PAUSE_RESUME);
    EXPECT_EQ(StatusText(), "Speaking");

    // Stop keeps the reader's place: the insertion point at the start of the word that
    // was being spoken (the speech's start before the first word is heard).
    editor->SetInsertionPoint(20);
    frame->ProcessCommand(ID_STOP_SPEAK);
    EXPECT_EQ(StatusText(), "Ready");
    const long heard = NarrixTTS::m_gspokenpos.load();
    EXPECT_EQ(editor->GetInsertionPoint(), heard < 0 ? 0 : heard);
    EXPECT_TRUE(ToolEnabled(ID_SPEAK));
    EXPECT_FALSE(ToolEnabled(ID_STOP_SPEAK));
    EXPECT_TRUE(frame->Getm_voicecombo()->IsEnabled());
    // Nothing queued by the stopped speech may bring it back: a bounded wait.
    Pump(300);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);

    // Stop while idle leaves the insertion point where it is.
    editor->SetInsertionPoint(5);
    frame->ProcessCommand(ID_STOP_SPEAK);
    EXPECT_EQ(editor->GetInsertionPoint(), 5);
}

// Each spoken word is selected at its own characters: the selection spells a word
// of the text, and every word is reached in order, whatever the characters.
TEST_F(SpeechCommandsTest, SpokenWordsAreSelectedAtTheirOwnCharacters)
{
    struct Case {
        const char* text;
        long from, to; // the selection spoken, or 0,0 for the whole text
        std::set<wxString> mustSee;
    } cases[] = {
        {"Say hello world now and later.", 4, 15, {"hello", "world"}},
        {"Grüße aus Köln, Привет мир, ça va?", 0, 0, {"Grüße", "aus", "Köln", "Привет", "мир", "va"}},
        {"Grüße aus Köln, Привет мир, ça va?", 16, 26, {"Привет", "мир"}},
        {"Emoji 😀 then <b>bold</b> text.", 0, 0, {"Emoji", "then", "text"}},
    };
    for (const Case& c : cases) {
        const wxString text = wxString::FromUTF8(c.text);
        editor->SetValue(text);
        if (c.to)
            editor->SetSelection(c.from, c.to);
        frame->ProcessCommand(ID_SPEAK);
        ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING) << c.text;
        EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), c.from);

        std::set<wxString> seen;
        long last = -1;
        for (auto [from, to] : SelectionsUntilIdle({c.from, c.to})) {
            const wxString word = text.Mid(from, to - from);
            EXPECT_GE(from, c.from) << c.text;
            if (c.to) {
                EXPECT_LE(to, c.to) << c.text;
            }
            EXPECT_GT(from, last) << "words come in order: " << word;
            last = from;
            // A whole word: no blank inside, nothing cut at either end.
            EXPECT_EQ(word.find_first_of(" \n"), wxString::npos) << word;
            EXPECT_TRUE(from == 0 || !wxIsalnum(text[from - 1])) << word;
            EXPECT_TRUE(to == long(text.length()) || !wxIsalnum(text[to])) << word;
            seen.insert(word);
        }
        for (const wxString& w : c.mustSee)
            EXPECT_TRUE(seen.count(w)) << "never selected: " << w.utf8_string() << " in " << c.text;
        EXPECT_EQ(StatusText(), "Ready");
        EXPECT_EQ(editor->GetInsertionPoint(), 0) << "the end of speech returns to the start";
    }
}

// A voice of the second engine, through the real engine and sound server: every word
// selected whole and in order, for a text with punctuation, numbers and abbreviations.
TEST_F(SpeechCommandsTest, AFliteVoicesWordsAreSelectedWholeAndInOrder)
{
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    const int slt = combo->FindString(wxString::FromUTF8("English (America) slt \xE2\x80\x94 flite"), true);
    if (slt == wxNOT_FOUND)
        GTEST_SKIP() << "flite is not installed";
    const NarrixVoice saved = Voice();
    combo->SetSelection(slt);
    wxCommandEvent select(wxEVT_COMBOBOX, ID_VOICE_COMBO);
    select.SetEventObject(combo);
    select.SetInt(slt);
    combo->GetEventHandler()->ProcessEvent(select);
    Voice().Setm_speed(300 << 16);

    const wxString text = "Dr. Smith paid $1,234 on May 3rd, didn't he? Yes: 42 times.";
    editor->SetValue(text);
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    std::vector<wxString> words;
    long last = -1;
    for (auto [from, to] : SelectionsUntilIdle()) {
        EXPECT_GT(from, last);
        last = from;
        words.push_back(text.Mid(from, to - from));
    }
    const std::vector<wxString> expected = {"Dr",  "Smith",  "paid", "$1,234", "on", "May",
                                            "3rd", "didn't", "he",   "Yes",    "42", "times"};
    EXPECT_EQ(expected, words);
    Voice() = saved;
    frame->SyncNarrixVoiceSettingsToolbarControls();
}

TEST_F(SpeechCommandsTest, SpeakFromCursorSpeaksToTheEndAndLeavesTheFocus)
{
    const wxString text = "First part. Second part here.";
    editor->SetValue(text);
    editor->SetSelection(12, 18); // "Second"
    frame->GetToolBar()->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() != editor; }, 5000);
    frame->ProcessCommand(ID_SPEAK_FROM_CURSOR);
    EXPECT_EQ(NarrixTTS::m_gstartcursorpos.load(), 12);
    EXPECT_NE(wxWindow::FindFocus(), editor);
    std::set<wxString> seen;
    for (auto [from, to] : SelectionsUntilIdle({12, 18}))
        seen.insert(text.Mid(from, to - from));
    EXPECT_TRUE(seen.count("here")) << "beyond the selection, to the end";
    EXPECT_FALSE(seen.count("First"));
}

TEST_F(SpeechCommandsTest, WithoutHighlightingNothingIsSelectedButTheEndStillResets)
{
    Voice().Setm_highlightWords(false);
    editor->SetValue("Quiet words here.");
    editor->SetInsertionPoint(3);
    frame->ProcessCommand(ID_SPEAK);
    EXPECT_TRUE(SelectionsUntilIdle().empty());
    EXPECT_EQ(StatusText(), "Ready");
    EXPECT_EQ(editor->GetInsertionPoint(), 0);
}

TEST_F(SpeechCommandsTest, TheEditorStaysEditableWhileSpeaking)
{
    editor->SetValue("Typing goes on while these words are spoken aloud.");
    frame->ProcessCommand(ID_SPEAK);
    PumpUntil([&] { return Selected(); }, 10000); // the first word is shown
    editor->AppendText(" More");
    EXPECT_TRUE(editor->GetValue().EndsWith(" More"));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
}

// Keys pressed while a word is spoken, or while speech is paused: each stops speech
// first, as Stop does, then acts where the user's insertion point was, never on the
// spoken word that is selected; what the user typed is all there.
TEST_F(SpeechCommandsTest, AnEditingKeyDuringSpeechStopsItAndActsWhereTheUserWas)
{
    const wxString text = "Every word of this sentence is read aloud while the keys come in, one by one.";
    const long end = static_cast<long>(text.length());
    {
        wxClipboardLocker open;
        ASSERT_TRUE(!!open);
        wxTheClipboard->SetData(new wxTextDataObject("PASTED"));
    }
    const struct {
        const char* name;
        bool paused;
        long place; // the user's insertion point when Speak is pressed
        std::function<void(wxUIActionSimulator&)> keys;
        wxString expected;
    } cases[] = {
        {"letters", false, end, [](wxUIActionSimulator& k) { k.Text("xy z"); }, text + "xy z"},
        {"letters, paused", true, 5, [](wxUIActionSimulator& k) { k.Text("Q"); }, text.Left(5) + "Q" + text.Mid(5)},
        {"Backspace", false, end, [](wxUIActionSimulator& k) { k.Char(WXK_BACK); }, text.Left(end - 1)},
        {"Delete", false, 0, [](wxUIActionSimulator& k) { k.Char(WXK_DELETE); }, text.Mid(1)},
        {"Enter, paused", true, end, [](wxUIActionSimulator& k) { k.Char(WXK_RETURN); }, text + "\n"},
        {"paste", false, end, [](wxUIActionSimulator& k) { k.Char('V', wxMOD_CONTROL); }, text + "PASTED"},
        {"cut: nothing the user selected", false, end, [](wxUIActionSimulator& k) { k.Char('X', wxMOD_CONTROL); },
         text},
    };
    wxUIActionSimulator sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor->SetValue(text);
        editor->SetInsertionPoint(c.place);
        Focus(editor);
        frame->ProcessCommand(ID_SPEAK);
        // A word is being spoken, and shown selected, away from the user's place.
        ASSERT_TRUE(PumpUntil(
            [&] {
                long from = 0, to = 0;
                editor->GetSelection(&from, &to);
                return from != to && from > 0 && (from > c.place || to < c.place);
            },
            20000));
        if (c.paused) {
            frame->ProcessCommand(ID_PAUSE_RESUME);
            ASSERT_EQ(Voice().Getm_VoiceStatus(), PAUSED);
        }
        c.keys(sim);
        EXPECT_TRUE(PumpUntil(
            [&] { return editor->GetValue() == c.expected && Voice().Getm_VoiceStatus() == IDLE; }, 5000))
            << editor->GetValue();
        EXPECT_EQ(StatusText(), "Ready");
        // Nothing of the stopped speech comes after: no word selected, no more change.
        Pump(200);
        EXPECT_FALSE(Selected());
        EXPECT_EQ(editor->GetValue(), c.expected);
    }
}

// The tool bar chooser and spinners write the record; the dialog and the tool bar
// show what the record holds.
TEST_F(SpeechCommandsTest, ToolBarVoiceSpeedAndVolumeWriteTheRecord)
{
    const NarrixVoice saved = Voice();
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    ASSERT_GT(combo->GetCount(), 2u);
    const int pick = combo->GetSelection() == 1 ? 2 : 1;
    auto* rec = static_cast<VOICECOMBOCLIENTDATA*>(combo->GetClientData(pick));
    combo->SetSelection(pick);
    wxCommandEvent select(wxEVT_COMBOBOX, ID_VOICE_COMBO);
    select.SetEventObject(combo);
    select.SetInt(pick);
    combo->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(Voice().Getm_pMacOSXSpManVoice(), rec->m_pMacOSXSpManVoice);
    EXPECT_EQ(Voice().Getm_speed(), rec->m_pMacOSXSpManDefVoiceSpeed);
    EXPECT_EQ(Voice().Getm_pitch(), rec->m_pMacOSXSpManDefVoicePitch);
    EXPECT_EQ(frame->Getm_speedspin()->GetValue(), rec->m_pMacOSXSpManDefVoiceSpeed >> 16);

    frame->Getm_volumespin()->SetValue(70);
    wxSpinEvent volume(wxEVT_SPINCTRL, ID_VOLUME_SPIN);
    volume.SetEventObject(frame->Getm_volumespin());
    frame->Getm_volumespin()->GetEventHandler()->ProcessEvent(volume);
    EXPECT_EQ(Voice().Getm_volume(), 45875);
    frame->Getm_speedspin()->SetValue(180);
    wxSpinEvent speed(wxEVT_SPINCTRL, ID_SPEED_SPIN);
    speed.SetEventObject(frame->Getm_speedspin());
    frame->Getm_speedspin()->GetEventHandler()->ProcessEvent(speed);
    EXPECT_EQ(Voice().Getm_speed(), 11796480);

    // Typed values count at once, before Enter or leaving the spinner: the Speak tool or
    // Ctrl+S may come first.
    wxUIActionSimulator sim;
    Focus(frame->Getm_speedspin());
    sim.Char('A', wxMOD_CONTROL);
    sim.Text("300");
    PumpUntil([] { return Voice().Getm_speed() == 300 << 16; }, 10000);
    EXPECT_EQ(Voice().Getm_speed(), 300 << 16);
    Focus(frame->Getm_volumespin());
    sim.Char('A', wxMOD_CONTROL);
    sim.Text("40");
    PumpUntil([] { return Voice().Getm_volume() == 26214; }, 10000);
    EXPECT_EQ(Voice().Getm_volume(), 26214);
    Focus(editor);
    EXPECT_EQ(Voice().Getm_speed(), 300 << 16);

    // A sync shows 45875 as 70 again (rounded), and New brings the default voice back.
    frame->Getm_volumespin()->SetValue(70);
    wxSpinEvent again(wxEVT_SPINCTRL, ID_VOLUME_SPIN);
    again.SetEventObject(frame->Getm_volumespin());
    frame->Getm_volumespin()->GetEventHandler()->ProcessEvent(again);
    frame->Getm_volumespin()->SetValue(0);
    frame->SyncNarrixVoiceSettingsToolbarControls();
    EXPECT_EQ(frame->Getm_volumespin()->GetValue(), 70);
    EXPECT_EQ(combo->GetSelection(), pick);
    frame->ProcessCommand(ID_NEW_DOCUMENT);
    EXPECT_NE(combo->GetSelection(), pick);
    EXPECT_EQ(Voice().Getm_pMacOSXSpManVoice(), &Voice().Getm_macosxspmanagervdesc().voice);
    Voice() = saved;
    frame->SyncNarrixVoiceSettingsToolbarControls();
}

} // namespace

namespace {

// New and Open give up the old document's speech: it is stopped, not left running
// behind a record that says idle.
TEST_F(SpeechCommandsTest, NewStopsTheSpeechOfTheOldDocument)
{
    editor->SetValue("The old document is being read aloud right now, at some length.");
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    wxTEST_DIALOG(frame->ProcessCommand(ID_NEW_DOCUMENT), ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_EQ(Voice().Getm_VoiceStatus(), IDLE);
    EXPECT_EQ(StatusText(), "Ready");
    EXPECT_TRUE(ToolEnabled(ID_SPEAK));
    EXPECT_EQ(NarrixFrame::m_NarrixTTS.Getm_macosxspmanagerchan(), nullptr);
}

// What a speech's routines queued for the window while the window was busy is out
// of date once that speech is stopped or replaced: a word selected after Stop, or
// the end of the last speech stopping the next one, would be wrong.
TEST_F(SpeechCommandsTest, QueuedEffectsOfAnEndedSpeechDoNotActOnTheNext)
{
    editor->SetValue("A text long enough to have several words spoken while the window is too busy to show "
                     "them, and then some more.");
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    // The window does not run its queue: spoken words pile up in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    frame->ProcessCommand(ID_STOP_SPEAK);
    // The queued words run here and must select nothing: a look for something that
    // must not happen, so a bounded wait.
    Pump(200);
    long from = -1, to = -1;
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, to) << "a word selected after Stop";
    // The insertion point stays at the word that was heard when Stop came.
    EXPECT_GT(NarrixTTS::m_gspokenpos.load(), 0);
    EXPECT_EQ(editor->GetInsertionPoint(), NarrixTTS::m_gspokenpos.load());

    // A short text ends while the window is busy; Speak comes before its end is shown.
    editor->SetValue("Hi.");
    frame->ProcessCommand(ID_SPEAK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Voice().Getm_VoiceStatus() != IDLE && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Voice().Getm_VoiceStatus(), IDLE);
    frame->ProcessCommand(ID_SPEAK);
    ASSERT_EQ(Voice().Getm_VoiceStatus(), SPEAKING);
    // The old end runs from the queue here and must not stop this speech: a bounded wait.
    Pump(50);
    EXPECT_EQ(Voice().Getm_VoiceStatus(), SPEAKING) << "the end of the last speech stopped this one";
    EXPECT_EQ(StatusText(), "Speaking");
}

} // namespace
