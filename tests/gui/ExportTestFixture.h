// The fixture of the tests of the Export command in the window (ExportTest.cpp,
// ExportFailureTest.cpp): the export and file dialogs answered, a sound file read back
// with libsndfile, and a window with a text and a folder to export into.
#ifndef NARRIX_TESTS_EXPORTTESTFIXTURE_H
#define NARRIX_TESTS_EXPORTTESTFIXTURE_H

#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/dcclient.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"
#include "speech/service/SpeechWorkerPool.h"
#include "tests/support/Sanitizers.h"
#include "voice/NarrixVoiceCombo.h"

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace export_test {

// The export dialog: checks its page and chooser, picks `format` and answers.
class ExpectExportDialog : public wxExpectModalBase<NarrixExportDlg, ExpectExportDialog> {
public:
    ExpectExportDialog(int format, int answer = wxID_OK, int preselected = -1)
        : m_format(format), m_answer(answer), m_preselected(preselected)
    {
    }

protected:
    int OnInvoked(NarrixExportDlg* dlg) const override
    {
        EXPECT_EQ(dlg->GetTitle(), "Narrix Export to Audio");
        EXPECT_NE(dlg->FindWindow(ID_EXPORT_NEXT), nullptr);
        EXPECT_NE(dlg->FindWindow(ID_EXPORT_CANCEL), nullptr);
        wxComboBox* combo = dlg->Getm_combo();
        EXPECT_NE(combo, nullptr);
        if (!combo)
            return wxID_CANCEL;
        EXPECT_EQ(combo->GetCount(), static_cast<unsigned>(kSpeechFileFormatCount));
        EXPECT_EQ(combo->GetString(0), "WAV audio (*.wav)");
        EXPECT_EQ(combo->GetString(kSpeechFileMp3), "MP3 audio (*.mp3)");
        if (m_preselected >= 0) {
            EXPECT_EQ(combo->GetSelection(), m_preselected);
        }
        combo->SetSelection(m_format);
        return m_answer;
    }

private:
    int m_format, m_answer, m_preselected;
};

// The save dialog: its message, wildcard and (when given) the file it proposes,
// answered with `path` (see ExpectFile).
class ExpectSaveDialog : public wxExpectModalBase<wxFileDialog, ExpectSaveDialog> {
public:
    ExpectSaveDialog(const wxString& path, const wxString& wildcard, const wxString& proposed = wxString())
        : m_path(path), m_wildcard(wildcard), m_proposed(proposed)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), "Export speech to a sound file");
        EXPECT_EQ(dlg->GetWildcard(), m_wildcard);
        if (!m_proposed.empty()) {
            EXPECT_EQ(dlg->GetDirectory() + "/" + dlg->GetFilename(), m_proposed);
        }
        dlg->SetPath(m_path);
        wxStopWatch sw;
        while (dlg->GetPath() != m_path && sw.Time() < 3000) {
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        return wxID_OK;
    }

private:
    wxString m_path, m_wildcard, m_proposed;
};

struct SoundFile {
    int rate = 0;
    sf_count_t frames = 0;
    int type = 0; // SF_FORMAT_WAV, SF_FORMAT_FLAC, ...
};

inline SoundFile ReadSound(const wxString& path)
{
    SF_INFO info = {};
    SoundFile f;
    if (SNDFILE* file = sf_open(path.utf8_string().c_str(), SFM_READ, &info)) {
        f.rate = info.samplerate;
        f.frames = info.frames;
        f.type = info.format & SF_FORMAT_TYPEMASK;
        sf_close(file);
    }
    return f;
}

// libsndfile's container type of each export format.
inline int TypeOf(int format)
{
    switch (format) {
    case kSpeechFileWav: return SF_FORMAT_WAV;
    case kSpeechFileFlac: return SF_FORMAT_FLAC;
    case kSpeechFileMp3: return SF_FORMAT_MPEG;
    default: return SF_FORMAT_OGG;
    }
}

// The first line of a file, to see whether an old file was kept.
inline std::string FirstLine(const wxString& path)
{
    std::ifstream in(path.fn_str());
    std::string line;
    std::getline(in, line);
    return line;
}

inline wxString LongText(size_t chars)
{
    wxString text;
    while (text.length() < chars)
        text += "The rivers run down from the hills to the sea, and nobody stops them. ";
    return text;
}

class ExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        char tmpl[] = "/tmp/narrix-export-XXXXXX";
        folder = mkdtemp(tmpl);
        // Whatever an earlier test left queued (a Clear All) acts before the text is set.
        PumpUntil([] { return !wxTheApp->HasPendingEvents(); }, 10000);
        editor->SetValue("Hello from the export test. It has two sentences.");
    }
    void TearDown() override
    {
        if (mounted)
            umount2(folder.fn_str(), MNT_DETACH);
        editor->SetValue("");
        frame->Setm_exportformat(-1);
        frame->SyncFrameWithVoice(); // the status bar may name the file exported
        for (const wxString& f : {folder, Moved()})
            if (wxDirExists(f))
                wxFileName::Rmdir(f, wxPATH_RMDIR_RECURSIVE);
    }
    // Where a test moves the folder to.
    wxString Moved() const { return folder + ".moved"; }
    // The Export command with the dialogs answered: `format`, the file `name` in the
    // folder; `more` are the boxes that are to follow.
    template <typename... More> void Export(int format, const wxString& name, const More&... more)
    {
        // What wxTEST_DIALOG does, for a varying number of boxes.
        GTestModalHook hook(__FILE__, __LINE__, "Export");
        const ExpectExportDialog exportDialog(format);
        const ExpectSaveDialog saveDialog(folder + "/" + name, Wildcard(format));
        hook.AddExpectation(exportDialog);
        hook.AddExpectation(saveDialog);
        (hook.AddExpectation(more), ...);
        frame->ProcessCommand(ID_EXPORT);
        hook.CheckUnmetExpectations();
    }
    // After an export, whatever became of it: no dialog of it is left, the window is
    // enabled and ready with its tools, the status bar names the file written (`written`)
    // or shows the idle state, and the editor holds `text` and takes input.
    void ExpectReadyWindow(const wxString& text, const wxString& written = wxString())
    {
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<wxGenericProgressDialog*>(w), nullptr) << "the progress dialog is gone";
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_EQ(StatusText(), written.empty() ? wxString("Ready") : "Exported to " + written);
        for (int tool : {ID_NEW_DOCUMENT, ID_OPEN_DOCUMENT, ID_SAVE_DOCUMENT, ID_SPEAK, ID_EXPORT})
            EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(tool)) << tool;
        EXPECT_TRUE(frame->Getm_voicecombo()->IsEnabled());
        EXPECT_EQ(editor->GetValue(), text);
        EXPECT_TRUE(editor->IsEditable());
    }
    size_t FilesIn() const
    {
        wxArrayString files;
        return wxDir::GetAllFiles(folder, &files, "", wxDIR_FILES | wxDIR_HIDDEN);
    }
    static wxString Wildcard(int format)
    {
        const SpeechSoundFileFormatInfo* f = SpeechGetSoundFileFormat(format);
        return wxString::Format("%s (*.%s)|*.%s", f->description, f->extension, f->extension);
    }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
    bool mounted = false;
};

// Does `action` once while the export runs: as soon as the progress dialog shows that
// some text is done, or (`afterMs` >= 0) that many milliseconds after the dialog was
// first seen, whatever it shows.
class WhileExporting : public wxTimer {
public:
    explicit WhileExporting(std::function<void(wxGenericProgressDialog*)> action, long afterMs = -1)
        : m_action(std::move(action)), m_afterMs(afterMs)
    {
        Start(2);
    }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            wxGenericProgressDialog* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress)
                continue;
            if (!m_seen) {
                m_seen = true;
                m_since.Start();
            }
            if (m_afterMs < 0 ? progress->GetValue() <= 0 : m_since.Time() < m_afterMs)
                return;
            Stop();
            m_action(progress);
            done = true;
            return;
        }
    }
    bool done = false;

private:
    std::function<void(wxGenericProgressDialog*)> m_action;
    long m_afterMs;
    bool m_seen = false;
    wxStopWatch m_since;
};

// Presses the progress dialog's Cancel button.
inline void PressCancel(wxGenericProgressDialog* progress)
{
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(progress);
    progress->GetEventHandler()->ProcessEvent(cancel);
}

} // namespace export_test

using namespace export_test;

#endif
