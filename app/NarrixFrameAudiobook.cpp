// NarrixFrame's audiobook exports: a text split by chapter or every N minutes, or with
// timed text beside its sound file. A split export asks for a folder (proposed: one of
// the document's name beside it); the parts render side by side (AudiobookJob) behind a
// progress dialog that names the chapter (i of n) and the time left; Cancel removes
// every file of the export, the finished chapters too.
#include "app/NarrixFrame.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "voice/NarrixAccessibility.h"
#include "app/NarrixApp.h"
#include "app/NarrixModalTracker.h"
#include "document/NarrixSettings.h"
#include "export/AudiobookJob.h"

namespace {

const std::chrono::milliseconds kAudiobookTick(100);
const int kAudiobookRange = 1000;

} // namespace

wxString NarrixFrame::AskExportFolder()
{
    // The document's folder (or where the last export went); the chooser makes new folders.
    const wxString source = !m_filename.empty() ? m_filename : m_importedPath;
    wxString folder = source.empty() ? RememberedFolder(NarrixSettings::ExportFolder) : wxFileName(source).GetPath();
    if (folder.empty())
        folder = wxStandardPaths::Get().GetDocumentsDir();
    // A folder that is not there (no documents folder, a removed one) would open the
    // chooser on its recent places: the home folder is nearer.
    if (!wxDirExists(folder))
        folder = wxGetHomeDir();
    wxDirDialog dialog(this, wxGetTranslation("Choose the folder for the sound files"), folder,
                       wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
    // GTK's chooser shows the folder; GetPath tells it before the user has chosen.
    dialog.wxDirDialogBase::SetPath(folder);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
        return wxString();
    RememberFolder(NarrixSettings::ExportFolder, dialog.GetPath() + "/");
    return dialog.GetPath();
}

void NarrixFrame::ExportAudiobook(const wxString& text, bool wholeText, int format, AudiobookSplit split, int minutes,
                                  TimedTextFormat timedText)
{
    const wxString where = split == AudiobookSplit::None ? AskExportPath(format) : AskExportFolder();
    if (where.empty())
        return;
    AudiobookSource source;
    source.text = text.utf8_string();
    source.outline = m_outline;
    if (!wholeText)
        source.outline.chapters.clear(); // the offsets are the whole text's
    const wxString document = !m_filename.empty() ? m_filename : m_importedPath;
    source.name = (document.empty() ? wxGetTranslation("Untitled") : wxFileName(document).GetName()).utf8_string();
    source.settings = m_NarrixTTS.RenderSettings();
    VoiceDescription voice;
    if (GetVoiceDescription(source.settings.hasVoice ? &source.settings.voice : nullptr, &voice, sizeof voice) == noErr)
        source.voiceName = SpeechVoiceName(voice);
    AudiobookOptions options;
    options.format = format;
    options.split = split;
    options.minutes = minutes;
    options.timedText = timedText;
    options.jobs = std::max(1, wxThread::GetCPUCount());
    options.output = where.utf8_string();
    SpeechSetEngineProcesses(options.jobs);

    OSErr result = noErr;
    {
        NarrixModalTracker::ModalWork modal(wxGetApp().GetModalTracker());
        AudiobookJob job(std::move(source), options);
        m_audiobookJob = &job;
        const size_t parts = job.Export().Parts().size();
        const auto message = [&](const AudiobookProgress& p) {
            return parts > 1 ? wxString::Format(wxGetTranslation("Chapter %d of %d"), static_cast<int>(p.part),
                                                static_cast<int>(parts))
                             : wxString::Format(wxGetTranslation("Exporting to %s"), wxFileName(where).GetFullName());
        };
        wxProgressDialog progress(wxGetTranslation("Narrix Export to Audio"), message(job.Progress()) + "          ",
                                  kAudiobookRange, this,
                                  wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
        while (!job.WaitFor(kAudiobookTick)) {
            const AudiobookProgress p = job.Progress();
            if (!progress.Update(static_cast<int>(p.done * (kAudiobookRange - 1)), message(p)))
                job.Cancel();
            wxTheApp->Yield(true);
            if (progress.WasCancelled())
                job.Cancel();
        }
        result = job.Result();
        m_audiobookJob = nullptr;
    }
    SyncFrameWithVoice();
    if (result == noErr && m_NarrixTTS.m_voice.Getm_VoiceStatus() == IDLE) {
        const wxString done = wxString::Format(wxGetTranslation("Exported to %s"), where);
        SetStatusText(done, 0);
        NarrixAccessibility::ExposeStatus(GetStatusBar(), done);
    } else if (result == dskFulErr) {
        ShowError(wxGetTranslation("The disk is full. No file of this export was kept."));
    } else {
        ReportExportResult(result, where, format);
    }
}
