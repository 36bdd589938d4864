// A command storm: thousands of random user steps — Speak, Speak from Cursor,
// Pause/Resume, Stop, New, Open, Clear All, voice, speed and volume changes, settings
// OK, typing and selecting — while fast speech makes the word and done notifications
// race them. After every step the status, the status bar and the tools must agree
// (once the queued events have run); no step may hang; and at the end no speech
// channel or thread is left behind.
#include <dirent.h>

#include <fstream>
#include <random>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/toolbar.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "tests/support/FastOutput.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

// The speech service's threads (they carry "narrix-" names).
int SpeechThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("narrix-", 0) == 0)
                ++n;
        }
        closedir(dir);
    }
    return n;
}

// Answers every dialog the storm raises, the way a hurried user might.
class StormAnswers : public wxModalDialogHook {
public:
    StormAnswers(std::mt19937& rng, const wxString& folder) : m_rng(rng), m_folder(folder) { Register(); }
    ~StormAnswers() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dlg) override
    {
        ++shown;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg)) {
            if (box->GetMessageDialogStyle() & wxYES_NO) {
                const int answers[] = {wxID_YES, wxID_NO, wxID_CANCEL};
                return answers[m_rng() % 3];
            }
            return wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dlg)) {
            if (m_rng() % 3 == 0)
                return wxID_CANCEL;
            const wxString path = m_folder + (files->GetWindowStyle() & wxFD_OPEN ? "/storm.t2s" : "/saved.t2s");
            files->SetPath(path);
            PumpUntil([&] { return files->GetPath() == path; }, 2000);
            return wxID_OK;
        }
        if (auto* settings = dynamic_cast<NarrixVoiceSettingsDlg*>(dlg)) {
            wxWindow* ok = settings->FindWindow(ID_SET_VOICE_SETTINGS);
            wxCommandEvent click(wxEVT_BUTTON, ID_SET_VOICE_SETTINGS);
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
            return wxID_OK;
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override { }

private:
    std::mt19937& m_rng;
    wxString m_folder;
};

class StormTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        char tmpl[] = "/tmp/narrix-storm-XXXXXX";
        folder = mkdtemp(tmpl);
        WriteDocument(folder + "/storm.t2s",
                      "enginetype=\"2\" voicename=\"English (Great Britain)\" pitch=\"3276800\" speed=\"13107200\" "
                      "volume=\"65536\" highlight=\"1\" isxml=\"1\"",
                      U"An opened document. It is read too.");
    }
    void TearDown() override
    {
        SpeechSetAudioOutputFactory(nullptr);
        editor->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Status, status bar, chooser and tools tell the same story.
    bool Agree()
    {
        const VoiceStatus s = Voice().Getm_VoiceStatus();
        const bool idle = s != SPEAKING && s != PAUSED;
        const wxString expected = s == SPEAKING ? "Speaking" : s == PAUSED ? "Paused" : "Ready";
        wxToolBar* bar = frame->GetToolBar();
        return StatusText() == expected && bar->GetToolEnabled(ID_SPEAK) == idle &&
            bar->GetToolEnabled(ID_PAUSE_RESUME) == !idle && bar->GetToolEnabled(ID_STOP_SPEAK) == !idle &&
            frame->Getm_voicecombo()->IsEnabled() == idle;
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
};

TEST_F(StormTest, TenThousandRandomStepsKeepTheWindowTruthful)
{
    SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new FastOutput); });
    editor->SetValue("Warm up.");
    frame->ProcessCommand(ID_SPEAK);
    PumpUntil([] { return Voice().Getm_VoiceStatus() == IDLE; }, 10000);
    frame->ProcessCommand(ID_SPEAK);
    frame->ProcessCommand(ID_STOP_SPEAK);
    ASSERT_EQ(SpeechThreadCount(), 0);

    std::mt19937 rng(20261215);
    StormAnswers answers(rng, folder);
    const wxString texts[] = {
        "", "One.", "Short words, spoken fast.", wxString::FromUTF8("Grüße aus Köln, Привет мир, 😀 ok."),
        "A longer text that keeps the voice busy for a while, sentence after sentence. And more."};
    const int steps = 10000;
    for (int i = 0; i < steps; ++i) {
        const unsigned what = rng() % 16;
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
            NarrixVoiceCombo* combo = frame->Getm_voicecombo();
            if (combo->IsEnabled()) {
                const int pick = int(rng() % combo->GetCount());
                combo->SetSelection(pick);
                wxCommandEvent select(wxEVT_COMBOBOX, ID_VOICE_COMBO);
                select.SetEventObject(combo);
                select.SetInt(pick);
                combo->GetEventHandler()->ProcessEvent(select);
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
        case 12: editor->SetValue(texts[rng() % 5]); break;
        case 13: {
            const long end = editor->GetLastPosition();
            const long a = long(rng() % (end + 1)), b = long(rng() % (end + 1));
            editor->SetSelection(std::min(a, b), std::max(a, b));
            break;
        }
        default: Pump(long(rng() % 20)); break;
        }
        ASSERT_LT(step.Time(), 10000) << "step " << i << " (" << what << ") hung";
        // Queued notifications may still be on their way: once they have run, all agree.
        ASSERT_TRUE(PumpUntil([&] { return Agree(); }, 3000))
            << "step " << i << " (" << what << "): status " << int(Voice().Getm_VoiceStatus()) << ", bar \""
            << StatusText() << "\"";
    }
    EXPECT_GT(answers.shown, 100) << "the storm went through the dialogs too";

    // Stop what runs, close the last channel, and count the threads again.
    frame->ProcessCommand(ID_STOP_SPEAK);
    NarrixFrame::m_NarrixTTS.m_voice.Init();
    editor->SetValue("End.");
    frame->ProcessCommand(ID_SPEAK);
    frame->ProcessCommand(ID_STOP_SPEAK);
    EXPECT_EQ(NarrixFrame::m_NarrixTTS.Getm_macosxspmanagerchan(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return SpeechThreadCount() == 0; }, 5000)) << SpeechThreadCount() << " left";
    EXPECT_TRUE(Agree());
}

} // namespace
