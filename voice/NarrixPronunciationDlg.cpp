// NarrixPronunciationDlg: building the Pronunciation dialog, keeping its list and the
// selected rule's fields in step, "Say it", and saving on OK.
#include "voice/NarrixPronunciationDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "voice/NarrixAccessibility.h"
#include "speech/NarrixTTS.h"

namespace {

wxString FromUtf8(const std::string& s)
{
    return wxString::FromUTF8(s.data(), s.size());
}

// A reason the rules give in English, in the user's language where the catalog has it.
wxString Translated(const std::string& reason)
{
    // In gettext catalogs the empty message holds the catalog's header, so an empty reason, which
    // means no problem, is returned without a lookup.
    return reason.empty() ? wxString() : wxGetTranslation(FromUtf8(reason));
}

// The voice record of the process's speech controller: the current voice.
NarrixVoice& CurrentVoice()
{
    return NarrixTTS::Shared().m_voice;
}

// The voice to speak with, or null when the current engine is not MACOSXSPMANAGER. OnSay hands the
// null on to NewSpeechChannel and then leaves pitch, rate and volume alone.
const VoiceSpec* CurrentVoiceSpec()
{
    NarrixVoice& voice = CurrentVoice();
    return voice.Getm_VoiceEngineType() == MACOSXSPMANAGER ? voice.Getm_pMacOSXSpManVoice() : nullptr;
}

} // namespace

// Selecting and deselecting share one handler, which asks the list for its state, and each field
// of a rule reports to OnRuleChanged. OK and Cancel are handled here so that saving or putting
// back the rules happens before the dialog ends.
wxBEGIN_EVENT_TABLE(NarrixPronunciationDlg, wxDialog)
    EVT_LIST_ITEM_SELECTED(ID_PRONUNCIATION_LIST, NarrixPronunciationDlg::OnSelect)
    EVT_LIST_ITEM_DESELECTED(ID_PRONUNCIATION_LIST, NarrixPronunciationDlg::OnSelect)
    EVT_BUTTON(ID_PRONUNCIATION_ADD, NarrixPronunciationDlg::OnAdd)
    EVT_BUTTON(ID_PRONUNCIATION_REMOVE, NarrixPronunciationDlg::OnRemove)
    EVT_BUTTON(ID_PRONUNCIATION_UP, NarrixPronunciationDlg::OnMoveUp)
    EVT_BUTTON(ID_PRONUNCIATION_DOWN, NarrixPronunciationDlg::OnMoveDown)
    EVT_TEXT(ID_PRONUNCIATION_FROM, NarrixPronunciationDlg::OnRuleChanged)
    EVT_TEXT(ID_PRONUNCIATION_TO, NarrixPronunciationDlg::OnRuleChanged)
    EVT_TEXT(ID_PRONUNCIATION_LANGUAGE, NarrixPronunciationDlg::OnRuleChanged)
    EVT_CHECKBOX(ID_PRONUNCIATION_WHOLE_WORD, NarrixPronunciationDlg::OnRuleChanged)
    EVT_CHECKBOX(ID_PRONUNCIATION_MATCH_CASE, NarrixPronunciationDlg::OnRuleChanged)
    EVT_CHECKBOX(ID_PRONUNCIATION_REGEX, NarrixPronunciationDlg::OnRuleChanged)
    EVT_TEXT(ID_PRONUNCIATION_TRY, NarrixPronunciationDlg::OnTryChanged)
    EVT_BUTTON(ID_PRONUNCIATION_SAY, NarrixPronunciationDlg::OnSay)
    EVT_TEXT_ENTER(ID_PRONUNCIATION_TRY, NarrixPronunciationDlg::OnSay)
    EVT_BUTTON(wxID_OK, NarrixPronunciationDlg::OnOK)
    EVT_BUTTON(wxID_CANCEL, NarrixPronunciationDlg::OnCancel)
wxEND_EVENT_TABLE()

NarrixPronunciationDlg::NarrixPronunciationDlg(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos,
                                               const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

// The channel of the last "Say it" is kept after OnSay returns so that the speech can go on. It is
// given back here at the latest.
NarrixPronunciationDlg::~NarrixPronunciationDlg()
{
    if (m_sayChannel)
        DisposeSpeechChannel(m_sayChannel);
}

// The rules are loaded before the controls are built, because CreateControls already shows the
// problems found in the file. m_rulesBefore keeps the loaded rules for OnCancel. From here on row
// i of the list stands for rule i of m_rules, and each handler that changes one must change the
// other.
bool NarrixPronunciationDlg::Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos,
                                    const wxSize& size, long style)
{
    wxDialog::Create(parent, id, caption, pos, size, style | wxRESIZE_BORDER);
    m_path = PronunciationRulesFile::DefaultPath();
    std::string error;
    m_readable = m_rules.Load(m_path, error);
    m_rulesBefore = m_rules.Rules();
    CreateControls();
    if (!m_readable)
        m_fileProblems->SetLabel(wxString::Format(wxGetTranslation("The rules file %s cannot be read: %s"),
                                                  FromUtf8(m_path), Translated(error)));
    // The row has to exist before ShowRow can set its columns.
    for (long i = 0; i < static_cast<long>(m_rules.Count()); ++i) {
        m_list->InsertItem(i, wxString());
        ShowRow(i);
    }
    // With no rules, -1 still goes through ShowRule, which empties the fields and disables them.
    Select(m_rules.Count() ? 0 : -1);
    Layout();
    SetSize(wxSize(720, 560));
    SetMinSize(wxSize(520, 420));
    Centre(wxBOTH);
    return true;
}

void NarrixPronunciationDlg::CreateControls()
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxBoxSizer* listRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(listRow, 1, wxEXPAND | wxALL, 8);
    m_list = new wxListView(this, ID_PRONUNCIATION_LIST, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
    m_list->AppendColumn(wxGetTranslation("From"), wxLIST_FORMAT_LEFT, 150);
    m_list->AppendColumn(wxGetTranslation("To"), wxLIST_FORMAT_LEFT, 170);
    m_list->AppendColumn(wxGetTranslation("Options"), wxLIST_FORMAT_LEFT, 160);
    m_list->AppendColumn(wxGetTranslation("Language"), wxLIST_FORMAT_LEFT, 90);
    NarrixAccessibility::Name(m_list, wxGetTranslation("Pronunciation rules"));
    listRow->Add(m_list, 1, wxEXPAND);
    wxBoxSizer* listButtons = new wxBoxSizer(wxVERTICAL);
    listRow->Add(listButtons, 0, wxLEFT, 8);
    listButtons->Add(new wxButton(this, ID_PRONUNCIATION_ADD, wxGetTranslation("Add")), 0, wxEXPAND | wxBOTTOM, 4);
    m_remove = new wxButton(this, ID_PRONUNCIATION_REMOVE, wxGetTranslation("Remove"));
    listButtons->Add(m_remove, 0, wxEXPAND | wxBOTTOM, 12);
    m_up = new wxButton(this, ID_PRONUNCIATION_UP, wxGetTranslation("Move Up"));
    listButtons->Add(m_up, 0, wxEXPAND | wxBOTTOM, 4);
    m_down = new wxButton(this, ID_PRONUNCIATION_DOWN, wxGetTranslation("Move Down"));
    listButtons->Add(m_down, 0, wxEXPAND);

    // The selected rule.
    wxStaticBoxSizer* ruleBox = new wxStaticBoxSizer(wxVERTICAL, this, wxGetTranslation("Rule"));
    top->Add(ruleBox, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // The rule's fields are children of the static box, not of the dialog, as wx expects for
    // controls placed in a static box sizer.
    wxWindow* box = ruleBox->GetStaticBox();
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1, 1);
    ruleBox->Add(grid, 0, wxEXPAND | wxALL, 4);
    // Adds one labelled text field to the grid and returns it. The label comes in untranslated,
    // marked with wxTRANSLATE at the call so that the catalog tools find it, and is translated
    // here. The hint arrives already translated.
    auto field = [&](int id, const char* label, const wxString& hint) {
        wxStaticText* text = new wxStaticText(box, wxID_STATIC, wxGetTranslation(label));
        wxTextCtrl* control = new wxTextCtrl(box, id);
        if (!hint.empty())
            control->SetHint(hint);
        grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
        NarrixAccessibility::Label(control, text);
        return control;
    };
    m_from = field(ID_PRONUNCIATION_FROM, wxTRANSLATE("From:"), wxString());
    m_to = field(ID_PRONUNCIATION_TO, wxTRANSLATE("To:"), wxGetTranslation("what the voice is given instead"));
    // An empty cell in the label column, so that the check boxes land in the second column under
    // the fields. They are created between "To" and "Language" because the Tab key follows the
    // order of creation.
    grid->AddSpacer(0);
    wxBoxSizer* checks = new wxBoxSizer(wxHORIZONTAL);
    m_wholeWord = new wxCheckBox(box, ID_PRONUNCIATION_WHOLE_WORD, wxGetTranslation("Whole word only"));
    m_matchCase = new wxCheckBox(box, ID_PRONUNCIATION_MATCH_CASE, wxGetTranslation("Match case"));
    m_regex = new wxCheckBox(box, ID_PRONUNCIATION_REGEX, wxGetTranslation("Regular expression"));
    checks->Add(m_wholeWord, 0, wxRIGHT, 16);
    checks->Add(m_matchCase, 0, wxRIGHT, 16);
    checks->Add(m_regex, 0);
    grid->Add(checks, 0);
    m_language =
        field(ID_PRONUNCIATION_LANGUAGE, wxTRANSLATE("Language:"), wxGetTranslation("all voices, or a language such as en"));
    m_ruleProblem = new wxStaticText(box, wxID_STATIC, wxString());
    m_ruleProblem->SetForegroundColour(*wxRED);
    ruleBox->Add(m_ruleProblem, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);

    // Trying the rules with the current voice.
    wxBoxSizer* tryRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(tryRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    wxStaticText* tryLabel = new wxStaticText(this, wxID_STATIC, wxGetTranslation("Try:"));
    tryRow->Add(tryLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // Enter in it says it.
    m_try =
        new wxTextCtrl(this, ID_PRONUNCIATION_TRY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_try->SetHint(wxGetTranslation("a text to hear with the rules"));
    NarrixAccessibility::Label(m_try, tryLabel);
    tryRow->Add(m_try, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_say = new wxButton(this, ID_PRONUNCIATION_SAY, wxGetTranslation("Say it"));
    tryRow->Add(m_say, 0, wxALIGN_CENTER_VERTICAL);
    m_spokenAs = new wxStaticText(this, wxID_STATIC, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    top->Add(m_spokenAs, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    m_fileProblems = new wxStaticText(this, wxID_STATIC, wxString());
    m_fileProblems->SetForegroundColour(*wxRED);
    top->Add(m_fileProblems, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    if (!m_rules.Problems().empty()) {
        wxString lines;
        for (const PronunciationRulesFile::Problem& p : m_rules.Problems())
            lines +=
                wxString::Format(wxGetTranslation("Line %d of the file is skipped: %s"), p.line, Translated(p.message)) +
                "\n";
        // Each problem added a line break; the last one would leave a blank line under the text.
        lines.RemoveLast();
        m_fileProblems->SetLabel(lines);
    }

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
}

// The selected row, which is also the rule's index in m_rules, or -1 when nothing is selected.
long NarrixPronunciationDlg::Selection() const
{
    return m_list->GetFirstSelected();
}

// Selects a row and shows its rule; an index outside the list, such as -1, clears the selection.
// ShowRule is called directly because the list sends no event when the selection does not change,
// for example after the last rule is removed.
void NarrixPronunciationDlg::Select(long index)
{
    if (index >= 0 && index < m_list->GetItemCount()) {
        m_list->Select(index);
        m_list->Focus(index);
    } else if (Selection() >= 0) {
        m_list->Select(Selection(), false);
    }
    ShowRule(Selection());
}

// Rewrites a row from m_rules, so the rule must be stored before this is called. A rule with whole
// word and regex set shows "whole word, expression" under Options.
void NarrixPronunciationDlg::ShowRow(long index)
{
    const SpeechPronunciationRule& r = m_rules.At(static_cast<size_t>(index));
    wxString options;
    auto add = [&](bool on, const char* what) {
        if (on)
            options += (options.empty() ? wxString() : wxString(", ")) + wxGetTranslation(what);
    };
    add(r.wholeWord, wxTRANSLATE("whole word"));
    add(r.matchCase, wxTRANSLATE("match case"));
    add(r.regex, wxTRANSLATE("expression"));
    m_list->SetItem(index, 0, FromUtf8(r.from));
    m_list->SetItem(index, 1, FromUtf8(r.to));
    m_list->SetItem(index, 2, options);
    m_list->SetItem(index, 3, r.language.empty() ? wxGetTranslation("all voices") : FromUtf8(r.language));
}

// Fills the fields from a rule, or empties them for -1. While m_showing is set OnRuleChanged
// returns at once, so a half-filled set of fields cannot be written back over the rule.
void NarrixPronunciationDlg::ShowRule(long index)
{
    m_showing = true;
    SpeechPronunciationRule r;
    if (index >= 0)
        r = m_rules.At(static_cast<size_t>(index));
    else
        r.wholeWord = false;
    m_from->ChangeValue(FromUtf8(r.from));
    m_to->ChangeValue(FromUtf8(r.to));
    m_wholeWord->SetValue(r.wholeWord);
    m_matchCase->SetValue(r.matchCase);
    m_regex->SetValue(r.regex);
    m_language->ChangeValue(FromUtf8(r.language));
    // "Try" takes a plain rule's text; an expression's example stays.
    if (index >= 0 && !r.regex)
        m_try->ChangeValue(FromUtf8(r.from));
    // OnRuleChanged compares "Try" with this text to tell whether it still mirrors the rule.
    m_lastFrom = FromUtf8(r.from);
    m_showing = false;
    m_ruleProblem->SetLabel(index >= 0 ? Translated(SpeechCheckPronunciationRule(r)) : wxString());
    // ChangeValue sends no text event, so OnTryChanged has not cleared the old result.
    m_spokenAs->SetLabel(wxString());
    SyncButtons();
}

void NarrixPronunciationDlg::SyncButtons()
{
    const long selected = Selection();
    const bool any = selected >= 0;
    m_remove->Enable(any);
    // The first row cannot go up nor the last one down: with three rows and row 2 selected, 2 + 1
    // < 3 fails and Move Down is off.
    m_up->Enable(any && selected > 0);
    m_down->Enable(any && selected + 1 < m_list->GetItemCount());
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_from, m_to, m_wholeWord, m_matchCase, m_regex, m_language})
        w->Enable(any);
    // After a failed load m_rules does not hold what is in the file, and saving would replace the
    // file with it. OK therefore stays off for as long as the dialog is open.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_readable);
}

SpeechPronunciationRule NarrixPronunciationDlg::RuleFromFields() const
{
    SpeechPronunciationRule r;
    r.from = m_from->GetValue().utf8_string();
    r.to = m_to->GetValue().utf8_string();
    r.wholeWord = m_wholeWord->GetValue();
    r.matchCase = m_matchCase->GetValue();
    r.regex = m_regex->GetValue();
    // Only the language loses the blanks around it, so " en " becomes "en". Blanks in From and To
    // are kept as typed, since they are part of the rule's text.
    r.language = m_language->GetValue().Strip(wxString::both).utf8_string();
    return r;
}

// Returns the zero-based index of the first rule the check refuses, with its reason, or -1 when
// all pass. An empty reason from the check means the rule can be used.
long NarrixPronunciationDlg::FirstBadRule(std::string& reason) const
{
    for (size_t i = 0; i < m_rules.Count(); ++i) {
        reason = SpeechCheckPronunciationRule(m_rules.At(i));
        if (!reason.empty())
            return static_cast<long>(i);
    }
    return -1;
}

wxString NarrixPronunciationDlg::SpokenAs() const
{
    return m_spokenAs->GetLabel();
}

wxString NarrixPronunciationDlg::RuleProblem() const
{
    return m_ruleProblem->GetLabel();
}

wxString NarrixPronunciationDlg::FileProblems() const
{
    return m_fileProblems->GetLabel();
}

// A change of row can arrive as a deselection and then a selection. Reading the list instead of
// the event shows what is selected at that moment, which may be nothing.
void NarrixPronunciationDlg::OnSelect(wxListEvent&)
{
    ShowRule(Selection());
}

void NarrixPronunciationDlg::OnAdd(wxCommandEvent&)
{
    const long selected = Selection();
    // The new rule goes below the selected one, or to the end when none is selected: with row 1
    // selected it becomes row 2. Rule and row are both inserted before ShowRow, which needs the
    // two.
    const long index = selected >= 0 ? selected + 1 : m_list->GetItemCount();
    m_rules.Insert(static_cast<size_t>(index), SpeechPronunciationRule());
    m_list->InsertItem(index, wxString());
    ShowRow(index);
    Select(index);
    m_from->SetFocus();
}

void NarrixPronunciationDlg::OnRemove(wxCommandEvent&)
{
    const long selected = Selection();
    if (selected < 0)
        return;
    m_rules.Remove(static_cast<size_t>(selected));
    m_list->DeleteItem(selected);
    // The rule that moved up into the gap is selected, or the new last one. Removing row 2 of
    // three gives min(2, 1) = 1; removing the only row gives -1, which clears the fields.
    Select(std::min(selected, static_cast<long>(m_list->GetItemCount()) - 1));
}

void NarrixPronunciationDlg::OnMoveUp(wxCommandEvent&)
{
    const long selected = Selection();
    if (selected <= 0)
        return;
    // The rows stay where they are and only their texts are rewritten. Moving row 2 up swaps rules
    // 1 and 2, redraws both rows and lets the selection follow to row 1.
    m_rules.SwapWithNext(static_cast<size_t>(selected - 1));
    ShowRow(selected - 1);
    ShowRow(selected);
    Select(selected - 1);
}

void NarrixPronunciationDlg::OnMoveDown(wxCommandEvent&)
{
    const long selected = Selection();
    if (selected < 0 || selected + 1 >= m_list->GetItemCount())
        return;
    // The guard above ensures there is a next rule to swap with.
    m_rules.SwapWithNext(static_cast<size_t>(selected));
    ShowRow(selected);
    ShowRow(selected + 1);
    Select(selected + 1);
}

// Each edit goes straight into m_rules and its row, even when the rule cannot be used yet; the
// problem is only shown, and OnOK refuses it later. Nothing reaches the file before OK.
void NarrixPronunciationDlg::OnRuleChanged(wxCommandEvent&)
{
    const long selected = Selection();
    if (m_showing || selected < 0)
        return;
    const SpeechPronunciationRule rule = RuleFromFields();
    m_rules.Set(static_cast<size_t>(selected), rule);
    ShowRow(selected);
    m_ruleProblem->SetLabel(Translated(SpeechCheckPronunciationRule(rule)));
    // "Try" follows the text of a plain rule as it is typed.
    if (!rule.regex && m_try->GetValue() == m_lastFrom)
        m_try->ChangeValue(m_from->GetValue());
    // Updated only after the comparison above, which needs the text before this edit. If From and
    // "Try" both held "Dr" and From is now "Dr.", "Try" follows; a text of the user's own in "Try"
    // stays.
    m_lastFrom = m_from->GetValue();
    m_spokenAs->SetLabel(wxString());
}

void NarrixPronunciationDlg::OnTryChanged(wxCommandEvent&)
{
    // The result shown belongs to the former text.
    m_spokenAs->SetLabel(wxString());
}

void NarrixPronunciationDlg::OnSay(wxCommandEvent&)
{
    const std::string text = m_try->GetValue().utf8_string();
    if (text.empty()) {
        m_try->SetFocus();
        return;
    }
    // The dialog's rules (those that can be used) are the process's from now on; Cancel
    // puts back the old ones.
    SpeechSetPronunciationRules(m_rules.Rules());
    // Tells OnCancel that the process's rules were replaced and have to be put back.
    m_triedRules = true;
    const VoiceSpec* voice = CurrentVoiceSpec();
    // Worked out after the rules are set, so the line reflects the edits in the dialog, saved or
    // not. The voice is passed along because a rule can be limited to a language.
    m_spokenAs->SetLabel(
        wxString::Format(wxGetTranslation("Spoken as: %s"), FromUtf8(SpeechApplyPronunciationRules(voice, text))));

    // One channel at a time: pressing the button again drops the earlier one. The pointer is then
    // cleared so that, should no new channel be opened, the destructor does not dispose of the old
    // one twice.
    if (m_sayChannel)
        DisposeSpeechChannel(m_sayChannel);
    m_sayChannel = nullptr;
    // A copy, because the voice is held here through a pointer to const, while the call is given
    // the address of a VoiceSpec of its own.
    VoiceSpec chosen = voice ? *voice : VoiceSpec{0, 0};
    OSErr err = NewSpeechChannel(voice ? &chosen : nullptr, &m_sayChannel);
    if (err == noErr && voice) {
        NarrixVoice& v = CurrentVoice();
        // A negative pitch, speed or volume is not passed on, and the channel keeps its own value.
        if (v.Getm_pitch() >= 0)
            SetSpeechPitch(m_sayChannel, v.Getm_pitch());
        if (v.Getm_speed() >= 0)
            SetSpeechRate(m_sayChannel, v.Getm_speed());
        Fixed volume = v.Getm_volume();
        if (volume >= 0)
            SetSpeechInfo(m_sayChannel, soVolume, &volume);
    }
    // Speaking is tried only on an open channel, so a failure of either step ends in the single
    // report below.
    if (err == noErr)
        err = SpeakText(m_sayChannel, text.data(), text.size());
    if (err != noErr)
        NarrixTTS::ReportError(err);
}

// Checks, saves, puts the rules in force and closes, in that order. A failed check or save returns
// early, leaving the dialog open with the edits intact.
void NarrixPronunciationDlg::OnOK(wxCommandEvent&)
{
    std::string reason;
    const long bad = FirstBadRule(reason);
    if (bad >= 0) {
        // Selecting the rule first puts it in the fields, ready to be mended once the message is
        // closed. The message counts from one, so index 0 is called rule 1.
        Select(bad);
        wxMessageBox(wxString::Format(wxGetTranslation("Rule %ld cannot be used: %s\n\nMend it or remove it."), bad + 1,
                                      Translated(reason)),
                     "Narrix", wxOK | wxICON_ERROR, this);
        return;
    }
    std::string error;
    if (!m_rules.Save(m_path, error)) {
        wxMessageBox(wxString::Format(wxGetTranslation("The pronunciation rules could not be saved in %s: %s"),
                                      FromUtf8(m_path), FromUtf8(error)),
                     "Narrix", wxOK | wxICON_ERROR, this);
        return;
    }
    // Done even if "Say it" was used, since rules may have been edited after the last try.
    SpeechSetPronunciationRules(m_rules.Rules());
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

void NarrixPronunciationDlg::OnCancel(wxCommandEvent&)
{
    // Without a try the process's rules were not touched by this dialog, so they are left alone.
    // Otherwise the rules loaded at the start take their place again.
    if (m_triedRules)
        SpeechSetPronunciationRules(m_rulesBefore);
    SetReturnCode(wxID_CANCEL);
    EndDialog(wxID_CANCEL);
}
