// A command storm: thousands of random user steps — Speak, Speak from Cursor,
// Pause/Resume, Stop, New, Open (documents naming an espeak-ng voice, a flite voice or
// another engine), Clear All, Export, voice changes across both engines
// (espeak-ng and flite voices), speed and volume changes, the settings dialog with its
// markup and highlight switches, typing texts with and without speech markup, and
// selecting — while fast speech makes the word and done notifications race them. After
// every step the status, the status bar (or the file an export wrote) and the tools
// must agree (once the queued events have run) and the voice chooser shows the voice
// of the record; no step may hang; an export leaves a complete sound file or none,
// never a temporary file, and gives the window back usable; and at the end no speech
// channel or thread is left. The helpers are in StormTestFixture.h.
#include "StormTestFixture.h"

namespace {

struct StormRun {
    unsigned seed;
    int steps;
};

class StormSeeds : public StormTest, public testing::WithParamInterface<StormRun> { };

TEST_P(StormSeeds, RandomStepsKeepTheWindowTruthful)
{
    SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new FastOutput); });
    editor->SetValue("Warm up.");
    frame->ProcessCommand(ID_SPEAK);
    PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 10000);
    SpeakAndStop();
    // A thread held up in the engine is let go by Stop and ends on its own soon after.
    ASSERT_TRUE(PumpUntil([&] { return SpeechThreadCount() == 0; }, 5000)) << SpeechThreadCount() << " left";

    std::mt19937 rng(GetParam().seed);
    StormAnswers answers(rng, folder);
    const wxString texts[] = {
        "",
        "One.",
        "Short words, spoken fast.",
        wxString::FromUTF8("Grüße aus Köln, Привет мир, 😀 ok."),
        "A longer text that keeps the voice busy for a while, sentence after sentence. And more.",
        // Speech markup, well formed and not: read as markup with the switch on, as
        // words with it off.
        "<speak>Hello <emphasis>brave</emphasis> world.<break time=\"300ms\"/> Again.</speak>",
        "Less <prosody rate=\"x-fast\">than 3 < 4 & more</prosody> > done &amp; &lt;ok&gt;.",
        "<voice gender=\"female\">Un<b>closed <break/> tags &#233;t&#xE9; &bogus; end",
        "<?xml version=\"1.0\"?><!-- a comment --><say-as interpret-as=\"characters\">abc</say-as> fin.",
        wxString::FromUTF8("<emphasis>Grüße</emphasis> 😀 <break time='1s'/>ok <prosody pitch=\"+20%\">"),
    };
    const int textCount = int(sizeof texts / sizeof texts[0]);
    ProgressCanceller canceller;
    StepWatchdog watchdog;
    wxString longText;
    while (longText.length() < 1000)
        longText += texts[4] + " ";
    int written = 0;
    const int steps = GetParam().steps;
    for (int i = 0; i < steps; ++i) {
        const unsigned what = rng() % 17;
        answers.exported = ExportAnswers();
        answers.markupSet = -1;
        watchdog.Begin(i, what);
        std::map<wxString, FileStamp> before;
        bool exporting = false;
        wxStopWatch step;
        switch (what) {
        case 0:
        case 1: frame->ProcessCommand(ID_SPEAK); break;
        case 2:
            editor->SetInsertionPoint(long(rng() % (editor->GetLastPosition() + 1)));
            frame->ProcessCommand(ID_SPEAK_FROM_CURSOR);
            break;
        case 3:
        case 4: frame->ProcessCommand(ID_PAUSE_RESUME); break;
        case 5: frame->ProcessCommand(ID_STOP_SPEAK); break;
        case 6:
            if (rng() % 8 == 0)
                frame->ProcessCommand(ID_NEW_DOCUMENT);
            break;
        case 7:
            if (rng() % 8 == 0)
                frame->ProcessCommand(ID_OPEN_DOCUMENT);
            break;
        case 8: frame->ProcessCommand(ID_CLEAR_ALL); break;
        case 9: {
            // While speech runs or is paused the chooser is disabled. Its handler does
            // not look at the status, so now and then the selection is sent all the
            // same: the record then changes under the running speech, which must still
            // pause, resume and stop as the speech it is.
            NarrixVoiceCombo* combo = frame->Getm_voicecombo();
            if (combo->IsEnabled() || rng() % 3 == 0) {
                const int pick = PickVoice(rng, combo);
                if (pick >= 0)
                    ChooseVoice(combo, pick);
            }
            break;
        }
        case 10: {
            NarrixVoiceSpin* spin = rng() % 2 ? frame->Getm_speedspin() : frame->Getm_volumespin();
            spin->SetValue(spin->GetMin() + int(rng() % (spin->GetMax() - spin->GetMin() + 1)));
            wxSpinEvent change(wxEVT_SPINCTRL, spin->GetId());
            change.SetEventObject(spin);
            spin->GetEventHandler()->ProcessEvent(change);
            break;
        }
        case 11:
            if (rng() % 4 == 0)
                frame->ProcessCommand(wxID_PREFERENCES);
            break;
        case 12: editor->SetValue(texts[rng() % textCount]); break;
        case 13: {
            const long end = editor->GetLastPosition();
            const long a = long(rng() % (end + 1)), b = long(rng() % (end + 1));
            editor->SetSelection(std::min(a, b), std::max(a, b));
            break;
        }
        case 14:
            if (rng() % 6 == 0) {
                // A new name, with or without its extension, or the last one again
                // without it, which asks whether the file of that name may go.
                const unsigned naming = rng() % 4;
                if (naming != 0 || answers.exportName.empty())
                    answers.exportName = wxString::Format("%s/clip%d", sounds, i);
                else
                    answers.exportName = sounds + "/" + wxFileName(answers.exportName).GetName();
                if (naming == 1)
                    answers.exportName += ".wav";
                // A Clear All still queued would empty the text during the export.
                wxTheApp->ProcessPendingEvents();
                if (rng() % 2 == 0) {
                    canceller.Start(1);
                    // Long enough for the Cancel to meet the rendering under way.
                    if (rng() % 2)
                        editor->SetValue(longText);
                }
                canceller.pressed = false;
                before = FilesIn(sounds);
                exporting = true;
                const bool paused = Voice().Getm_VoiceStatus() == PAUSED;
                const wxString text = editor->GetValue();
                frame->ProcessCommand(ID_EXPORT);
                canceller.Stop();
                // The export works beside the speech, not on it.
                ASSERT_EQ(editor->GetValue(), text) << "step " << i;
                if (paused) {
                    ASSERT_EQ(Voice().Getm_VoiceStatus(), PAUSED)
                        << "step " << i << ": an export ended a paused speech";
                }
            }
            break;
        default: Pump(long(rng() % 20)); break;
        }
        ASSERT_LT(step.Time(), 10000) << "step " << i << " (" << what << ") hung";
        // Queued notifications may still be on their way: once they have run, all agree.
        ASSERT_TRUE(PumpUntil([&] { return Agree(); }, 3000))
            << "step " << i << " (" << what << "): status " << int(Voice().Getm_VoiceStatus()) << ", bar \""
            << StatusText() << "\", window enabled " << frame->IsEnabled();
        if (answers.markupSet >= 0) {
            ASSERT_EQ(Voice().Getm_isXML(), answers.markupSet == 1) << "step " << i << ": the settings' OK";
        }
        if (exporting) {
            // Nothing but the target changed, no temporary file stayed, and the target is
            // a complete sound file when the answers let the rendering run.
            const ExportAnswers& a = answers.exported;
            const wxString target = a.Started() ? wxFileName(a.Target()).GetFullName() : wxString();
            const auto after = FilesIn(sounds);
            for (const auto& [name, stamp] : after) {
                ASSERT_FALSE(name.StartsWith(".")) << "step " << i << ": " << name << " left behind";
                const auto was = before.find(name);
                if (was != before.end() && was->second == stamp)
                    continue;
                ASSERT_EQ(name, target) << "step " << i << ": an export touched another file";
                ASSERT_GE(CompleteFrames(sounds + "/" + name), 0)
                    << "step " << i << ": " << name << " is not a complete sound file";
            }
            for (const auto& [name, stamp] : before)
                ASSERT_EQ(after.count(name), 1u) << "step " << i << ": " << name << " went";
            if (a.Started() && !canceller.pressed) {
                ASSERT_EQ(after.count(target), 1u) << "step " << i << ": " << target << " was not written";
                ++written;
            }
        }
    }
    EXPECT_GT(answers.shown, 100) << "the storm went through the dialogs too";
    EXPECT_GT(written, 0) << "some exports ran to the end";

    // Stop what runs, close the last channel, and count the threads again.
    frame->ProcessCommand(ID_STOP_SPEAK);
    NarrixFrame::m_NarrixTTS.m_voice.Init();
    frame->SyncNarrixVoiceSettingsToolbarControls();
    SpeakAndStop();
    EXPECT_EQ(NarrixFrame::m_NarrixTTS.Getm_macosxspmanagerchan(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return SpeechThreadCount() == 0; }, 5000)) << SpeechThreadCount() << " left";
    EXPECT_TRUE(Agree());
}

// The seeds the storm always runs; --gtest_random_seed=N adds a run on seed N.
std::vector<StormRun> Runs()
{
    std::vector<StormRun> runs = {{20261215, 10000}};
    if (const int seed = GTEST_FLAG_GET(random_seed))
        runs.push_back({unsigned(seed), 10000});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Storm, StormSeeds, testing::ValuesIn(Runs()),
                         [](const testing::TestParamInfo<StormRun>& info) {
                             return "Seed" + std::to_string(info.param.seed);
                         });

} // namespace
