// NarrixFrame: building the main window, its command table and handlers. The handlers
// delegate: speech to the speech controller, files to NarrixDocument, voice values to
// the voice controls' conversions; after a change they bring the window in line.
#include "app/NarrixFrame.h"

#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/busyinfo.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/NarrixAccessibility.h"
#include "app/NarrixApp.h"
#include "document/NarrixDocument.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"
#include "voice/FixedConversions.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

#include "resources/app.xpm"
#include "resources/export32.xpm"
#include "resources/help32.xpm"
#include "resources/newdoc32.xpm"
#include "resources/open32.xpm"
#include "resources/pauseresume32.xpm"
#include "resources/save32.xpm"
#include "resources/speak32.xpm"
#include "resources/stop32.xpm"
#include "resources/voicesettings32.xpm"
#include "resources/wait.xpm"

NarrixTTS NarrixFrame::m_NarrixTTS;

namespace {

const char* const kProductName = "Narrix";
const char* const kVersion = "1.5.0";
const char* const kDocumentExtension = "t2s";

// Refusals and file errors: a modal box captioned "Narrix" with the error icon.
void ShowError(const wxString& message)
{
    wxMessageBox(message, kProductName, wxOK | wxICON_ERROR, nullptr);
}

VOICECOMBOCLIENTDATA* SelectedVoiceRecord(NarrixVoiceCombo* combo)
{
    const int sel = combo ? combo->GetSelection() : wxNOT_FOUND;
    if (sel == wxNOT_FOUND)
        return nullptr;
    return static_cast<VOICECOMBOCLIENTDATA*>(combo->GetClientData(sel));
}

// The chooser's voice is one of the platform's, whose values the tool bar edits.
bool PlatformVoiceSelected(NarrixVoiceCombo* combo)
{
    const VOICECOMBOCLIENTDATA* rec = SelectedVoiceRecord(combo);
    return rec && rec->m_VoiceEngineType == MACOSXSPMANAGER;
}

bool SameVoice(const VoiceSpec* a, const VoiceSpec* b)
{
    return a && b && a->creator == b->creator && a->id == b->id;
}

// Selects the first entry of `combo` that names `voice`; keeps the selection otherwise.
void SelectVoice(NarrixVoiceCombo* combo, const VoiceSpec* voice)
{
    if (!combo || !voice)
        return;
    for (unsigned i = 0; i < combo->GetCount(); ++i) {
        auto* rec = static_cast<VOICECOMBOCLIENTDATA*>(combo->GetClientData(i));
        if (rec && rec->m_VoiceEngineType == MACOSXSPMANAGER && SameVoice(rec->m_pMacOSXSpManVoice, voice)) {
            combo->SetSelection(i);
            return;
        }
    }
}

// A document file name: ".t2s" appended unless the name already ends in it.
wxString WithDocumentExtension(const wxString& path)
{
    if (wxFileName(path).GetExt().Lower() == kDocumentExtension)
        return path;
    return path + "." + kDocumentExtension;
}

} // namespace

wxBEGIN_EVENT_TABLE(NarrixFrame, NarrixFrameBase)
    EVT_MENU(ID_OPEN_DOCUMENT, NarrixFrame::OnOpenDocument)
    EVT_MENU(ID_SPEAK, NarrixFrame::OnSpeak)
    EVT_MENU(ID_PAUSE_RESUME, NarrixFrame::OnPauseResume)
    EVT_MENU(ID_STOP_SPEAK, NarrixFrame::OnStopSpeak)
    EVT_CLOSE(NarrixFrame::OnClose)
    EVT_MENU(ID_SPEAK_FROM_CURSOR, NarrixFrame::OnSpeakFromCursor)
    EVT_MENU(ID_SAVE_DOCUMENT, NarrixFrame::OnSaveDocument)
    EVT_MENU(ID_SAVE_AS_DOCUMENT, NarrixFrame::OnSaveAsDocument)
    EVT_MENU(ID_NEW_DOCUMENT, NarrixFrame::OnNewDocument)
    EVT_MENU(ID_EXPORT, NarrixFrame::OnExport)
    EVT_MENU(wxID_ABOUT, NarrixFrame::OnAbout)
    EVT_MENU(wxID_PREFERENCES, NarrixFrame::OnVoiceSettings)
    EVT_MENU(wxID_HELP, NarrixFrame::OnHelp)
    EVT_COMBOBOX(ID_VOICE_COMBO, NarrixFrame::OnVoiceComboSelect)
    EVT_SPINCTRL(ID_SPEED_SPIN, NarrixFrame::OnSpeedSpinChange)
    EVT_SPINCTRL(ID_VOLUME_SPIN, NarrixFrame::OnVolumeSpinChange)
    EVT_TEXT(ID_SPEED_SPIN, NarrixFrame::OnSpeedSpinText)
    EVT_TEXT(ID_VOLUME_SPIN, NarrixFrame::OnVolumeSpinText)
    EVT_MENU(ID_CLEAR_ALL, NarrixFrame::OnClearAll)
    // The standard edit commands of the menu bar act on the focused text control.
    EVT_MENU(wxID_CUT, NarrixFrame::OnEditCommand)
    EVT_MENU(wxID_COPY, NarrixFrame::OnEditCommand)
    EVT_MENU(wxID_PASTE, NarrixFrame::OnEditCommand)
    EVT_MENU(wxID_SELECTALL, NarrixFrame::OnEditCommand)
    EVT_MENU(wxID_UNDO, NarrixFrame::OnEditCommand)
    EVT_MENU(wxID_CLEAR, NarrixFrame::OnEditCommand)
    EVT_UPDATE_UI(wxID_CUT, NarrixFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_COPY, NarrixFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_PASTE, NarrixFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_UNDO, NarrixFrame::OnUpdateEditCommand)
    EVT_CHAR_HOOK(NarrixFrame::OnSpeakKey)
wxEND_EVENT_TABLE()

NarrixFrame::NarrixFrame(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
    : m_pRichEdit(nullptr), m_title("Untitled"), m_exportformat(-1), m_dataexportformat(nullptr),
      m_NarrixVoiceSettingsDlg(nullptr), m_voicecombo(nullptr), m_speedspin(nullptr),
      m_volumespin(nullptr)
{
    m_NarrixTTS.Setm_frameowner(this);
    Create(parent, id, caption, pos, size, style);
    SetIcon(wxIcon(app_xpm));
}

NarrixFrame::~NarrixFrame()
{
    if (m_NarrixVoiceSettingsDlg)
        m_NarrixVoiceSettingsDlg->Destroy();
    // Words of a speech still under way must not reach a window that is gone.
    wxTextCtrl* editor = m_pRichEdit;
    NarrixTTS::m_pRichEdit.compare_exchange_strong(editor, nullptr);
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE)
        m_NarrixTTS.Stop();
    // A speech that has just ended may still be running its done routine: releasing
    // the channel waits for it, so that it queues nothing for the editor after this.
    SpeechChannel& chan = m_NarrixTTS.Getm_macosxspmanagerchan();
    if (chan) {
        DisposeSpeechChannel(chan);
        chan = nullptr;
    }
}

bool NarrixFrame::Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    wxFrame::Create(parent, id, caption, pos, size, style);
    CreateFrameControls();
    const wxRect work = wxGetClientDisplayRect();
    SetSize(work.GetWidth(), static_cast<int>(work.GetHeight() * 0.9));
    return true;
}

wxBitmap NarrixFrame::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon NarrixFrame::GetIconResource(const wxString&)
{
    return wxNullIcon;
}

bool NarrixFrame::ShowToolTips()
{
    return true;
}

void NarrixFrame::CreateFrameControls()
{
    const char* const* const pictures[] = {newdoc32_xpm, open32_xpm, save32_xpm, speak32_xpm,
                                           pauseresume32_xpm, stop32_xpm, export32_xpm,
                                           voicesettings32_xpm, help32_xpm};
    wxBitmap tools[9];
    for (int i = 0; i < 9; ++i) {
        tools[i] = wxBitmap(pictures[i]);
        tools[i].SetMask(new wxMask(tools[i], wxColour(255, 0, 255)));
    }

    m_pRichEdit = new NarrixRichEdit(this, ID_RICH_EDIT, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);

    wxMenu* file = new wxMenu;
    file->Append(ID_NEW_DOCUMENT, wxGetTranslation("New\tCtrl-N"), "");
    file->Append(ID_OPEN_DOCUMENT, wxGetTranslation("Open\tCtrl-O"), "");
    file->AppendSeparator();
    file->Append(ID_SAVE_DOCUMENT, wxGetTranslation("Save\tCtrl-S"), "");
    file->Append(ID_SAVE_AS_DOCUMENT, wxGetTranslation("Save As...\tCtrl-Shift-S"), "");
    wxMenu* speech = new wxMenu;
    speech->Append(ID_SPEAK, wxGetTranslation("Speak\tCtrl-F1"), "");
    speech->Append(ID_SPEAK_FROM_CURSOR, wxGetTranslation("Speak from Cursor\tCtrl-Shift-F1"), "");
    speech->Append(ID_PAUSE_RESUME, wxGetTranslation("Pause/Resume\tCtrl-F2"), "");
    speech->Append(ID_STOP_SPEAK, wxGetTranslation("Stop\tCtrl-F3"), "");
    speech->AppendSeparator();
    speech->Append(ID_EXPORT, wxGetTranslation("Export\tCtrl-F8"), "");
    speech->AppendSeparator();
    speech->Append(wxID_PREFERENCES, wxGetTranslation("Settings\tCtrl-,"), "");
    wxMenu* edit = new wxMenu;
    edit->Append(wxID_CUT, wxGetTranslation("Cut\tCtrl-X"), "");
    edit->Append(wxID_COPY, wxGetTranslation("Copy\tCtrl-C"), "");
    edit->Append(wxID_PASTE, wxGetTranslation("Paste\tCtrl-V"), "");
    edit->AppendSeparator();
    edit->Append(wxID_SELECTALL, wxGetTranslation("Select All\tCtrl-A"), "");
    edit->AppendSeparator();
    edit->Append(wxID_UNDO, wxGetTranslation("Undo\tCtrl-Z"), "");
    edit->AppendSeparator();
    edit->Append(wxID_CLEAR, wxGetTranslation("Clear Selection"), "");
    edit->Append(ID_CLEAR_ALL, wxGetTranslation("Clear All"), "");
    wxMenu* help = new wxMenu;
    help->Append(wxID_HELP, wxGetTranslation("Help\tF1"), "");
    help->Append(wxID_ABOUT, wxGetTranslation("About..."), "");
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, wxGetTranslation("&File"));
    bar->Append(speech, wxGetTranslation("&Speech"));
    bar->Append(edit, wxGetTranslation("&Edit"));
    bar->Append(help, wxGetTranslation("&Help"));
    SetMenuBar(bar);

    wxStatusBar* status = new wxStatusBar(this, ID_STATUS_BAR, wxST_SIZEGRIP | wxNO_BORDER);
    status->SetFieldsCount(1);
    SetStatusBar(status);

    wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT, wxID_ANY);
    auto addTool = [&](int id, int picture, const char* label) {
        const wxString text = wxGetTranslation(label);
        toolbar->AddTool(id, text, tools[picture], text);
    };
    addTool(ID_NEW_DOCUMENT, 0, "New");
    addTool(ID_OPEN_DOCUMENT, 1, "Open");
    addTool(ID_SAVE_DOCUMENT, 2, "Save");
    toolbar->AddSeparator();
    addTool(ID_SPEAK, 3, "Speak");
    addTool(ID_PAUSE_RESUME, 4, "Pause");
    addTool(ID_STOP_SPEAK, 5, "Stop");
    toolbar->AddSeparator();
    addTool(ID_EXPORT, 6, "Export");
    toolbar->AddSeparator();
    addTool(wxID_PREFERENCES, 7, "Settings");
    toolbar->AddSeparator();
    toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, wxGetTranslation("Voice"), wxDefaultPosition, wxDefaultSize, 0));
    m_voicecombo = new NarrixVoiceCombo(toolbar, ID_VOICE_COMBO, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    // Wide enough for the usual voice names; the list shows every name in full.
    m_voicecombo->SetMinSize(wxSize(m_voicecombo->GetTextExtent("English (America)").x + 44, -1));
    m_voicecombo->SetSize(m_voicecombo->GetMinSize().x, -1);
    toolbar->AddControl(m_voicecombo);
    toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, wxGetTranslation("Speed"), wxDefaultPosition, wxDefaultSize, 0));
    m_speedspin = new NarrixVoiceSpin(NRXVOICESPINSPEED, toolbar, ID_SPEED_SPIN, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS);
    toolbar->AddControl(m_speedspin);
    toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, wxGetTranslation("Volume"), wxDefaultPosition, wxDefaultSize, 0));
    m_volumespin = new NarrixVoiceSpin(NRXVOICESPINVOLUME, toolbar, ID_VOLUME_SPIN, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS);
    toolbar->AddControl(m_volumespin);
    toolbar->AddSeparator();
    addTool(wxID_HELP, 8, "Help");
    toolbar->Realize();
    NarrixAccessibility::Name(m_voicecombo, wxGetTranslation("Voice"));
    NarrixAccessibility::Name(m_speedspin, wxGetTranslation("Speed"));
    NarrixAccessibility::Name(m_volumespin, wxGetTranslation("Volume"));

    SyncFrameWithVoice();
}

void NarrixFrame::SyncFrameWithVoice()
{
    const VoiceStatus status = m_NarrixTTS.m_voice.Getm_VoiceStatus();
    const bool idle = status != SPEAKING && status != PAUSED;
    const char* text = status == SPEAKING ? "Speaking" : status == PAUSED ? "Paused" : "Ready";
    SetStatusText(wxGetTranslation(text), 0);
    NarrixAccessibility::ExposeStatus(GetStatusBar(), wxGetTranslation(text));
    if (m_voicecombo)
        m_voicecombo->Enable(idle);
    if (wxToolBar* toolbar = GetToolBar()) {
        toolbar->EnableTool(ID_SPEAK, idle);
        toolbar->EnableTool(ID_PAUSE_RESUME, !idle);
        toolbar->EnableTool(ID_STOP_SPEAK, !idle);
    }
}

void NarrixFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !AskSaveDocument()) {
        event.Veto();
        return;
    }
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE)
        m_NarrixTTS.Stop();
    event.Skip();
}

// ---------------------------------------------------------------------------------
// Editing commands of the menu bar and the Speak key.

// The text control with the keyboard focus, or the editor when no control has it; none
// when another control (a spinner, the chooser) has it, so that an edit command the
// control has no use for does not change the editor out of sight.
wxTextCtrl* NarrixFrame::FocusedText()
{
    wxWindow* focus = wxWindow::FindFocus();
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(focus))
        return text;
    return focus ? nullptr : m_pRichEdit;
}

bool NarrixFrame::ForwardToFocusedText(wxCommandEvent& event)
{
    wxTextCtrl* text = FocusedText();
    if (!text)
        return false;
    switch (event.GetId()) {
    case wxID_CUT: text->Cut(); break;
    case wxID_COPY: text->Copy(); break;
    case wxID_PASTE: text->Paste(); break;
    case wxID_SELECTALL: text->SelectAll(); break;
    case wxID_UNDO: text->Undo(); break;
    case wxID_CLEAR: text->RemoveSelection(); break;
    default: return false;
    }
    return true;
}

void NarrixFrame::OnEditCommand(wxCommandEvent& event)
{
    if (!ForwardToFocusedText(event))
        event.Skip();
}

void NarrixFrame::OnUpdateEditCommand(wxUpdateUIEvent& event)
{
    wxTextCtrl* text = FocusedText();
    if (!text) {
        event.Enable(false);
        return;
    }
    switch (event.GetId()) {
    case wxID_CUT: event.Enable(text->CanCut()); break;
    case wxID_COPY: event.Enable(text->CanCopy()); break;
    case wxID_PASTE: event.Enable(text->CanPaste()); break;
    case wxID_UNDO: event.Enable(text->CanUndo()); break;
    default: break;
    }
}

// GTK's text view keeps Ctrl+F1 for itself ("show help"), so the Speak accelerator
// never arrives from a focused editor: take the key before the editor sees it.
void NarrixFrame::OnSpeakKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_CONTROL) {
        wxCommandEvent speak(wxEVT_COMMAND_MENU_SELECTED, ID_SPEAK);
        speak.SetEventObject(this);
        ProcessWindowEvent(speak);
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------------------------
// Speech commands.

// Where the spoken text begins, and the editor in which its words are selected.
void NarrixFrame::RegisterSpokenText(long start)
{
    m_NarrixTTS.Setm_startcursorpos(start);
    NarrixTTS::m_gstartcursorpos.store(start);
    const VoiceEngineType engine = m_NarrixTTS.m_voice.Getm_VoiceEngineType();
    if (engine == CEPSTRAL || engine == MACOSXSPMANAGER)
        NarrixTTS::m_pRichEdit.store(m_pRichEdit);
}

void NarrixFrame::RefuseToSpeak(const wxString& message)
{
    ShowError(message);
    m_NarrixTTS.m_voice.Setm_VoiceStatus(IDLE);
}

void NarrixFrame::OnSpeak(wxCommandEvent&)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE)
        return;
    // The selection's text is taken only when there is one: asking for it reads the
    // whole text, which is costly for a long one.
    long start = 0, to = 0;
    m_pRichEdit->GetSelection(&start, &to);
    wxString text = start < to ? m_pRichEdit->GetStringSelection() : wxString();
    if (text.empty()) {
        start = 0;
        text = m_pRichEdit->GetValue();
    }
    if (text.empty()) {
        RefuseToSpeak(wxGetTranslation("Please enter text to be spoken."));
        return;
    }
    RegisterSpokenText(start);
    m_pRichEdit->SetFocus();
    m_NarrixTTS.Speak(text);
    SyncFrameWithVoice();
}

void NarrixFrame::OnSpeakFromCursor(wxCommandEvent&)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE) {
        ShowError(wxGetTranslation("This feature can only be used when the voice is idle.\n\nPlease stop the voice and try again."));
        return;
    }
    long start = 0, to = 0;
    m_pRichEdit->GetSelection(&start, &to);
    const wxString all = m_pRichEdit->GetValue();
    if (all.empty()) {
        RefuseToSpeak(wxGetTranslation("Please enter text to be spoken."));
        return;
    }
    const wxString rest = start < static_cast<long>(all.length()) ? all.Mid(start) : wxString();
    if (rest.empty()) {
        RefuseToSpeak(wxGetTranslation("Please place the cursor before the first word of the text you want to be spoken."));
        return;
    }
    RegisterSpokenText(start);
    m_NarrixTTS.Speak(rest);
    SyncFrameWithVoice();
}

void NarrixFrame::OnPauseResume(wxCommandEvent&)
{
    switch (m_NarrixTTS.m_voice.Getm_VoiceStatus()) {
    case SPEAKING:
        m_NarrixTTS.Pause();
        SyncFrameWithVoice();
        break;
    case PAUSED:
        m_NarrixTTS.Resume();
        SyncFrameWithVoice();
        break;
    default:
        break;
    }
}

void NarrixFrame::OnStopSpeak(wxCommandEvent&)
{
    m_NarrixTTS.Stop();
    m_pRichEdit->SetInsertionPoint(0);
    SyncFrameWithVoice();
}

// ---------------------------------------------------------------------------------
// Voice settings: tool bar, dialog and the voice record kept in step.

void NarrixFrame::OnVoiceComboSelect(wxCommandEvent&)
{
    VOICECOMBOCLIENTDATA* rec = SelectedVoiceRecord(m_voicecombo);
    if (!rec || rec->m_VoiceEngineType != MACOSXSPMANAGER)
        return;
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    voice.Setm_VoiceEngineType(MACOSXSPMANAGER);
    voice.Setm_pMacOSXSpManVoice(rec->m_pMacOSXSpManVoice);
    voice.Setm_pitch(rec->m_pMacOSXSpManDefVoicePitch);
    voice.Setm_speed(rec->m_pMacOSXSpManDefVoiceSpeed);
    voice.Setm_volume(rec->m_pMacOSXSpManDefVoiceVolume);
    m_speedspin->SetValue(FixedWholePart(rec->m_pMacOSXSpManDefVoiceSpeed));
    m_volumespin->SetValue(FixedTruncatedPercentage(rec->m_pMacOSXSpManDefVoiceVolume));
}

void NarrixFrame::OnSpeedSpinChange(wxSpinEvent&)
{
    if (PlatformVoiceSelected(m_voicecombo))
        m_NarrixTTS.m_voice.Setm_speed(SpinToFixed(m_speedspin->GetValue()));
}

void NarrixFrame::OnVolumeSpinChange(wxSpinEvent&)
{
    if (PlatformVoiceSelected(m_voicecombo))
        m_NarrixTTS.m_voice.Setm_volume(PercentageToFixed(m_volumespin->GetValue()));
}

// Only a value that differs from what the record shows is written: setting the spinner
// from the record must not round the record to the spinner's whole numbers.
void NarrixFrame::OnSpeedSpinText(wxCommandEvent&)
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    if (PlatformVoiceSelected(m_voicecombo) && m_speedspin->GetValue() != FixedWholePart(voice.Getm_speed()))
        voice.Setm_speed(SpinToFixed(m_speedspin->GetValue()));
}

void NarrixFrame::OnVolumeSpinText(wxCommandEvent&)
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    if (PlatformVoiceSelected(m_voicecombo) && m_volumespin->GetValue() != FixedRoundedPercentage(voice.Getm_volume()))
        voice.Setm_volume(PercentageToFixed(m_volumespin->GetValue()));
}

void NarrixFrame::OnVoiceSettings(wxCommandEvent&)
{
    // Only the newest dialog is kept: an earlier one has closed and is not shown again.
    if (m_NarrixVoiceSettingsDlg)
        m_NarrixVoiceSettingsDlg->Destroy();
    m_NarrixVoiceSettingsDlg = new NarrixVoiceSettingsDlg(this, ID_VOICE_SETTINGS_DIALOG,
                                                          wxGetTranslation("Narrix Voice Settings"),
                                                          wxDefaultPosition, wxDefaultSize,
                                                          wxDEFAULT_DIALOG_STYLE);
    SyncNarrixVoiceSettingsDlg();
    m_NarrixVoiceSettingsDlg->ShowModal();
}

void NarrixFrame::SyncNarrixVoiceSettingsDlg()
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    NarrixVoiceSettingsDlg* dlg = m_NarrixVoiceSettingsDlg;
    if (!dlg || voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return;
    SelectVoice(dlg->Getm_combo(), voice.Getm_pMacOSXSpManVoice());
    dlg->Getm_spin1()->SetValue(FixedWholePart(voice.Getm_pitch()));
    dlg->Getm_spin2()->SetValue(FixedWholePart(voice.Getm_speed()));
    dlg->Getm_spin3()->SetValue(FixedRoundedPercentage(voice.Getm_volume()));
}

void NarrixFrame::SyncNarrixVoiceSettingsToolbarControls()
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    if (voice.Getm_VoiceEngineType() != MACOSXSPMANAGER)
        return;
    SelectVoice(m_voicecombo, voice.Getm_pMacOSXSpManVoice());
    m_speedspin->SetValue(FixedWholePart(voice.Getm_speed()));
    m_volumespin->SetValue(FixedRoundedPercentage(voice.Getm_volume()));
}

// ---------------------------------------------------------------------------------
// Documents.

bool NarrixFrame::AskSaveDocument()
{
    if (m_pRichEdit->IsEmpty() && m_filename.empty())
        return true;
    wxMessageDialog ask(this, wxGetTranslation("Do you want to save your changes?"), kProductName,
                        wxYES_NO | wxCANCEL | wxICON_QUESTION);
    switch (ask.ShowModal()) {
    case wxID_YES: {
        wxCommandEvent save(wxEVT_NULL, 0);
        OnSaveDocument(save);
        return true;
    }
    case wxID_CANCEL:
        return false;
    default:
        return true;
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
    m_title = "Untitled";
    m_filename.clear();
    SetTitle(m_title);
    m_pRichEdit->SetValue(wxEmptyString);
    m_pRichEdit->DiscardUndoHistory();
}

void NarrixFrame::OnOpenDocument(wxCommandEvent&)
{
    if (!AskSaveDocument())
        return;
    wxFileDialog dialog(this, wxGetTranslation("Open a Narrix file"), "", "", "*.t2s",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty())
        OpenDocument(dialog.GetPath());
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
    if (!document.GetDocumentValues(&engine, &voicename, &pitch, &speed, &volume, m_pRichEdit,
                                    &highlight, &isxml, filename)) {
        ShowError(wxGetTranslation("The file is corrupt and cannot be opened."));
        m_filename.clear();
        return;
    }
    m_pRichEdit->DiscardUndoHistory();
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    voice.Setm_VoiceEngineType(static_cast<VoiceEngineType>(engine));
    if (engine == MACOSXSPMANAGER) {
        for (unsigned i = 0; i < m_voicecombo->GetCount(); ++i) {
            auto* rec = static_cast<VOICECOMBOCLIENTDATA*>(m_voicecombo->GetClientData(i));
            if (!rec || rec->m_VoiceEngineType != MACOSXSPMANAGER)
                continue;
            if (m_voicecombo->GetString(i) == voicename) {
                voice.Setm_pMacOSXSpManVoice(rec->m_pMacOSXSpManVoice);
                break;
            }
        }
    }
    voice.Setm_pitch(pitch);
    voice.Setm_speed(speed);
    voice.Setm_volume(volume);
    voice.Setm_highlightWords(highlight);
    voice.Setm_isXML(isxml);
    SyncNarrixVoiceSettingsToolbarControls();
    SetTitle(m_filename);
}

void NarrixFrame::OnSaveDocument(wxCommandEvent&)
{
    wxString path;
    if (!m_filename.empty() && wxFileName(m_filename).GetExt().Lower() == kDocumentExtension) {
        path = m_filename;
    } else {
        path = AskDocumentPath();
        if (path.empty())
            return;
        m_filename = path;
    }
    if (!path.empty())
        SaveDocument(path);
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
        wxMessageDialog ask(this,
                            wxString::Format(wxGetTranslation("A file named \"%s\" already exists. Do you want to replace it?"),
                                             wxFileName(path).GetFullName()),
                            kProductName, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES)
            return wxString();
    }
    return path;
}

void NarrixFrame::SaveDocument(const wxString& filename)
{
    wxBusyCursor busy;
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    const wxString text = m_pRichEdit->GetValue();
    std::string name;
    if (voice.Getm_VoiceEngineType() == MACOSXSPMANAGER) {
        VoiceDescription desc;
        const OSErr err = GetVoiceDescription(voice.Getm_pMacOSXSpManVoice(), &desc, sizeof desc);
        if (err != noErr) {
            wxLogError(wxGetTranslation("An error occurred when trying to save the file.\nError number: %d (The voice cannot be accessed)."),
                       static_cast<int>(err));
            m_filename.clear();
            return;
        }
        name.assign(reinterpret_cast<const char*>(desc.name + 1), desc.name[0]);
    }
    // A document of another engine has no voice to name; it is saved all the same.
    NarrixDocument document;
    const bool written = document.SaveDocument(
        static_cast<short>(voice.Getm_VoiceEngineType()), wxEmptyString,
        voice.Getm_VoiceEngineType() == MACOSXSPMANAGER ? name.c_str() : nullptr,
        voice.Getm_pitch(), voice.Getm_speed(), voice.Getm_volume(), text,
        voice.Getm_highlightWords(), voice.Getm_isXML(), filename);
    if (written) {
        SetTitle(m_filename);
    } else {
        ShowError(wxGetTranslation("A file write error occurred when trying to save the file."));
        m_filename.clear();
    }
}

void NarrixFrame::OnClearAll(wxCommandEvent&)
{
    if (!m_pRichEdit)
        return;
    wxCommandEvent clear(wxEVT_COMMAND_MENU_SELECTED, ID_RICH_EDIT_CLEAR_ALL);
    clear.SetEventObject(m_pRichEdit);
    m_pRichEdit->GetEventHandler()->AddPendingEvent(clear);
}

// ---------------------------------------------------------------------------------
// About, Help and Export.

void NarrixFrame::OnAbout(wxCommandEvent&)
{
    const wxString message = wxString(kProductName) + wxGetTranslation("\n\nVersion: ") + kVersion;
    wxMessageDialog about(this, message, wxGetTranslation("About"), wxOK | wxICON_INFORMATION);
    about.ShowModal();
}

void NarrixFrame::OnHelp(wxCommandEvent&)
{
    if (wxHtmlHelpController* help = wxGetApp().m_helpcontroller)
        help->DisplayContents();
}

void NarrixFrame::OnExport(wxCommandEvent&)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceEngineType() == MACOSXSPMANAGER) {
        ShowError(wxGetTranslation("Audio export is not available for the voices of the speech engine."));
        return;
    }
    wxString text = m_pRichEdit->GetStringSelection();
    if (text.empty())
        text = m_pRichEdit->GetValue();
    if (text.empty()) {
        ShowError(wxGetTranslation("Please enter text to be exported."));
        return;
    }
    {
        NarrixExportDlg exportDialog(this, ID_EXPORT_DIALOG, wxGetTranslation("Narrix Export to Audio"),
                                     wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        exportDialog.ShowModal();
    }
    wxFileDialog files(this, wxGetTranslation("Save as Narrix file"), "", "", "*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (files.ShowModal() != wxID_OK)
        return;

    wxBitmap wait(wait_xpm);
    wait.SetMask(new wxMask(wait, wxColour(255, 255, 255, 255)));
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    const int left = width / 2 - wait.GetWidth() / 2;
    const int top = height / 2 - wait.GetHeight() / 2;
    wxScreenDC screen;
    screen.DrawBitmap(wait, left, top, true);
    m_pRichEdit->Freeze();
    screen.Clear();
    m_pRichEdit->Thaw();
    m_pRichEdit->Refresh(true, nullptr);
}
