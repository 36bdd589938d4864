// NarrixFrame: building the main window, its command table, the synchronisation of the
// window with the speech status, and the routing of the edit commands. The voice
// controls are in NarrixFrameVoice.cpp, the speech commands in NarrixFrameSpeech.cpp,
// the document commands in NarrixFrameDocument.cpp and the export in
// NarrixFrameExport.cpp. Handlers delegate:
// speech to the speech controller, files to NarrixDocument, voice values to the voice
// controls' conversions; after a change they bring the window in line.
#include "app/NarrixFrame.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "voice/NarrixAccessibility.h"
#include "app/NarrixApp.h"
#include "app/NarrixFileDrop.h"
#include "app/NarrixClipboardPane.h"
#include "app/NarrixHelpController.h"
#include "app/NarrixKeyBindings.h"
#include "app/NarrixRecentFiles.h"
#include "document/NarrixSettings.h"
#include "app/NarrixWindowPlace.h"
#include "editor/NarrixRichEdit.h"
#include "editor/NarrixWordFollower.h"
#include "voice/FixedConversions.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixPronunciationDlg.h"
#include "voice/NarrixVoiceList.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

#include "resources/app_png.h"
#include "resources/export32.xpm"
#include "resources/help32.xpm"
#include "resources/newdoc32.xpm"
#include "resources/open32.xpm"
#include "resources/pauseresume32.xpm"
#include "resources/save32.xpm"
#include "resources/speak32.xpm"
#include "resources/stop32.xpm"
#include "resources/voicesettings32.xpm"

NarrixTTS& NarrixFrame::m_NarrixTTS = NarrixTTS::Shared();

namespace {

const char* const kVersion = NARRIX_VERSION;

// The timer that has the recovery copy written a moment after a change.
const int ID_RECOVERY_TIMER = wxID_HIGHEST + 2;

} // namespace

void NarrixFrame::ShowError(const wxString& message)
{
    wxMessageBox(message, kProductName, wxOK | wxICON_ERROR, nullptr);
}

void NarrixFrame::ShowWriteError()
{
    ShowError(wxGetTranslation("A file write error occurred when trying to save the file."));
}

void NarrixFrame::ShowSaveError(const std::string& keptAt)
{
    const wxString failed = wxGetTranslation("A file write error occurred when trying to save the file.");
    if (keptAt.empty()) {
        ShowError(failed + "\n\n" +
                  wxGetTranslation("The file was not changed. Your text is still here, in the window."));
        return;
    }
    ShowError(failed + "\n\n" +
              wxString::Format(wxGetTranslation("The file could only be rewritten where it is, and it is incomplete. "
                                                "Your whole text was saved first to:\n%s"),
                               wxString::FromUTF8(keptAt)));
}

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
    EVT_MENU(ID_PRONUNCIATION, NarrixFrame::OnPronunciation)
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
    EVT_UPDATE_UI(wxID_SELECTALL, NarrixFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_CLEAR, NarrixFrame::OnUpdateEditCommand)
    EVT_CHAR_HOOK(NarrixFrame::OnSpeakKey)
    EVT_TEXT(ID_RICH_EDIT, NarrixFrame::OnEditorText)
    EVT_TIMER(ID_RECOVERY_TIMER, NarrixFrame::OnRecoveryTimer)
    // Reading comfort: moving while reading, Speak Clipboard, File > Recent and Quit.
    EVT_MENU(ID_NEXT_SENTENCE, NarrixFrame::OnMoveWhileReading)
    EVT_MENU(ID_PREVIOUS_SENTENCE, NarrixFrame::OnMoveWhileReading)
    EVT_MENU(ID_NEXT_PARAGRAPH, NarrixFrame::OnMoveWhileReading)
    EVT_MENU(ID_PREVIOUS_PARAGRAPH, NarrixFrame::OnMoveWhileReading)
    EVT_MENU(ID_SPEAK_CLIPBOARD, NarrixFrame::OnSpeakClipboard)
    EVT_BUTTON(NarrixClipboardPane::ID_CLOSE_CLIPBOARD_PANE, NarrixFrame::OnCloseClipboardPane)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, NarrixFrame::OnRecentFile)
    EVT_MENU(wxID_EXIT, NarrixFrame::OnQuit)
wxEND_EVENT_TABLE()

NarrixFrame::NarrixFrame(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                         long style)
    : m_pRichEdit(nullptr), m_title(wxGetTranslation("Untitled")), m_exportformat(-1), m_dataexportformat(nullptr),
      m_NarrixVoiceSettingsDlg(nullptr), m_voicecombo(nullptr), m_speedspin(nullptr), m_volumespin(nullptr),
      m_voicebar(nullptr), m_recoveryTimer(this, ID_RECOVERY_TIMER),
      m_settings(new NarrixSettings)
{
    m_NarrixTTS.Setm_frameowner(this);
    m_NarrixTTS.SetSpeechEndedRoutine(&NarrixFrame::OnSpeechEnded);
    Create(parent, id, caption, pos, size, style);
    {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap::NewFromPNGData(app_png, sizeof app_png));
        SetIcon(icon);
    }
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

bool NarrixFrame::Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                         long style)
{
    // The window has its final size before any child is made, so that no child is ever
    // laid out in a window of the toolkit's default size.
    const wxRect work = wxGetClientDisplayRect();
    const wxSize initial(work.GetWidth(), static_cast<int>(work.GetHeight() * 0.9));
    wxFrame::Create(parent, id, caption, pos, size == wxDefaultSize ? initial : size, style);
    CreateFrameControls();
    m_place.reset(new NarrixWindowPlace(this));
    m_place->Place(wxDefaultPosition, initial);
    // A client size of its own makes the toolkit show the window at once at that size,
    // instead of first realizing it at a size of nothing while it asks the window
    // manager for the frame's borders (GTK then allocates the tool bars a pixel or two
    // and warns about each of them on every start). The borders come on top until the
    // window manager has told their size; then the outer size is given again
    // (NarrixWindowPlace).
    SetClientSize(GetClientSize());
    // The second tool bar row and the editor get their places now, not at the first
    // allocation, where the toolkit would find them at a size of nothing.
    Layout();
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
    const char* const* const pictures[] = {newdoc32_xpm, open32_xpm,          save32_xpm,
                                           speak32_xpm,  pauseresume32_xpm,   stop32_xpm,
                                           export32_xpm, voicesettings32_xpm, help32_xpm};
    wxBitmap tools[9];
    for (int i = 0; i < 9; ++i) {
        tools[i] = wxBitmap(pictures[i]);
        tools[i].SetMask(new wxMask(tools[i], wxColour(255, 0, 255)));
    }

    m_pRichEdit = new NarrixRichEdit(this, ID_RICH_EDIT, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    m_pRichEdit->SetBeforeUserEdit([this] { StopSpeechForEditing(); });
    NarrixWordFollower::Attach(m_pRichEdit);
    m_clipboardPane = new NarrixClipboardPane(this);
    m_clipboardPane->Hide();
    NarrixWordFollower::Attach(m_clipboardPane->GetText());
    NarrixKeyBindings::FreeCommandKeys();

    wxMenu* file = new wxMenu;
    file->Append(ID_NEW_DOCUMENT, wxGetTranslation("New\tCtrl-N"), "");
    file->Append(ID_OPEN_DOCUMENT, wxGetTranslation("Open\tCtrl-O"), "");
    wxMenu* recent = new wxMenu;
    file->Append(ID_RECENT_FILES, wxGetTranslation("Recent"), recent);
    m_recentFiles.reset(new NarrixRecentFiles(*m_settings, recent));
    file->AppendSeparator();
    file->Append(ID_SAVE_DOCUMENT, wxGetTranslation("Save\tCtrl-S"), "");
    file->Append(ID_SAVE_AS_DOCUMENT, wxGetTranslation("Save As...\tCtrl-Shift-S"), "");
    file->AppendSeparator();
    file->Append(wxID_EXIT, wxGetTranslation("Quit\tCtrl-Q"), "");
    wxMenu* speech = new wxMenu;
    speech->Append(ID_SPEAK, wxGetTranslation("Speak\tCtrl-F1"), "");
    speech->Append(ID_SPEAK_FROM_CURSOR, wxGetTranslation("Speak from Cursor\tCtrl-Shift-F1"), "");
    speech->Append(ID_SPEAK_CLIPBOARD, wxGetTranslation("Speak Clipboard\tCtrl-F4"), "");
    speech->Append(ID_PAUSE_RESUME, wxGetTranslation("Pause/Resume\tCtrl-F2"), "");
    speech->Append(ID_STOP_SPEAK, wxGetTranslation("Stop\tCtrl-F3"), "");
    speech->AppendSeparator();
    speech->Append(ID_NEXT_SENTENCE, wxGetTranslation("Next Sentence\tAlt-Right"), "");
    speech->Append(ID_PREVIOUS_SENTENCE, wxGetTranslation("Previous Sentence\tAlt-Left"), "");
    speech->Append(ID_NEXT_PARAGRAPH, wxGetTranslation("Next Paragraph\tAlt-Down"), "");
    speech->Append(ID_PREVIOUS_PARAGRAPH, wxGetTranslation("Previous Paragraph\tAlt-Up"), "");
    speech->AppendSeparator();
    speech->Append(ID_EXPORT, wxGetTranslation("Export\tCtrl-F8"), "");
    speech->AppendSeparator();
    speech->Append(wxID_PREFERENCES, wxGetTranslation("Settings\tCtrl-,"), "");
    speech->Append(ID_PRONUNCIATION, wxGetTranslation(wxString::FromUTF8(wxTRANSLATE("Pronunciation\xE2\x80\xA6"))), "");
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
    bar->Enable(ID_RECENT_FILES, m_recentFiles->Count() > 0);

    wxStatusBar* status = new wxStatusBar(this, ID_STATUS_BAR, wxST_SIZEGRIP | wxNO_BORDER);
    // The speech status, and a note on the speech that ended (ShowSpeechNote).
    const int widths[] = {-1, -3};
    status->SetFieldsCount(2, widths);
    SetStatusBar(status);
    // The status field shows the speech status and nothing else: no help texts of menu
    // items or tools while the pointer is on them.
    SetStatusBarPane(-1);

    // Two rows, so that nothing is cut off or hidden in an overflow menu on a laptop
    // screen: the tools on the frame's tool bar, then the voice controls and Help on a
    // second tool bar above the editor, in the same order as one row would have them.
    wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT, wxID_ANY);
    auto addTool = [&](wxToolBar* bar, int id, int picture, const char* label) {
        const wxString text = wxGetTranslation(label);
        bar->AddTool(id, text, tools[picture], text);
    };
    addTool(toolbar, ID_NEW_DOCUMENT, 0, wxTRANSLATE("New"));
    addTool(toolbar, ID_OPEN_DOCUMENT, 1, wxTRANSLATE("Open"));
    addTool(toolbar, ID_SAVE_DOCUMENT, 2, wxTRANSLATE("Save"));
    toolbar->AddSeparator();
    addTool(toolbar, ID_SPEAK, 3, wxTRANSLATE("Speak"));
    addTool(toolbar, ID_PAUSE_RESUME, 4, wxTRANSLATE("Pause"));
    addTool(toolbar, ID_STOP_SPEAK, 5, wxTRANSLATE("Stop"));
    toolbar->AddSeparator();
    addTool(toolbar, ID_EXPORT, 6, wxTRANSLATE("Export"));
    toolbar->AddSeparator();
    addTool(toolbar, wxID_PREFERENCES, 7, wxTRANSLATE("Settings"));
    toolbar->Realize();

    m_voicebar =
        new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_TEXT | wxTB_NODIVIDER);
    m_voicebar->AddControl(
        new wxStaticText(m_voicebar, wxID_ANY, wxGetTranslation("Voice"), wxDefaultPosition, wxDefaultSize, 0));
    // The voice controls start empty and are filled from the voice list once it is
    // gathered (FillVoiceControls), which is mostly after the window is on the screen.
    m_voicecombo = new NarrixVoiceCombo(m_voicebar, ID_VOICE_COMBO, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                        wxCB_READONLY, false);
    SizeVoiceCombo();
    m_voicebar->AddControl(m_voicecombo);
    m_voicebar->AddControl(
        new wxStaticText(m_voicebar, wxID_ANY, wxGetTranslation("Speed"), wxDefaultPosition, wxDefaultSize, 0));
    m_speedspin = new NarrixVoiceSpin(NRXVOICESPINSPEED, m_voicebar, ID_SPEED_SPIN, "", wxDefaultPosition,
                                      wxDefaultSize, wxSP_ARROW_KEYS, false);
    m_voicebar->AddControl(m_speedspin);
    m_voicebar->AddControl(
        new wxStaticText(m_voicebar, wxID_ANY, wxGetTranslation("Volume"), wxDefaultPosition, wxDefaultSize, 0));
    m_volumespin = new NarrixVoiceSpin(NRXVOICESPINVOLUME, m_voicebar, ID_VOLUME_SPIN, "", wxDefaultPosition,
                                       wxDefaultSize, wxSP_ARROW_KEYS, false);
    m_voicebar->AddControl(m_volumespin);
    m_voicebar->AddSeparator();
    addTool(m_voicebar, wxID_HELP, 8, wxTRANSLATE("Help"));
    m_voicebar->Realize();
    m_voicebar->SetSize(GetClientSize().x, m_voicebar->GetBestSize().y);
    NarrixAccessibility::Name(m_voicecombo, wxGetTranslation("Voice"));
    NarrixAccessibility::Name(m_speedspin, wxGetTranslation("Speed"));
    NarrixAccessibility::Name(m_volumespin, wxGetTranslation("Volume"));
    NarrixAccessibility::Name(m_pRichEdit, wxGetTranslation("Text to speak"));
    SyncVoiceComboToolTip();
    NarrixFileDrop::Install(this, m_pRichEdit, [this](const wxArrayString& paths) { OpenDroppedFiles(paths); });

    wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(m_voicebar, 0, wxEXPAND);
    rows->Add(m_clipboardPane, 1, wxEXPAND);
    rows->Add(m_pRichEdit, 2, wxEXPAND);
    SetSizer(rows);

    SyncFrameWithVoice();

    if (NarrixVoiceList::IsReady()) {
        FillVoiceControls();
        return;
    }
    // The list, once gathered, has the controls filled on the main thread; a window that
    // is gone by then is not reached.
    std::weak_ptr<NarrixFrame*> self = m_self;
    NarrixVoiceList::WhenReady([self] {
        if (wxTheApp)
            wxTheApp->CallAfter([self] {
                if (std::shared_ptr<NarrixFrame*> frame = self.lock())
                    if (*frame)
                        (*frame)->FillVoiceControls();
            });
    });
    // Gathering starts once the window is up (the application starts it then; a window
    // made otherwise starts it here).
    CallAfter([] { NarrixVoiceList::Start(); });
}

void NarrixFrame::SyncFrameWithVoice()
{
    const VoiceStatus status = m_NarrixTTS.m_voice.Getm_VoiceStatus();
    const bool idle = status != SPEAKING && status != PAUSED;
    const char* text = status == SPEAKING ? wxTRANSLATE("Speaking")
        : status == PAUSED                ? wxTRANSLATE("Paused")
                                          : wxTRANSLATE("Ready");
    SetStatusText(wxGetTranslation(text), 0);
    if (!idle)
        SetStatusText(wxEmptyString, 1);
    NarrixAccessibility::ExposeStatus(GetStatusBar(), wxGetTranslation(text));
    if (m_voicecombo)
        m_voicecombo->Enable(idle);
    if (idle && m_pRichEdit)
        m_pRichEdit->StopKeepingUserPlace();
    if (wxToolBar* toolbar = GetToolBar()) {
        toolbar->EnableTool(ID_SPEAK, idle);
        toolbar->EnableTool(ID_PAUSE_RESUME, !idle);
        toolbar->EnableTool(ID_STOP_SPEAK, !idle);
    }
}

void NarrixFrame::ShowSpeechNote(const wxString& note)
{
    SetStatusText(note, 1);
    NarrixAccessibility::ExposeStatus(GetStatusBar(), GetStatusBar()->GetStatusText(0) + " " + note);
}

void NarrixFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !AskSaveDocument()) {
        event.Veto();
        return;
    }
    RememberWindowPlace();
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
    const int id = event.GetId();
    if (text == m_pRichEdit && (id == wxID_CUT || id == wxID_PASTE || id == wxID_UNDO || id == wxID_CLEAR))
        m_pRichEdit->PrepareUserEdit();
    switch (id) {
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
    // Select All needs a text, Clear Selection a selection it may delete.
    case wxID_SELECTALL: event.Enable(text->GetLastPosition() > 0); break;
    case wxID_CLEAR: event.Enable(text->CanCut()); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------
// About, Help and Export.

void NarrixFrame::OnAbout(wxCommandEvent&)
{
    const wxString message = wxString(kProductName) + wxGetTranslation("\n\nVersion: ") + kVersion;
    wxMessageDialog about(this, message, wxGetTranslation("About"), wxOK | wxICON_INFORMATION);
    about.ShowModal();
    m_pRichEdit->SetFocus();
}

void NarrixFrame::OnHelp(wxCommandEvent&)
{
    wxHtmlHelpController* help = wxGetApp().m_helpcontroller;
    if (!help)
        return;
    // The toolkit opens its viewer tiny in a corner: a new viewer gets a size to read in,
    // centred on this window and kept on its display. One the user has placed stays put.
    const wxRect main = GetRect();
    int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    const wxSize size(std::min(area.width, std::max(640, std::min(1000, main.width * 3 / 4))),
                      std::min(area.height, std::max(480, std::min(800, main.height * 9 / 10))));
    wxPoint place(main.x + (main.width - size.x) / 2, main.y + (main.height - size.y) / 2);
    place.x = std::max(area.x, std::min(place.x, area.GetRight() + 1 - size.x));
    place.y = std::max(area.y, std::min(place.y, area.GetBottom() + 1 - size.y));
    if (NarrixHelpController* narrixHelp = dynamic_cast<NarrixHelpController*>(help))
        narrixHelp->SetNewViewerRect(wxRect(place, size));
    help->DisplayContents();
}
