// NarrixVoiceSettingsDlg: building the settings page and the OK, Defaults and Cancel
// buttons that write, load or drop the voice settings.
#include "voice/NarrixVoiceSettingsDlg.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "voice/NarrixAccessibility.h"
#include "speech/NarrixTTS.h"
#include "voice/FixedConversions.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceOwner.h"
#include "voice/NarrixVoiceSpin.h"

// Keeps all edits in the dialog's own widgets until OK is pressed, so the controller's voice
// record is read while the page is built and written in one handler only. Construction runs Init,
// then Create, which builds the page through CreateControls. Afterwards the button and combo
// events drive everything: a new voice or Defaults reloads the widgets from the selected combo
// record, OK copies the widgets into the voice record and then refreshes the parent's tool bar. OK
// and Cancel both end in Finish. The widget pointers are the state these steps share, and they are
// null until Create has run.
wxIMPLEMENT_DYNAMIC_CLASS(NarrixVoiceSettingsDlg, wxDialog);

// The buttons and the combo sit on the page, not directly on the dialog; their command events
// propagate up the parent chain to this table. The spinners have no entry, because their values
// are read only when OK is pressed.
wxBEGIN_EVENT_TABLE(NarrixVoiceSettingsDlg, wxPropertySheetDialog)
    EVT_COMBOBOX(ID_SETTINGS_VOICE_COMBO, NarrixVoiceSettingsDlg::OnVoiceComboChanged)
    EVT_BUTTON(ID_SET_VOICE_SETTINGS, NarrixVoiceSettingsDlg::OnSetVoiceSettings)
    EVT_BUTTON(ID_DEFAULT_VOICE_SETTINGS, NarrixVoiceSettingsDlg::OnSetDefaultVoiceSettings)
    EVT_BUTTON(ID_CANCEL_VOICE_SETTINGS, NarrixVoiceSettingsDlg::OnCancelVoiceSettings)
wxEND_EVENT_TABLE()

NarrixVoiceSettingsDlg::NarrixVoiceSettingsDlg()
{
    Init();
}

NarrixVoiceSettingsDlg::NarrixVoiceSettingsDlg(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos,
                                               const wxSize& size, long style)
{
    // Init must come before Create: the other way round it would null the pointers CreateControls
    // has just stored.
    Init();
    Create(parent, id, caption, pos, size, style);
}

// The pointers do not own the widgets; wxWidgets destroys child windows together with their
// parent.
void NarrixVoiceSettingsDlg::Init()
{
    m_check1 = nullptr;
    m_check2 = nullptr;
    m_combo = nullptr;
    m_spin1 = nullptr;
    m_spin2 = nullptr;
    m_spin3 = nullptr;
    m_spin4 = nullptr;
}

bool NarrixVoiceSettingsDlg::Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos,
                                    const wxSize& size, long style)
{
    wxPropertySheetDialog::Create(parent, id, caption, pos, size, style, "dialog");
    // The base Create has to run first, since it makes the book control that the page is parented
    // to and sets the parent that Controller() looks up.
    CreateControls();
    Centre(wxBOTH);
    return true;
}

// The controller of the main window that owns this dialog; the process shares one, so
// a dialog with another parent still reaches the same controller.
NarrixTTS* NarrixVoiceSettingsDlg::Controller() const
{
    return &NarrixVoiceOwner::ControllerOf(GetParent());
}

void NarrixVoiceSettingsDlg::CreateControls()
{
    NarrixTTS* tts = Controller();
    // A reference to the live record, not a copy: any setter called through it would take effect
    // at once, even if the user then cancels.
    NarrixVoice& voice = tts->Getm_voice();

    wxPanel* page =
        new wxPanel(GetBookCtrl(), ID_VOICE_SETTINGS_PAGE, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    wxFlexGridSizer* pageSizer = new wxFlexGridSizer(1, 0, 0);
    pageSizer->AddGrowableCol(0, 1);
    page->SetSizer(pageSizer);

    m_check1 = new wxCheckBox(page, wxID_ANY, wxGetTranslation("Highlight words while speaking."), wxDefaultPosition,
                              wxDefaultSize, 0);
    pageSizer->Add(m_check1, 0, wxLEFT | wxTOP, 5);

    m_check2 = new wxCheckBox(page, wxID_ANY, wxGetTranslation("Support XML to control the voice."), wxDefaultPosition,
                              wxDefaultSize, 0);
    pageSizer->Add(m_check2, 0, wxLEFT | wxTOP, 5);

    // Two columns filled row by row, so each label must be added just before its control to land
    // beside it.
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
    pageSizer->Add(grid, 1, wxEXPAND | wxALIGN_RIGHT | wxALL, 0);

    const int cellFlags = wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM;
    // Callers mark the text with wxTRANSLATE so that it can be extracted for translation; the
    // lookup itself happens here at run time. The label is returned for the accessibility naming
    // further down.
    auto addLabel = [&](const char* text) {
        wxStaticText* label =
            new wxStaticText(page, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize, 0);
        grid->Add(label, 0, cellFlags, 2);
        return label;
    };

    wxStaticText* voiceLabel = addLabel(wxTRANSLATE("Voice:  "));
    m_combo = new NarrixVoiceCombo(page, ID_SETTINGS_VOICE_COMBO, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                   wxCB_READONLY);
    grid->Add(m_combo, 0, cellFlags, 2);

    wxStaticText* pitchLabel = addLabel(wxTRANSLATE("Pitch:  "));
    // The spinner sets its own range and first value while being constructed. For the speech
    // service that is 1 to 1000; for another engine a stored 120 gives the range 120 to 120, which
    // cannot be stepped.
    m_spin1 = new NarrixVoiceSpin(NRXVOICESPINPITCH, page, ID_SETTINGS_VOICE_SPIN, "", wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS);
    grid->Add(m_spin1, 0, cellFlags, 2);

    wxStaticText* speedLabel = addLabel(wxTRANSLATE("Speed:  "));
    m_spin2 = new NarrixVoiceSpin(NRXVOICESPINSPEED, page, ID_SETTINGS_VOICE_SPIN, "", wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS);
    grid->Add(m_spin2, 0, cellFlags, 2);

    wxStaticText* volumeLabel = addLabel(wxTRANSLATE("Volume:"));
    m_spin3 = new NarrixVoiceSpin(NRXVOICESPINVOLUME, page, ID_SETTINGS_VOICE_SPIN, "", wxDefaultPosition,
                                  wxDefaultSize, wxSP_ARROW_KEYS);
    grid->Add(m_spin3, 0, cellFlags, 2);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    pageSizer->Add(buttons, 1, wxEXPAND | wxALIGN_RIGHT | wxTOP, 10);

    const int buttonFlags = wxALIGN_BOTTOM | wxLEFT | wxTOP | wxBOTTOM;
    wxButton* ok =
        new wxButton(page, ID_SET_VOICE_SETTINGS, wxGetTranslation("OK"), wxDefaultPosition, wxDefaultSize, 0);
    ok->SetDefault();
    SetEscapeId(ID_CANCEL_VOICE_SETTINGS); // Escape closes the dialog as Cancel does
    buttons->Add(ok, 0, buttonFlags, 4);
    buttons->Add(new wxButton(page, ID_DEFAULT_VOICE_SETTINGS, wxGetTranslation("Defaults"), wxDefaultPosition,
                              wxDefaultSize, 0),
                 0, buttonFlags, 4);
    buttons->Add(
        new wxButton(page, ID_CANCEL_VOICE_SETTINGS, wxGetTranslation("Cancel"), wxDefaultPosition, wxDefaultSize, 0),
        0, buttonFlags, 4);

    // Screen readers name the chooser and the spinners after the labels beside them.
    NarrixAccessibility::Label(m_combo, voiceLabel);
    NarrixAccessibility::Label(m_spin1, pitchLabel);
    NarrixAccessibility::Label(m_spin2, speedLabel);
    NarrixAccessibility::Label(m_spin3, volumeLabel);

    m_check1->SetValue(voice.Getm_highlightWords());
    m_check2->SetValue(voice.Getm_isXML());

    // The voice cannot be changed while speech is running or paused.
    if (voice.Getm_VoiceStatus() != IDLE)
        m_combo->Disable();

    GetBookCtrl()->AddPage(page, wxGetTranslation("Document Voice Settings"));
    // Runs after AddPage so that the size fits the finished page. The 0 turns off centring here;
    // Create centres the dialog once its size is known.
    LayoutDialog(0);
}

VOICECOMBOCLIENTDATA* NarrixVoiceSettingsDlg::SelectedRecord() const
{
    // The combo is null before Create, and there may be no selection, so callers must test the
    // result.
    return m_combo ? m_combo->SelectedRecord() : nullptr;
}

// Needs the widgets to exist. Both boxes are ticked even when no usable record is selected; the
// spinners then keep their range and value.
void NarrixVoiceSettingsDlg::SetDefaultValues()
{
    m_check1->SetValue(true);
    m_check2->SetValue(true);

    const VOICECOMBOCLIENTDATA* record = SelectedRecord();
    if (!record || record->m_VoiceEngineType != MACOSXSPMANAGER)
        return;

    // The range goes first because a spin control holds its value within its range: with 120 to
    // 120 left over from another engine, a default of 46 would not be accepted. Spinners hold
    // integers, so a pitch of 46.5 shows as 46.
    m_spin1->SetRange(1, 1000);
    m_spin1->SetValue(FixedWholePart(record->m_pMacOSXSpManDefVoicePitch));
    m_spin2->SetRange(1, 1000);
    m_spin2->SetValue(FixedWholePart(record->m_pMacOSXSpManDefVoiceSpeed));
    m_spin3->SetRange(0, 100);
    m_spin3->SetValue(FixedTruncatedPercentage(record->m_pMacOSXSpManDefVoiceVolume));
}

// Picking a voice does the same as Defaults, so boxes the user had unticked are ticked again.
void NarrixVoiceSettingsDlg::OnVoiceComboChanged(wxCommandEvent&)
{
    SetDefaultValues();
}

void NarrixVoiceSettingsDlg::OnSetDefaultVoiceSettings(wxCommandEvent&)
{
    SetDefaultValues();
}

// OK. With no voice chosen (no voices installed, or the record names another engine
// than the speech service) the record keeps its voice and engine type; the switches
// are written in any case, pitch, speed and volume when the engine is the speech
// service.
void NarrixVoiceSettingsDlg::OnSetVoiceSettings(wxCommandEvent&)
{
    NarrixVoice& voice = Controller()->Getm_voice();
    const VOICECOMBOCLIENTDATA* record = SelectedRecord();

    voice.Setm_highlightWords(m_check1->GetValue());
    if (record)
        voice.Setm_VoiceEngineType(record->m_VoiceEngineType);
    voice.Setm_isXML(m_check2->GetValue());

    // Tests the engine type after the selected record's type has been stored, so a newly chosen
    // voice decides whether the numbers are written. Without a selection the type already in the
    // record decides.
    if (voice.Getm_VoiceEngineType() == MACOSXSPMANAGER) {
        if (record)
            voice.Setm_pMacOSXSpManVoice(record->m_pMacOSXSpManVoice);
        voice.Setm_pitch(SpinToFixed(m_spin1->GetValue()));
        voice.Setm_speed(SpinToFixed(m_spin2->GetValue()));
        voice.Setm_volume(PercentageToFixed(m_spin3->GetValue()));
    }

    // Comes after all the setters, because the tool bar shows what the voice record now holds. A
    // parent that is not a voice owner has no such tool bar and is skipped.
    if (NarrixVoiceOwner* frame = dynamic_cast<NarrixVoiceOwner*>(GetParent()))
        frame->SyncNarrixVoiceSettingsToolbarControls();

    Finish(wxID_OK);
}

void NarrixVoiceSettingsDlg::OnCancelVoiceSettings(wxCommandEvent&)
{
    // Nothing needs undoing: the other handlers that can run before this one change widgets only.
    Finish(wxID_CANCEL);
}

// Ends the modal loop; a dialog that is not shown modally (as in the tests) is hidden.
void NarrixVoiceSettingsDlg::Finish(int result)
{
    // Set explicitly because EndDialog passes the code on only when it ends a modal loop; when it
    // merely hides the dialog, GetReturnCode would otherwise keep its old value.
    SetReturnCode(result);
    EndDialog(result);
}

wxBitmap NarrixVoiceSettingsDlg::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon NarrixVoiceSettingsDlg::GetIconResource(const wxString&)
{
    return wxNullIcon;
}

bool NarrixVoiceSettingsDlg::ShowToolTips()
{
    return true;
}
