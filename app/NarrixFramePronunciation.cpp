// NarrixFrame's pronunciation rules: reading the rules file into the speech service
// when the window starts, with a message that names the lines it skips, and the
// Speech > Pronunciation… command, which shows the Pronunciation dialog.
#include "app/NarrixFrame.h"

#include <string>

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "editor/NarrixRichEdit.h"
#include "speech/PronunciationRulesFile.h"
#include "voice/NarrixPronunciationDlg.h"

namespace {

// The most lines a message names; it counts the others.
const size_t kNamedLines = 10;

} // namespace

void NarrixFrame::LoadPronunciationRules()
{
    const std::string path = PronunciationRulesFile::DefaultPath();
    PronunciationRulesFile file;
    std::string error;
    const bool read = file.Load(path, error);
    SpeechSetPronunciationRules(file.Rules());
    if (!read) {
        wxMessageBox(wxString::Format(wxGetTranslation("The pronunciation rules in %s cannot be read: %s\n\n"
                                                       "Speech goes on without them."),
                                      wxString::FromUTF8(path), wxGetTranslation(wxString::FromUTF8(error))),
                     kProductName, wxOK | wxICON_WARNING, this);
        return;
    }
    const std::vector<PronunciationRulesFile::Problem>& problems = file.Problems();
    if (problems.empty())
        return;
    wxString lines;
    for (size_t i = 0; i < problems.size() && i < kNamedLines; ++i)
        lines += "\n" +
            wxString::Format(wxGetTranslation("Line %d: %s"), problems[i].line,
                             wxGetTranslation(wxString::FromUTF8(problems[i].message)));
    if (problems.size() > kNamedLines)
        lines +=
            "\n" + wxString::Format(wxGetTranslation("and %d more"), static_cast<int>(problems.size() - kNamedLines));
    wxMessageBox(wxString::Format(wxGetTranslation("These lines of the pronunciation rules in %s cannot be used; "
                                                   "they are skipped and the other rules apply:\n%s"),
                                  wxString::FromUTF8(path), lines),
                 kProductName, wxOK | wxICON_WARNING, this);
}

void NarrixFrame::OnPronunciation(wxCommandEvent&)
{
    NarrixPronunciationDlg dialog(this, wxID_ANY, wxGetTranslation("Pronunciation"), wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_DIALOG_STYLE);
    dialog.ShowModal();
    m_pRichEdit->SetFocus();
}
