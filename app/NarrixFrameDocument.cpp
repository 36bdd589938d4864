// NarrixFrame's document commands: New, Open, Save, Save As and Clear All, the save
// question asked before a document is given up, and opening a document by name (the
// command line and the desktop's requests come here too). Values move between the
// voice record, the editor and NarrixDocument.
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

#include "document/NarrixDocument.h"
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
    if (m_pRichEdit->IsEmpty() && m_filename.empty())
        return true;
    wxMessageDialog ask(this, wxGetTranslation("Do you want to save your changes?"), kProductName,
                        wxYES_NO | wxCANCEL | wxICON_QUESTION);
    switch (ask.ShowModal()) {
    case wxID_YES:
        // The user wants the text kept: when it was not saved after all (the file dialog
        // was cancelled, writing failed), the command that asked does not go on.
        return SaveCurrentDocument();
    case wxID_CANCEL: return false;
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
    SetTitle(m_title);
    m_pRichEdit->SetValue(wxEmptyString);
    m_pRichEdit->DiscardUndoHistory();
    m_pRichEdit->SetFocus();
}

void NarrixFrame::OnOpenDocument(wxCommandEvent&)
{
    if (!AskSaveDocument())
        return;
    wxString path;
    {
        wxFileDialog dialog(this, wxGetTranslation("Open a Narrix file"), "", "", "*.t2s",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            path = dialog.GetPath();
    }
    if (path.empty()) {
        m_pRichEdit->SetFocus();
        return;
    }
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
    OpenDocument(filename);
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
        m_filename.clear();
        m_pRichEdit->SetFocus();
        return;
    }
    m_pRichEdit->DiscardUndoHistory();
    // The voice controls are filled for the default voice before the document's voice
    // replaces it (a document opened at the start may come before they are).
    FillVoiceControls();
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    voice.Setm_VoiceEngineType(static_cast<VoiceEngineType>(engine));
    if (engine == MACOSXSPMANAGER) {
        if (VoiceSpec* named = m_voicecombo->FindVoiceByName(voicename))
            voice.Setm_pMacOSXSpManVoice(named);
    }
    voice.Setm_pitch(pitch);
    voice.Setm_speed(speed);
    voice.Setm_volume(volume);
    voice.Setm_highlightWords(highlight);
    voice.Setm_isXML(isxml);
    SyncNarrixVoiceSettingsToolbarControls();
    SetTitle(m_filename);
    m_pRichEdit->SetFocus();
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
    wxFileDialog dialog(this, wxGetTranslation("Save as Narrix file"), "", "", "*.t2s",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
        return wxString();
    const wxString path = WithDocumentExtension(dialog.GetPath());
    // The dialog asked about the name as typed; the extension may name another file.
    if (path != dialog.GetPath() && wxFileName::FileExists(path)) {
        wxMessageDialog ask(
            this,
            wxString::Format(wxGetTranslation("A file named \"%s\" already exists. Do you want to replace it?"),
                             wxFileName(path).GetFullName()),
            kProductName, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES)
            return wxString();
    }
    return path;
}

bool NarrixFrame::SaveDocument(const wxString& filename)
{
    wxBusyCursor busy;
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    const wxString text = m_pRichEdit->GetValue();
    std::string name;
    if (voice.Getm_VoiceEngineType() == MACOSXSPMANAGER) {
        VoiceDescription desc;
        const OSErr err = GetVoiceDescription(voice.Getm_pMacOSXSpManVoice(), &desc, sizeof desc);
        if (err != noErr) {
            wxLogError(wxGetTranslation("An error occurred when trying to save the file.\nError number: %d (The voice "
                                        "cannot be accessed)."),
                       static_cast<int>(err));
            m_filename.clear();
            return false;
        }
        name = SpeechVoiceName(desc);
    }
    // A document of another engine has no voice to name; it is saved all the same.
    NarrixDocument document;
    const bool written = document.SaveDocument(static_cast<short>(voice.Getm_VoiceEngineType()), wxEmptyString,
                                               voice.Getm_VoiceEngineType() == MACOSXSPMANAGER ? name.c_str() : nullptr,
                                               voice.Getm_pitch(), voice.Getm_speed(), voice.Getm_volume(), text,
                                               voice.Getm_highlightWords(), voice.Getm_isXML(), filename);
    if (written) {
        SetTitle(m_filename);
    } else {
        ShowWriteError();
        m_filename.clear();
    }
    return written;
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
