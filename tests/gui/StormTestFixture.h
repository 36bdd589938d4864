// The fixture of the command storm (StormTest.cpp): the answers to the dialogs a random
// step opens, a watchdog that fails a step that hangs, the files an export leaves, and a
// window with fast speech.
#ifndef NARRIX_TESTS_STORMTESTFIXTURE_H
#define NARRIX_TESTS_STORMTESTFIXTURE_H

#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"
#include "tests/support/FastOutput.h"
#include "tests/support/SpeechThreads.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"
#include "voice/VOICECOMBOCLIENTDATA.h"

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace storm_test {

inline NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

// Picks an entry of a voice chooser: as often a flite voice (their names end in
// "— flite") as one of espeak-ng's many, so that the storm keeps crossing engines.
inline int PickVoice(std::mt19937& rng, const NarrixVoiceCombo* combo)
{
    std::vector<int> flite, espeak;
    for (unsigned i = 0; i < combo->GetCount(); ++i) {
        (combo->GetString(i).EndsWith(wxString::FromUTF8("\xE2\x80\x94 flite")) ? flite : espeak).push_back(int(i));
    }
    const std::vector<int>& from = flite.empty() || (!espeak.empty() && rng() % 2) ? espeak : flite;
    return from.empty() ? -1 : from[rng() % from.size()];
}

// Selects entry `pick` of a chooser as the user does: the selection, then its event.
inline void ChooseVoice(NarrixVoiceCombo* combo, int pick)
{
    combo->SetSelection(pick);
    wxCommandEvent select(wxEVT_COMBOBOX, combo->GetId());
    select.SetEventObject(combo);
    select.SetInt(pick);
    combo->GetEventHandler()->ProcessEvent(select);
}

// What the dialogs of one Export command were answered.
struct ExportAnswers {
    bool formatChosen = false; // the export dialog's Next
    int format = -1;
    wxString typed;            // the save dialog's path, when it was answered OK
    bool replaceAsked = false; // the question about a file named by the added extension
    bool replaceAccepted = false;

    // The file the export writes: the typed name with the format's extension added.
    wxString Target() const
    {
        wxFileName name(typed);
        if (!name.HasExt())
            name.SetExt(SpeechGetSoundFileFormat(format)->extension);
        return name.GetFullPath();
    }
    // The answers let the rendering start.
    bool Started() const { return formatChosen && !typed.empty() && (!replaceAsked || replaceAccepted); }
};

// Answers every dialog the storm raises, the way a hurried user might.
class StormAnswers : public wxModalDialogHook {
public:
    StormAnswers(std::mt19937& rng, const wxString& folder) : m_rng(rng), m_folder(folder) { Register(); }
    ~StormAnswers() override { Unregister(); }
    int shown = 0;
    // The export's answers since the storm last cleared them.
    ExportAnswers exported;
    // The name the next export's save dialog is given.
    wxString exportName;
    // The markup switch as the settings dialog's OK left it; -1 when no OK since cleared.
    int markupSet = -1;

protected:
    int Enter(wxDialog* dlg) override
    {
        ++shown;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg)) {
            if (box->GetMessageDialogStyle() & wxYES_NO) {
                const int answers[] = {wxID_YES, wxID_NO, wxID_CANCEL};
                const int answer = answers[m_rng() % 3];
                if (box->GetMessage().StartsWith("A file named")) {
                    exported.replaceAsked = true;
                    exported.replaceAccepted = answer == wxID_YES;
                }
                return answer;
            }
            return wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dlg)) {
            if (m_rng() % 4 == 0)
                return wxID_CANCEL;
            const bool sound = !files->GetWildcard().Contains("t2s");
            const char* const documents[] = {"/storm.t2s", "/flite.t2s", "/other.t2s"};
            const wxString path = sound
                ? exportName
                : m_folder + (files->GetWindowStyle() & wxFD_OPEN ? documents[m_rng() % 3] : "/saved.t2s");
            files->SetPath(path);
            PumpUntil([&] { return files->GetPath() == path; }, 2000);
            if (sound)
                exported.typed = path;
            return wxID_OK;
        }
        if (auto* settings = dynamic_cast<NarrixVoiceSettingsDlg*>(dlg)) {
            // The dialog's chooser is disabled while speech runs or is paused; a voice
            // chosen here sets both switches, so the switches are flipped after it.
            NarrixVoiceCombo* combo = settings->Getm_combo();
            if (combo && combo->IsEnabled() && m_rng() % 2) {
                const int pick = PickVoice(m_rng, combo);
                if (pick >= 0)
                    ChooseVoice(combo, pick);
            }
            if (m_rng() % 2)
                settings->Getm_check2()->SetValue(!settings->Getm_check2()->GetValue());
            if (m_rng() % 4 == 0)
                settings->Getm_check1()->SetValue(!settings->Getm_check1()->GetValue());
            markupSet = settings->Getm_check2()->GetValue();
            wxWindow* ok = settings->FindWindow(ID_SET_VOICE_SETTINGS);
            wxCommandEvent click(wxEVT_BUTTON, ID_SET_VOICE_SETTINGS);
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
            return wxID_OK;
        }
        if (auto* exportDialog = dynamic_cast<NarrixExportDlg*>(dlg)) {
            if (m_rng() % 5 == 0)
                return wxID_CANCEL;
            if (m_rng() % 2) // else the format offered, the one used last
                exportDialog->Getm_combo()->SetSelection(int(m_rng() % kSpeechFileFormatCount));
            exported.formatChosen = true;
            exported.format = exportDialog->GetFormat();
            return wxID_OK;
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override { }

private:
    std::mt19937& m_rng;
    wxString m_folder;
};

// Presses Cancel in the export's progress dialog as soon as one shows.
class ProgressCanceller : public wxTimer {
public:
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(w)) {
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                cancel.SetEventObject(progress);
                progress->GetEventHandler()->ProcessEvent(cancel);
                pressed = true;
                Stop();
                return;
            }
        }
    }
    bool pressed = false;
};

// Ends the process when one step has run for a minute: a step caught in a modal loop
// or a deadlock would otherwise hold the storm until the test runner's time-out, with
// no word of the step.
class StepWatchdog {
public:
    StepWatchdog() : m_thread([this] { Run(); }) { }
    ~StepWatchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_finished = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Begin(int step, unsigned what)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_step = step;
        m_what = what;
        m_since = std::chrono::steady_clock::now();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lk(m_lock);
        while (!m_wake.wait_for(lk, std::chrono::seconds(1), [this] { return m_finished; })) {
            if (std::chrono::steady_clock::now() - m_since > std::chrono::minutes(1)) {
                std::fprintf(stderr, "storm step %d (%u) has not ended after a minute\n", m_step, m_what);
                std::abort();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_finished = false;
    int m_step = -1;
    unsigned m_what = 0;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    std::thread m_thread;
};

// A file's size and time of last change, to tell a file left alone from one rewritten.
struct FileStamp {
    off_t size = 0;
    timespec changed = {};
    bool operator==(const FileStamp& o) const
    {
        return size == o.size && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

inline std::map<wxString, FileStamp> FilesIn(const wxString& folder)
{
    std::map<wxString, FileStamp> files;
    if (DIR* dir = opendir(folder.fn_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st = {};
            if (stat((folder + "/" + name).fn_str(), &st) == 0)
                files[wxString::FromUTF8(name)] = FileStamp{st.st_size, st.st_mtim};
        }
        closedir(dir);
    }
    return files;
}

// A sound file whose every frame can be read back; its frame count, or -1.
inline sf_count_t CompleteFrames(const wxString& path)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.fn_str(), SFM_READ, &info);
    if (!file)
        return -1;
    std::vector<short> buffer(size_t(4096) * size_t(std::max(info.channels, 1)));
    sf_count_t read = 0, got = 0;
    while ((got = sf_readf_short(file, buffer.data(), 4096)) > 0)
        read += got;
    sf_close(file);
    return read == info.frames ? read : -1;
}

class StormTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        char tmpl[] = "/tmp/narrix-storm-XXXXXX";
        folder = mkdtemp(tmpl);
        sounds = folder + "/sounds";
        wxFileName::Mkdir(sounds);
        WriteDocument(folder + "/storm.t2s",
                      "enginetype=\"2\" voicename=\"English (Great Britain)\" pitch=\"3276800\" speed=\"13107200\" "
                      "volume=\"65536\" highlight=\"1\" isxml=\"1\"",
                      U"An opened document. It is read <emphasis>too</emphasis>.");
        WriteDocument(folder + "/flite.t2s",
                      "enginetype=\"2\" voicename=\"English (America) slt \xE2\x80\x94 flite\" pitch=\"6553600\" "
                      "speed=\"11796480\" volume=\"52428\" highlight=\"1\" isxml=\"0\"",
                      U"Flite reads <this> as words & signs.");
        // Another engine: read, spoken and exported with the voice in use.
        WriteDocument(
            folder + "/other.t2s",
            "enginetype=\"1\" voicename=\"\" pitch=\"1\" speed=\"2\" volume=\"3\" highlight=\"0\" isxml=\"1\"",
            U"Not for this engine.");
    }
    void TearDown() override
    {
        SpeechSetAudioOutputFactory(nullptr);
        editor->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Status, status bar, chooser and tools tell the same story; the window is not left
    // disabled by a dialog; and when idle the chooser shows the record's voice.
    bool Agree()
    {
        const VoiceStatus s = Voice().Getm_VoiceStatus();
        const bool idle = s != SPEAKING && s != PAUSED;
        const wxString expected = s == SPEAKING ? "Speaking" : s == PAUSED ? "Paused" : "Ready";
        wxToolBar* bar = frame->GetToolBar();
        NarrixVoiceCombo* combo = frame->Getm_voicecombo();
        if (!frame->IsEnabled() || !bar->IsEnabled() || !editor->IsEnabled())
            return false;
        if (idle && Voice().Getm_VoiceEngineType() == MACOSXSPMANAGER && Voice().Getm_pMacOSXSpManVoice()) {
            const VOICECOMBOCLIENTDATA* shown = combo->SelectedRecord();
            if (!shown || !SameVoice(shown->m_pMacOSXSpManVoice, Voice().Getm_pMacOSXSpManVoice()))
                return false;
        }
        // Idle after an export, the status bar names the file written instead.
        const bool statusShown =
            StatusText() == expected || (idle && StatusText().StartsWith("Exported to " + sounds + "/"));
        return statusShown && bar->GetToolEnabled(ID_SPEAK) == idle &&
            bar->GetToolEnabled(ID_PAUSE_RESUME) == !idle && bar->GetToolEnabled(ID_STOP_SPEAK) == !idle &&
            combo->IsEnabled() == idle;
    }

    // Speaks a text long enough that a Stop right after meets it speaking (a speech
    // that ended by itself keeps its channel until the next one), and stops it.
    void SpeakAndStop()
    {
        wxString text;
        while (text.length() < 2000)
            text += "A longer text that keeps the voice busy for a while, sentence after sentence. ";
        editor->SetValue(text);
        frame->ProcessCommand(ID_SPEAK);
        frame->ProcessCommand(ID_STOP_SPEAK);
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
    wxString sounds; // where the exports go
};

} // namespace storm_test

using namespace storm_test;

#endif
