// NarrixFrame's document commands: New, Open, Save, Save As and Clear All, the save
// question asked before a document is given up, and opening a document by name (the
// command line and the desktop's requests come here too). Values move between the
// voice record, the editor and NarrixDocument. Also the recovery copy of a text that
// differs from the one last opened or saved: written a moment after each change,
// removed when the text is saved or given up, and restored after a crash.
#include "app/NarrixFrame.h"

#include <string>

#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "document/NarrixSettings.h"
#include "document/NarrixDocument.h"
#include "document/RecoveryCopy.h"
#include "editor/NarrixRichEdit.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

const char* const kDocumentExtension = "t2s";

// A document file name: ".t2s" appended unless the name already ends in it.
wxString WithDocumentExtension(const wxString& path)
{
    if (wxFileName(path).GetExt().Lower() == kDocumentExtension)
        return path;
    return path + "." + kDocumentExtension;
}

} // namespace

bool NarrixFrame::AskSaveDocument()
{
    if (m_pRichEdit->IsEmpty() && m_filename.empty()) {
        CleanRecoveryCopy(); // nothing to keep
        return true;
    }
    wxMessageDialog ask(this, wxGetTranslation("Do you want to save your changes?"), kProductName,
                        wxYES_NO | wxCANCEL | wxICON_QUESTION);
    switch (ask.ShowModal()) {
    case wxID_YES:
        // The user wants the text kept: when it was not saved after all (the file dialog
        // was cancelled, writing failed), the command that asked does not go on.
        return SaveCurrentDocument();
    case wxID_CANCEL: return false;
    case wxID_NO:
        // The user gives the text up: no copy of it is kept either.
        CleanRecoveryCopy();
        return true;
    default: return true;
    }
}

// A new or opened document ends the speech of the old one: its words belong to a
// text that is no longer there, and a reset voice record could no longer stop it.
void NarrixFrame::StopSpeechForNewDocument()
{
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() == IDLE)
        return;
    m_NarrixTTS.Stop();
    SyncFrameWithVoice();
}

void NarrixFrame::OnNewDocument(wxCommandEvent&)
{
    if (!AskSaveDocument())
        return;
    StopSpeechForNewDocument();
    m_NarrixTTS.m_voice.Init();
    SyncNarrixVoiceSettingsToolbarControls();
    m_title = wxGetTranslation("Untitled");
    m_filename.clear();
    ForgetImport();
    SetTitle(m_title);
    m_pRichEdit->SetValue(wxEmptyString);
    m_pRichEdit->DiscardUndoHistory();
    m_standInVoice = nullptr;
    m_documentVoiceName.clear();
    CleanRecoveryCopy();
    m_pRichEdit->SetFocus();
}

void NarrixFrame::OnOpenDocument(wxCommandEvent&)
{
    if (!AskSaveDocument())
        return;
    wxString path;
    {
        wxFileDialog dialog(this, wxGetTranslation("Open a Narrix file"), RememberedFolder(NarrixSettings::OpenFolder),
                            "", OpenDialogWildcard(),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            path = dialog.GetPath();
    }
    if (path.empty()) {
        m_pRichEdit->SetFocus();
        return;
    }
    RememberFolder(NarrixSettings::OpenFolder, path);
    RememberRecentFile(path);
    OpenChosenDocument(path);
}

namespace {

// Swallows the keys that reach the program while it is installed.
class DroppedKeys : public wxEventFilter {
public:
    DroppedKeys() { wxEvtHandler::AddFilter(this); }
    ~DroppedKeys() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        const bool key =
            type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR || type == wxEVT_CHAR_HOOK;
        return key ? Event_Processed : Event_Skip;
    }
};

} // namespace

void NarrixFrame::OpenChosenDocument(const wxString& filename)
{
    // The busy cursor and a window without the dialog's picture on it before the file is
    // read, which can take a while.
    wxBusyCursor busy;
    Refresh();
    Update();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    OpenOrImport(filename);
    // Keys typed while the file was read were meant for the dialog (a second Enter): they
    // must not land in the text that has just been opened.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        DroppedKeys drop;
        loop->YieldFor(wxEVT_CATEGORY_USER_INPUT);
    }
}

void NarrixFrame::OpenDocument(const wxString& filename)
{
    StopSpeechForNewDocument();
    wxBusyCursor busy;
    m_filename = filename;
    short engine = 0;
    wxString voicename;
    int pitch = 0, speed = 0, volume = 0;
    bool highlight = false, isxml = false;
    NarrixDocument document;
    if (!document.GetDocumentValues(&engine, &voicename, &pitch, &speed, &volume, m_pRichEdit, &highlight, &isxml,
                                    filename)) {
        // A file that could not be read at all is not called corrupt: the system says why.
        const int error = document.Getm_readerror();
        if (error == 0) {
            ShowError(wxGetTranslation("The file is corrupt and cannot be opened."));
        } else {
            const wxString reason = error == DocumentCodec::kNotRegularFile
                ? wxGetTranslation("It is not a regular file")
                : wxSysErrorMsgStr(static_cast<unsigned long>(error));
            ShowError(wxString::Format(wxGetTranslation("The file cannot be opened: %s."), reason));
        }
        ForgetRecentFile(filename);
        m_filename.clear();
        m_pRichEdit->SetFocus();
        return;
    }
    m_pRichEdit->DiscardUndoHistory();
    // The text is as the file has it: no copy to keep.
    CleanRecoveryCopy();
    ForgetImport();
    SetTitle(m_filename);
    DocumentHead::Values values;
    values.enginetype = engine;
    values.voicename = voicename.utf8_string();
    values.pitch = pitch;
    values.speed = speed;
    values.volume = volume;
    values.highlight = highlight;
    values.isxml = isxml;
    ApplyDocumentVoice(values);
    m_pRichEdit->SetFocus();
}

void NarrixFrame::ApplyDocumentVoice(const DocumentHead::Values& values)
{
    // The voice controls are filled for the default voice before the document's voice
    // replaces it (a document opened at the start may come before they are).
    FillVoiceControls();
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    m_standInVoice = nullptr;
    m_documentVoiceName.clear();
    wxString notice;
    if (values.enginetype != MACOSXSPMANAGER) {
        // A speech engine this system does not have: the voice in use reads the text,
        // with its own pitch, speed and volume (the document's are the other engine's),
        // and Save keeps it.
        voice.Setm_VoiceEngineType(MACOSXSPMANAGER);
        notice = wxString::Format(wxGetTranslation("This document was made for a speech engine that is not "
                                                    "available here. It is read with the voice \"%s\"."),
                                  m_voicecombo->GetStringSelection());
    } else {
        voice.Setm_VoiceEngineType(MACOSXSPMANAGER);
        const wxString name = wxString::FromUTF8(values.voicename);
        if (VoiceSpec* named = m_voicecombo->FindVoiceByName(name)) {
            voice.Setm_pMacOSXSpManVoice(named);
        } else if (!name.empty()) {
            // The voice in use reads the text; the document keeps its own voice's name
            // for Save until the user chooses a voice.
            m_standInVoice = voice.Getm_pMacOSXSpManVoice();
            m_documentVoiceName = values.voicename;
            m_voicecombo->SelectVoice(m_standInVoice);
            notice = wxString::Format(
                wxGetTranslation("The voice \"%s\" of this document is not installed here. It is read with the voice "
                                 "\"%s\"; saving keeps \"%s\" as its voice unless you choose another."),
                name, m_voicecombo->GetStringSelection(), name);
        }
        voice.Setm_pitch(values.pitch);
        voice.Setm_speed(values.speed);
        voice.Setm_volume(values.volume);
    }
    voice.Setm_highlightWords(values.highlight);
    voice.Setm_isXML(values.isxml);
    SyncNarrixVoiceSettingsToolbarControls();
    if (!notice.empty()) {
        wxMessageDialog say(this, notice, kProductName, wxOK | wxICON_INFORMATION);
        say.ShowModal();
    }
}

bool NarrixFrame::DocumentVoiceValues(DocumentHead::Values* values, OSErr* error)
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    values->enginetype = static_cast<short>(voice.Getm_VoiceEngineType());
    values->pitch = voice.Getm_pitch();
    values->speed = voice.Getm_speed();
    values->volume = voice.Getm_volume();
    values->highlight = voice.Getm_highlightWords();
    values->isxml = voice.Getm_isXML();
    values->voicename.clear();
    *error = noErr;
    if (voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return true;
    // A document whose voice is not installed keeps its voice's name while the user
    // has not chosen another.
    if (!m_documentVoiceName.empty() && voice.Getm_pMacOSXSpManVoice() == m_standInVoice) {
        values->voicename = m_documentVoiceName;
        return true;
    }
    VoiceDescription desc;
    *error = GetVoiceDescription(voice.Getm_pMacOSXSpManVoice(), &desc, sizeof desc);
    if (*error != noErr)
        return false;
    values->voicename = SpeechVoiceName(desc);
    return true;
}

void NarrixFrame::OnSaveDocument(wxCommandEvent&)
{
    SaveCurrentDocument();
}

bool NarrixFrame::SaveCurrentDocument()
{
    wxString path;
    if (!m_filename.empty() && wxFileName(m_filename).GetExt().Lower() == kDocumentExtension) {
        path = m_filename;
    } else {
        path = AskDocumentPath();
        if (path.empty())
            return false;
        m_filename = path;
    }
    return SaveDocument(path);
}

void NarrixFrame::OnSaveAsDocument(wxCommandEvent&)
{
    const wxString path = AskDocumentPath();
    if (path.empty())
        return;
    m_filename = path;
    SaveDocument(m_filename);
}

wxString NarrixFrame::AskDocumentPath()
{
    wxFileDialog dialog(this, wxGetTranslation("Save as Narrix file"), RememberedFolder(NarrixSettings::SaveFolder),
                        ImportedSaveName(), wxGetTranslation("Narrix documents (*.t2s)") + "|*.t2s",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
        return wxString();
    RememberFolder(NarrixSettings::SaveFolder, dialog.GetPath());
    const wxString path = WithDocumentExtension(dialog.GetPath());
    return MayReplace(dialog.GetPath(), path) ? path : wxString();
}

bool NarrixFrame::MayReplace(const wxString& typed, const wxString& path)
{
    // The dialog asked about the name as typed; the extension may name another file.
    if (path == typed || !wxFileName::FileExists(path))
        return true;
    wxMessageDialog ask(this,
                        wxString::Format(wxGetTranslation("A file named \"%s\" already exists. Do you want to replace it?"),
                                         wxFileName(path).GetFullName()),
                        kProductName, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return ask.ShowModal() == wxID_YES;
}

bool NarrixFrame::SaveDocument(const wxString& filename)
{
    wxBusyCursor busy;
    DocumentHead::Values values;
    OSErr err = noErr;
    if (!DocumentVoiceValues(&values, &err)) {
        wxLogError(wxGetTranslation("An error occurred when trying to save the file.\nError number: %d (The voice "
                                    "cannot be accessed)."),
                   static_cast<int>(err));
        m_filename.clear();
        return false;
    }
    const wxString text = m_pRichEdit->GetValue();
    NarrixDocument document;
    const bool written =
        document.SaveDocument(values.enginetype, wxEmptyString, values.voicename.c_str(), values.pitch, values.speed,
                              values.volume, text, values.highlight, values.isxml, filename);
    if (written) {
        SetTitle(m_filename);
        CleanRecoveryCopy();
        RememberRecentFile(filename);
    } else {
        ShowSaveError(document.Getm_keptat());
        m_filename.clear();
    }
    return written;
}

// ---------------------------------------------------------------------------------
// The recovery copy.

void NarrixFrame::OnEditorText(wxCommandEvent& event)
{
    event.Skip();
    if (m_recovery && m_recovery->Changed())
        m_recoveryTimer.StartOnce(static_cast<int>(RecoveryCopy::kDelay.count()));
}

void NarrixFrame::OnRecoveryTimer(wxTimerEvent&)
{
    KeepRecoveryCopy();
}

void NarrixFrame::KeepRecoveryCopy()
{
    if (!m_recovery || !m_recovery->IsDirty())
        return;
    DocumentHead::Values values;
    OSErr err = noErr;
    DocumentVoiceValues(&values, &err); // a voice that cannot be described: the text is kept all the same
    // A snapshot of the editor's text costs nothing to take: the copy is written on the
    // recovery copy's own thread.
    m_recovery->Keep(values, DocumentCodec::FileNameBytes(m_filename), m_pRichEdit->GetChunkedText().Snapshot());
}

void NarrixFrame::CleanRecoveryCopy()
{
    if (!m_recovery)
        return;
    m_recoveryTimer.Stop();
    m_recovery->Clean();
}

void NarrixFrame::KeepRecoveryCopyNow()
{
    if (!m_recovery)
        return;
    m_recoveryTimer.Stop();
    KeepRecoveryCopy();
    m_recovery->Flush();
}

void NarrixFrame::RestoreRecoveredText(const RecoveryStore::Contents& contents)
{
    StopSpeechForNewDocument();
    wxBusyCursor busy;
    wxString text = wxString::FromUTF8(contents.text);
    if (text.empty() && !contents.text.empty())
        text = DocumentCodec::DecodeVoiceName(contents.text); // not all UTF-8: the rest kept
    m_pRichEdit->SetValue(text);
    m_pRichEdit->DiscardUndoHistory();
    m_pRichEdit->SetInsertionPoint(0);
    // An unsaved, untitled document: Save asks for a name.
    m_title = wxGetTranslation("Untitled");
    m_filename.clear();
    SetTitle(wxGetTranslation("Untitled"));
    ApplyDocumentVoice(contents.voice);
    m_pRichEdit->SetFocus();
}

void NarrixFrame::OnClearAll(wxCommandEvent&)
{
    if (!m_pRichEdit)
        return;
    wxCommandEvent clear(wxEVT_COMMAND_MENU_SELECTED, ID_RICH_EDIT_CLEAR_ALL);
    clear.SetEventObject(m_pRichEdit);
    m_pRichEdit->GetEventHandler()->AddPendingEvent(clear);
    m_pRichEdit->SetFocus();
}
