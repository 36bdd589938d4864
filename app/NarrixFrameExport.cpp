// NarrixFrame's Export command: the text to export, the export dialog with the file
// format, the file dialog (the document's name with the format's extension, in the
// document's folder), and the rendering behind a progress dialog that shows the share
// of the text done and the time left and can be cancelled; the status bar names the
// file written. While it renders, documents handed over by later starts wait, as they
// wait behind a modal dialog.
#include "app/NarrixFrame.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "voice/NarrixAccessibility.h"
#include "app/NarrixApp.h"
#include "app/NarrixModalTracker.h"
#include "document/NarrixSettings.h"
#include "editor/NarrixRichEdit.h"
#include "export/AudiobookJob.h"
#include "export/NarrixExportDlg.h"

namespace {

// How often the progress dialog is brought up to date while the rendering runs.
const std::chrono::milliseconds kProgressTick(40);
const int kProgressRange = 1000;

} // namespace

void NarrixFrame::OnExport(wxCommandEvent&)
{
    // Only the speech service's voices can be rendered; a document of another engine
    // has none.
    if (m_NarrixTTS.m_voice.Getm_VoiceEngineType() != MACOSXSPMANAGER) {
        ShowError(wxGetTranslation("Audio export is not available for the speech engine of this document."));
        return;
    }
    wxString text = m_pRichEdit->GetStringSelection();
    if (text.empty())
        text = m_pRichEdit->GetValue();
    if (text.empty()) {
        ShowError(wxGetTranslation("Please enter text to be exported."));
        return;
    }
    int format = SpeechGetSoundFileFormat(m_exportformat) ? m_exportformat : static_cast<int>(kSpeechFileWav);
    // Chapters are offered for the whole of a text imported with them.
    const bool wholeText = m_pRichEdit->GetStringSelection().empty();
    AudiobookSplit split = AudiobookSplit::None;
    int minutes = 30;
    TimedTextFormat timedText = TimedTextFormat::None;
    {
        NarrixExportDlg exportDialog(this, ID_EXPORT_DIALOG, wxGetTranslation("Narrix Export to Audio"),
                                     wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        exportDialog.SetFormat(format);
        exportDialog.SetHasChapters(wholeText && !m_outline.chapters.empty());
        if (exportDialog.ShowModal() != wxID_OK)
            return;
        format = exportDialog.GetFormat();
        split = exportDialog.GetSplit();
        minutes = exportDialog.GetMinutes();
        timedText = exportDialog.GetTimedText();
    }
    Setm_exportformat(format);
    if (split != AudiobookSplit::None || timedText != TimedTextFormat::None) {
        ExportAudiobook(text, wholeText, format, split, minutes, timedText);
        return;
    }
    const wxString path = AskExportPath(format);
    if (path.empty())
        return;
    ExportWithProgress(text, path, format);
}

wxString NarrixFrame::AskExportPath(int format)
{
    const SpeechSoundFileFormatInfo* info = SpeechGetSoundFileFormat(format);
    const wxString wildcard =
        wxString::Format("%s (*.%s)|*.%s", wxGetTranslation(info->description), info->extension, info->extension);
    // The document's (or the imported file's) name with the format's extension, in its
    // folder; an untitled document's in the folder of the last export, else the user's
    // documents folder.
    const wxString document = !m_filename.empty() ? m_filename : m_importedPath;
    wxFileName proposed(document);
    if (document.empty()) {
        const wxString remembered = RememberedFolder(NarrixSettings::ExportFolder);
        const wxString folder = remembered.empty() ? wxStandardPaths::Get().GetDocumentsDir() : remembered;
        // Not the chooser's recent places for a folder that is not there.
        proposed.AssignDir(wxDirExists(folder) ? folder : wxGetHomeDir());
        proposed.SetName(wxGetTranslation("Untitled"));
    }
    proposed.SetExt(info->extension);
    wxFileDialog dialog(this, wxGetTranslation("Export speech to a sound file"), proposed.GetPath(),
                        proposed.GetFullName(), wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
        return wxString();
    RememberFolder(NarrixSettings::ExportFolder, dialog.GetPath());
    wxFileName name(dialog.GetPath());
    if (!name.HasExt())
        name.SetExt(info->extension);
    const wxString path = name.GetFullPath();
    return MayReplace(dialog.GetPath(), path) ? path : wxString();
}

void NarrixFrame::AbandonExport()
{
    if (NarrixAudioExport* job = m_NarrixTTS.Getm_export()) {
        job->Cancel();
        job->WaitFor(std::chrono::seconds(30));
    }
    if (m_audiobookJob) {
        m_audiobookJob->Cancel();
        m_audiobookJob->WaitFor(std::chrono::seconds(30));
    }
}

void NarrixFrame::ExportWithProgress(const wxString& text, const wxString& path, int format)
{
    if (!m_NarrixTTS.Export(text, path, format))
        return;
    NarrixAudioExport* job = m_NarrixTTS.Getm_export();
    {
        // A document handed over now is opened once the export has ended.
        NarrixModalTracker::ModalWork modal(wxGetApp().GetModalTracker());
        wxProgressDialog progress(wxGetTranslation("Narrix Export to Audio"),
                                  wxString::Format(wxGetTranslation("Exporting to %s"), wxFileName(path).GetFullName()),
                                  kProgressRange, this,
                                  wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
        while (!job->WaitFor(kProgressTick)) {
            if (!progress.Update(static_cast<int>(job->Share() * (kProgressRange - 1))))
                job->Cancel();
            // The rest of the program's events (a Speak's words, the end of speech) go
            // on while the window waits; the dialog keeps the user's input to itself.
            wxTheApp->Yield(true);
            // A Cancel pressed now reaches the rendering before it can put the file in
            // place, not only at the next tick.
            if (progress.WasCancelled())
                job->Cancel();
        }
    }
    // The status bar shows the speech status again, or which file was written.
    SyncFrameWithVoice();
    ReportExportResult(job->Result(), path, format);
}

void NarrixFrame::ReportExportResult(OSErr result, const wxString& path, int format)
{
    switch (result) {
    case noErr:
        // Named in place of "Ready" (while speech runs the status bar keeps saying so).
        if (m_NarrixTTS.m_voice.Getm_VoiceStatus() == IDLE) {
            const wxString done = wxString::Format(wxGetTranslation("Exported to %s"), path);
            SetStatusText(done, 0);
            NarrixAccessibility::ExposeStatus(GetStatusBar(), done);
        }
        break;
    case userCanceledErr: break;
    case dskFulErr:
    case ioErr:
    case wrPermErr: ShowWriteError(); break;
    case codecNotFound:
        ShowError(wxString::Format(wxGetTranslation("The sound file cannot be written: %s is missing (not installed, "
                                                    "or it cannot be loaded)."),
                                   wxGetTranslation(wxString::FromUTF8(SpeechSoundFileMissing(format)))));
        break;
    case synthFailed: ShowError(wxGetTranslation("The voice stopped unexpectedly. No file was written.")); break;
    default:
        NarrixTTS::ReportError(result);
        break;
    }
}
