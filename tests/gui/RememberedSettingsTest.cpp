// What Narrix remembers survives a restart: this test binary is started again as a child
// process, twice, over one settings folder. The first child chooses a voice, speed,
// volume and switches, places the window and opens a document, then quits; the second
// finds them all again, and the Open dialog in the folder it opened from. A third, with a
// window place off every screen and a voice that is not installed written into the file,
// finds its window on the screen and the default voice, without a message. The
// children's own tests are the RememberedSettingsChild ones, skipped in an ordinary run.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "GuiTest.h"
#include "app/NarrixRecentFiles.h"
#include "editor/NarrixRichEdit.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceList.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

const char* const kPhase = "NARRIX_SETTINGS_PHASE";
const wxRect kPlace(37, 41, 900, 640);
const char* const kVoice = "English (Scotland)";

// Skips unless this process is the child started for `phase`.
#define CHILD_PHASE(phase)                                                                                             \
    if (!std::getenv(kPhase) || std::string(std::getenv(kPhase)) != phase)                                             \
        GTEST_SKIP() << "runs only as a child of RememberedSettings.SurviveARestart";

// The Settings dialog answered by `act`.
class AnswerSettings : public wxExpectModalBase<NarrixVoiceSettingsDlg, AnswerSettings> {
public:
    explicit AnswerSettings(std::function<int(NarrixVoiceSettingsDlg*)> act) : m_act(std::move(act)) { }

protected:
    int OnInvoked(NarrixVoiceSettingsDlg* dlg) const override { return m_act(dlg); }

private:
    std::function<int(NarrixVoiceSettingsDlg*)> m_act;
};

void Changed(NarrixVoiceSpin* spin, int value, int id)
{
    spin->SetValue(value);
    wxSpinEvent changed(wxEVT_SPINCTRL, id);
    changed.SetEventObject(spin);
    changed.SetPosition(value);
    spin->GetEventHandler()->ProcessEvent(changed);
}

TEST(RememberedSettingsChild, Choose)
{
    CHILD_PHASE("choose");
    NarrixFrame* frame = TheFrame();
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    const int scotland = combo->FindString(kVoice, true);
    ASSERT_NE(scotland, wxNOT_FOUND);
    ChooseEntry(combo, scotland);
    Changed(frame->Getm_speedspin(), 233, ID_SPEED_SPIN);
    Changed(frame->Getm_volumespin(), 61, ID_VOLUME_SPIN);
    wxTEST_DIALOG(frame->ProcessCommand(wxID_PREFERENCES), AnswerSettings([](NarrixVoiceSettingsDlg* dlg) {
                      dlg->Getm_check1()->SetValue(false); // no highlighting
                      dlg->Getm_spin1()->SetValue(77);     // pitch
                      wxCommandEvent ok(wxEVT_BUTTON, ID_SET_VOICE_SETTINGS);
                      dlg->GetEventHandler()->ProcessEvent(ok);
                      return dlg->GetReturnCode();
                  }));
    ASSERT_EQ(Voice().Getm_pitch(), 77 << 16);

    // A document's own voice is not what the user chose.
    const std::string document = std::string(std::getenv("NARRIX_TEST_CONFIG_HOME")) + "/opened.t2s";
    WriteDocument(document,
                  "enginetype=\"2\" voicename=\"English (Great Britain)\" pitch=\"3276800\" speed=\"11468800\" "
                  "volume=\"65536\" highlight=\"1\" isxml=\"1\"",
                  U"a document with a voice of its own");
    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectFile(document));
    ASSERT_EQ(frame->GetTitle(), document);

    frame->SetSize(kPlace);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetRect() == kPlace; }, 5000)) << "the window did not move";
    wxTEST_DIALOG(frame->ProcessCommand(wxID_EXIT), ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(frame); }, 5000)) << "Quit did not close";
}

TEST(RememberedSettingsChild, Check)
{
    CHILD_PHASE("check");
    NarrixFrame* frame = TheFrame();
    EXPECT_EQ(frame->Getm_voicecombo()->GetStringSelection(), kVoice);
    EXPECT_EQ(frame->Getm_speedspin()->GetValue(), 233);
    EXPECT_EQ(frame->Getm_volumespin()->GetValue(), 61);
    EXPECT_EQ(Voice().Getm_pitch(), 77 << 16);
    EXPECT_FALSE(Voice().Getm_highlightWords());
    EXPECT_EQ(frame->GetRect(), kPlace);
    const wxString document = wxString(std::getenv("NARRIX_TEST_CONFIG_HOME")) + "/opened.t2s";
    EXPECT_EQ(frame->Getm_recentfiles()->Path(wxID_FILE1), document);
    EXPECT_TRUE(frame->Getm_pRichEdit()->IsEmpty()) << "nothing is opened by itself";
    wxString folder;
    wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), LookAtFileDialog(&folder, nullptr));
    EXPECT_EQ(folder, wxString(std::getenv("NARRIX_TEST_CONFIG_HOME")));
}

TEST(RememberedSettingsChild, OffScreen)
{
    CHILD_PHASE("offscreen");
    const wxRect window = TheFrame()->GetRect();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(screen.Contains(window.GetTopLeft())) << window.x << "," << window.y;
    EXPECT_EQ(window.GetSize(), kPlace.GetSize()) << "the size is still used";
    // The default voice in place of the one that is gone, with the values remembered.
    NarrixFrame* frame = TheFrame();
    EXPECT_EQ(frame->Getm_voicecombo()->GetSelection(), NarrixVoiceList::DefaultIndex());
    EXPECT_EQ(frame->Getm_speedspin()->GetValue(), 233);
}

// Runs this binary again as the child for `phase`; true when its test passed.
bool RunChild(const std::string& phase, const std::string& configHome, std::string& output)
{
    const std::string log = configHome + "/" + phase + ".log";
    // A child that hangs (a box nobody answers) is ended.
    const std::string command = "timeout 120 env " + std::string(kPhase) + "=" + phase + " NARRIX_TEST_CONFIG_HOME='" +
        configHome + "' /proc/" + std::to_string(getpid()) +
        "/exe --gtest_color=no --gtest_filter=RememberedSettingsChild.* > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos;
}

TEST(RememberedSettings, SurviveARestartAndAPlaceOffEveryScreenIsNotUsed)
{
    char tmpl[] = "/tmp/narrix-restart-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    std::string output;
    ASSERT_TRUE(RunChild("choose", home, output)) << output;
    ASSERT_TRUE(RunChild("check", home, output)) << output;

    // The place of a screen that is no longer there.
    const std::string file = home + "/narrix/narrix.conf";
    std::ifstream in(file);
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    for (const char* key : {"X=37", "Y=41"}) {
        const size_t at = settings.find(key);
        ASSERT_NE(at, std::string::npos) << settings;
        settings.replace(at + 2, 2, "5000");
    }
    const size_t voice = settings.find(kVoice);
    ASSERT_NE(voice, std::string::npos) << settings;
    settings.replace(voice, std::string(kVoice).size(), "A Voice Nobody Installed");
    std::ofstream(file) << settings;
    EXPECT_TRUE(RunChild("offscreen", home, output)) << output;
    wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
