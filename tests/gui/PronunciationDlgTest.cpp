// The Pronunciation dialog and the window's rules: a rule added, heard with "Say it",
// saved, and found again when the window reads the file anew (as at its next start);
// edits, moves and removals written back with the file's comments where they were;
// Cancel keeping the rules in force; a rule that cannot be used refused on OK; and the
// lines of a bad file named when the window reads it and in the dialog, the other rules
// applying. XDG_CONFIG_HOME points at a folder of the test run (tests/gui/main.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "tests/gui/VoiceTestSupport.h"

#include "speech/PronunciationRulesFile.h"
#include "speech/service/SpeechPronunciationEngine.h"
#include "voice/NarrixPronunciationDlg.h"

namespace {

// A check box changed as the user changes it: value, then the event.
void Tick(wxCheckBox* box, bool on)
{
    box->SetValue(on);
    wxCommandEvent changed(wxEVT_CHECKBOX, box->GetId());
    changed.SetEventObject(box);
    changed.SetInt(on);
    box->GetEventHandler()->ProcessEvent(changed);
}

// What the process's rules make of a text for an English voice.
std::string ProcessRewrite(const std::string& text)
{
    SpeechRewrittenText out;
    return SpeechPronunciationEngine::Rules()->Rewrite(text, false, {"en-gb", "en"}, out) ? out.Text() : text;
}

// Takes every sample at once and counts them.
struct Heard {
    std::mutex lock;
    size_t samples = 0, loud = 0;
};

class CountingOutput : public SpeechAudioOutput {
public:
    explicit CountingOutput(std::shared_ptr<Heard> h) : m_h(std::move(h)) { }
    bool Open(int) override { return true; }
    bool Write(const int16_t* s, size_t n) override
    {
        std::lock_guard<std::mutex> hold(m_h->lock);
        m_h->samples += n;
        for (size_t i = 0; i < n; ++i)
            m_h->loud += s[i] > 1000 || s[i] < -1000;
        return true;
    }
    uint64_t LatencyMicros() override { return 0; }
    void Drain() override { }
    void Flush() override { }

private:
    std::shared_ptr<Heard> m_h;
};

struct Count : SpeechRenderSink {
    size_t samples = 0;
    bool Begin(int) override { return true; }
    bool Write(const int16_t*, size_t n) override
    {
        samples += n;
        return true;
    }
};

// The voice record is kept and restored around each test (VoiceControlTest); "Say it"
// speaks at full volume, whatever an earlier test left.
class PronunciationDlgTest : public VoiceControlTest {
protected:
    void SetUp() override
    {
        VoiceControlTest::SetUp();
        Voice().Setm_volume(1 << 16);
        m_path = PronunciationRulesFile::DefaultPath();
        std::remove(m_path.c_str());
        SpeechSetPronunciationRules({});
    }

    void TearDown() override
    {
        if (m_dlg)
            m_dlg->Destroy();
        std::remove(m_path.c_str());
        SpeechSetPronunciationRules({});
        SpeechSetAudioOutputFactory(nullptr);
        VoiceControlTest::TearDown();
    }

    void WriteFile(const std::string& text)
    {
        std::system(("mkdir -p \"$(dirname '" + m_path + "')\"").c_str());
        std::ofstream(m_path, std::ios::binary) << text;
    }

    std::string ReadFile()
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    NarrixPronunciationDlg* NewDialog()
    {
        if (m_dlg)
            m_dlg->Destroy();
        m_dlg = new NarrixPronunciationDlg(TheFrame(), wxID_ANY, "Pronunciation", wxDefaultPosition, wxDefaultSize,
                                           wxDEFAULT_DIALOG_STYLE);
        return m_dlg;
    }

    static void ShowPronunciation(const std::function<int(NarrixPronunciationDlg*)>& act)
    {
        wxCommandEvent command(wxEVT_MENU, ID_PRONUNCIATION);
        command.SetEventObject(TheFrame());
        wxTEST_DIALOG(TheFrame()->GetEventHandler()->ProcessEvent(command), ExpectDialog<NarrixPronunciationDlg>(act));
    }

    std::string m_path;
    NarrixPronunciationDlg* m_dlg = nullptr;
};

TEST_F(PronunciationDlgTest, ARuleAddedIsHeardSavedAndFoundAgain)
{
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    SpeechSetAudioOutputFactory([heard] { return std::unique_ptr<SpeechAudioOutput>(new CountingOutput(heard)); });
    ShowPronunciation([&](NarrixPronunciationDlg* dlg) {
        EXPECT_EQ(0, dlg->Getm_list()->GetItemCount());
        ClickButton(dlg, ID_PRONUNCIATION_ADD);
        EXPECT_EQ(0, dlg->Selection());
        EXPECT_TRUE(dlg->Getm_wholeWord()->GetValue()) << "whole word only, by default";
        EXPECT_FALSE(dlg->Getm_matchCase()->GetValue());
        EXPECT_FALSE(dlg->Getm_regex()->GetValue());
        dlg->Getm_from()->SetValue("SQL");
        dlg->Getm_to()->SetValue("sequel");
        EXPECT_EQ("SQL", dlg->Getm_list()->GetItemText(0, 0));
        EXPECT_EQ("sequel", dlg->Getm_list()->GetItemText(0, 1));
        EXPECT_EQ("SQL", dlg->Getm_try()->GetValue()) << "Try follows the rule's text";
        ClickButton(dlg, ID_PRONUNCIATION_SAY);
        EXPECT_EQ("Spoken as: sequel", dlg->SpokenAs());
        // The sound comes: wait until it stops growing.
        size_t last = 0;
        PumpUntil(
            [&] {
                Pump(150);
                std::lock_guard<std::mutex> hold(heard->lock);
                const bool still = heard->samples > 0 && heard->samples == last;
                last = heard->samples;
                return still;
            },
            20000);
        ClickButton(dlg, wxID_OK);
        return dlg->GetReturnCode();
    });
    EXPECT_NE(std::string::npos, ReadFile().find("\nSQL\tsequel\tw\t\n")) << ReadFile();
    EXPECT_EQ("sequel and MySQL", ProcessRewrite("SQL and MySQL"));

    // What was heard was "sequel" said by the current voice, not "SQL" (the two differ
    // by some 7%; two syntheses of one word by a few samples).
    SpeechSetPronunciationRules({});
    NarrixVoice& voice = Voice();
    SpeechRenderSettings settings;
    settings.hasVoice = voice.Getm_pMacOSXSpManVoice() != nullptr;
    if (settings.hasVoice)
        settings.voice = *voice.Getm_pMacOSXSpManVoice();
    settings.pitch = voice.Getm_pitch();
    settings.rate = voice.Getm_speed();
    settings.volume = voice.Getm_volume();
    Count sequel, sql;
    ASSERT_EQ(noErr, SpeechRenderText(settings, "sequel", 6, sequel));
    ASSERT_EQ(noErr, SpeechRenderText(settings, "SQL", 3, sql));
    {
        std::lock_guard<std::mutex> hold(heard->lock);
        EXPECT_GT(heard->loud, 1000u);
        const double said = static_cast<double>(heard->samples);
        EXPECT_LT(std::abs(said - sequel.samples), 0.01 * sequel.samples)
            << said << " samples; \"sequel\" has " << sequel.samples << ", \"SQL\" " << sql.samples;
    }

    // As at the next start: the window reads the file, the dialog shows the rule.
    TheFrame()->LoadPronunciationRules();
    EXPECT_EQ("sequel and MySQL", ProcessRewrite("SQL and MySQL"));
    NarrixPronunciationDlg* dlg = NewDialog();
    ASSERT_EQ(1, dlg->Getm_list()->GetItemCount());
    EXPECT_EQ(0, dlg->Selection());
    EXPECT_EQ("SQL", dlg->Getm_from()->GetValue());
    EXPECT_EQ("sequel", dlg->Getm_to()->GetValue());
    EXPECT_EQ("whole word", dlg->Getm_list()->GetItemText(0, 2));
    EXPECT_EQ("all voices", dlg->Getm_list()->GetItemText(0, 3));
}

TEST_F(PronunciationDlgTest, EditsMovesAndRemovalsKeepTheFilesComments)
{
    const std::string original = "# my rules\n"
                                 "\n"
                                 "# databases\n"
                                 "SQL\tsequel\tw\t\n"
                                 "# units\n"
                                 "km\tkilometres\tw\t\n"
                                 "Hund\tKatze\tw\tde\n";
    WriteFile(original);
    TheFrame()->LoadPronunciationRules();
    NarrixPronunciationDlg* dlg = NewDialog();
    ASSERT_EQ(3, dlg->Getm_list()->GetItemCount());
    EXPECT_EQ("de", dlg->Getm_list()->GetItemText(2, 3));

    dlg->Select(1); // km becomes an expression that matches case
    EXPECT_EQ("km", dlg->Getm_try()->GetValue());
    dlg->Getm_from()->SetValue("(\\d+) ?km");
    dlg->Getm_to()->SetValue("$1 kilometres");
    Tick(dlg->Getm_regex(), true);
    Tick(dlg->Getm_matchCase(), true);
    EXPECT_EQ("whole word, match case, expression", dlg->Getm_list()->GetItemText(1, 2));
    ClickButton(dlg, ID_PRONUNCIATION_UP);
    EXPECT_EQ(0, dlg->Selection());
    EXPECT_EQ("(\\d+) ?km", dlg->Getm_list()->GetItemText(0, 0));
    dlg->Select(2);
    ClickButton(dlg, ID_PRONUNCIATION_REMOVE);
    EXPECT_EQ(1, dlg->Selection());
    EXPECT_EQ(2, dlg->Getm_list()->GetItemCount());

    // "Say it" puts the dialog's rules in force; Cancel takes them back, writing nothing.
    dlg->Getm_try()->SetValue("5km");
    ClickButton(dlg, ID_PRONUNCIATION_SAY);
    EXPECT_EQ("Spoken as: 5 kilometres", dlg->SpokenAs());
    EXPECT_EQ("5 kilometres", ProcessRewrite("5km"));
    ClickButton(dlg, wxID_CANCEL);
    EXPECT_EQ("5km", ProcessRewrite("5km"));
    EXPECT_EQ(original, ReadFile());

    dlg = NewDialog();
    dlg->Select(1);
    ClickButton(dlg, ID_PRONUNCIATION_UP);
    dlg->Select(2);
    dlg->Getm_language()->SetValue("de-at");
    ClickButton(dlg, wxID_OK);
    EXPECT_EQ("# my rules\n"
              "\n"
              "# units\n"
              "km\tkilometres\tw\t\n"
              "# databases\n"
              "SQL\tsequel\tw\t\n"
              "Hund\tKatze\tw\tde-at\n",
              ReadFile());
}

TEST_F(PronunciationDlgTest, ARuleThatCannotBeUsedIsNotSaved)
{
    WriteFile("SQL\tsequel\tw\t\n");
    NarrixPronunciationDlg* dlg = NewDialog();
    Tick(dlg->Getm_regex(), true);
    dlg->Getm_from()->SetValue("(SQL");
    EXPECT_EQ("the regular expression is not valid: missing ): (SQL", dlg->RuleProblem());
    ClickButton(dlg, ID_PRONUNCIATION_ADD); // an empty rule, and the bad one before it
    wxTEST_DIALOG(ClickButton(dlg, wxID_OK),
                  ExpectMessage("Rule 1 cannot be used: the regular expression is not valid: missing ): (SQL\n\n"
                                "Mend it or remove it."));
    EXPECT_EQ(0, dlg->Selection()) << "the rule is shown";
    EXPECT_EQ("SQL\tsequel\tw\t\n", ReadFile());
    dlg->Getm_from()->SetValue("(SQL)");
    wxTEST_DIALOG(ClickButton(dlg, wxID_OK),
                  ExpectMessage("Rule 2 cannot be used: the text to find is empty\n\n"
                                "Mend it or remove it."));
    ClickButton(dlg, ID_PRONUNCIATION_REMOVE);
    ClickButton(dlg, wxID_OK);
    EXPECT_EQ("(SQL)\tsequel\twr\t\n", ReadFile());
}

TEST_F(PronunciationDlgTest, LinesOfABadFileAreNamedAndSkipped)
{
    const std::string bad = "SQL\tsequel\tw\t\n"
                            "(abc\tx\tr\t\n"
                            "MySQL\tmy sequel\tw\ten\textra\n"
                            "caf\xE9\tcoffee\tw\t\n"
                            "GUI\tgooey\tw\t\n";
    WriteFile(bad);
    wxTEST_DIALOG(TheFrame()->LoadPronunciationRules(),
                  ExpectMessage("These lines of the pronunciation rules in " + m_path +
                                    " cannot be used; they are skipped and the other rules apply:\n"
                                    "\nLine 2: the regular expression is not valid: missing ): (abc"
                                    "\nLine 3: 5 fields; a rule is from, to, flags and language, separated by tabs"
                                    "\nLine 4: not UTF-8 text",
                                wxID_OK, wxICON_WARNING));
    EXPECT_EQ("sequel and a gooey MySQL", ProcessRewrite("SQL and a GUI MySQL"));

    NarrixPronunciationDlg* dlg = NewDialog();
    EXPECT_EQ(2, dlg->Getm_list()->GetItemCount());
    EXPECT_EQ("Line 2 of the file is skipped: the regular expression is not valid: missing ): (abc\n"
              "Line 3 of the file is skipped: 5 fields; a rule is from, to, flags and language, separated by tabs\n"
              "Line 4 of the file is skipped: not UTF-8 text",
              dlg->FileProblems());
    ClickButton(dlg, wxID_OK);
    EXPECT_EQ(bad, ReadFile()) << "the skipped lines stay in the file as they were";
}

} // namespace
