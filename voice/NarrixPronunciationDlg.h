// NarrixPronunciationDlg: the Pronunciation dialog (Speech > Pronunciation…) in which
// the user keeps the list of pronunciation rules: what the voices are given in place
// of a text. The list shows the rules in the order they apply; the fields below it
// edit the selected rule (from, to, whole word only, match case, regular expression,
// language); Add, Remove, Move Up and Move Down change the list. "Say it" (or Enter in
// "Try") speaks the text under "Try" with the current voice and the rules as they stand
// in the dialog, and shows what the voice is given. OK saves the rules file
// (PronunciationRulesFile::DefaultPath) and makes its rules the process's; Cancel, the
// close box and Escape keep the rules as they were.
//
// Lines of the file that could not be read as rules are named above the buttons, and
// kept in the file as they were. A rule that cannot be used (an invalid expression)
// shows why under its fields, and OK refuses to save until it is mended or removed.
#ifndef NARRIX_VOICE_NARRIXPRONUNCIATIONDLG_H
#define NARRIX_VOICE_NARRIXPRONUNCIATIONDLG_H

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "speech/PronunciationRulesFile.h"
#include "speech/service/SpeechSynthesis.h"

class wxButton;
class wxCheckBox;
class wxListEvent;
class wxListView;
class wxStaticText;
class wxTextCtrl;

enum {
    ID_PRONUNCIATION = 10060, // the main window's Speech > Pronunciation… command
    ID_PRONUNCIATION_LIST = 10061,
    ID_PRONUNCIATION_ADD,
    ID_PRONUNCIATION_REMOVE,
    ID_PRONUNCIATION_UP,
    ID_PRONUNCIATION_DOWN,
    ID_PRONUNCIATION_FROM,
    ID_PRONUNCIATION_TO,
    ID_PRONUNCIATION_WHOLE_WORD,
    ID_PRONUNCIATION_MATCH_CASE,
    ID_PRONUNCIATION_REGEX,
    ID_PRONUNCIATION_LANGUAGE,
    ID_PRONUNCIATION_TRY,
    ID_PRONUNCIATION_SAY
};

class NarrixPronunciationDlg : public wxDialog {
public:
    NarrixPronunciationDlg(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                           long style);
    ~NarrixPronunciationDlg() override;

    bool Create(wxWindow* parent, int id, const wxString& caption, const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    // The rules as the dialog holds them, and the selected one (-1: none).
    const PronunciationRulesFile& Getm_rules() const { return m_rules; }
    long Selection() const;
    void Select(long index);
    wxListView* Getm_list() const { return m_list; }
    wxTextCtrl* Getm_from() const { return m_from; }
    wxTextCtrl* Getm_to() const { return m_to; }
    wxCheckBox* Getm_wholeWord() const { return m_wholeWord; }
    wxCheckBox* Getm_matchCase() const { return m_matchCase; }
    wxCheckBox* Getm_regex() const { return m_regex; }
    wxTextCtrl* Getm_language() const { return m_language; }
    wxTextCtrl* Getm_try() const { return m_try; }
    // What the voice is given for the text under "Try", and why the selected rule cannot
    // be used, or the file's skipped lines (as shown).
    wxString SpokenAs() const;
    wxString RuleProblem() const;
    wxString FileProblems() const;
    // The channel "Say it" speaks on, once it has spoken.
    SpeechChannel Getm_sayChannel() const { return m_sayChannel; }

    void OnSelect(wxListEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnRuleChanged(wxCommandEvent& event);
    void OnTryChanged(wxCommandEvent& event);
    void OnSay(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

private:
    // The fields' rule into the list, and back.
    SpeechPronunciationRule RuleFromFields() const;
    void ShowRule(long index);
    void ShowRow(long index);
    void SyncButtons();
    // The first rule that cannot be used, or -1, with the reason.
    long FirstBadRule(std::string& reason) const;

    std::string m_path;
    PronunciationRulesFile m_rules;
    bool m_readable = true;
    std::vector<SpeechPronunciationRule> m_rulesBefore; // in force when the dialog opened
    bool m_triedRules = false;                          // "Say it" set the dialog's rules
    bool m_showing = false;                             // fields being filled from a rule
    wxString m_lastFrom;                                // "Try" follows "From" while equal

    wxListView* m_list = nullptr;
    wxButton* m_remove = nullptr;
    wxButton* m_up = nullptr;
    wxButton* m_down = nullptr;
    wxTextCtrl* m_from = nullptr;
    wxTextCtrl* m_to = nullptr;
    wxCheckBox* m_wholeWord = nullptr;
    wxCheckBox* m_matchCase = nullptr;
    wxCheckBox* m_regex = nullptr;
    wxTextCtrl* m_language = nullptr;
    wxStaticText* m_ruleProblem = nullptr;
    wxTextCtrl* m_try = nullptr;
    wxButton* m_say = nullptr;
    wxStaticText* m_spokenAs = nullptr;
    wxStaticText* m_fileProblems = nullptr;
    SpeechChannel m_sayChannel = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#endif
