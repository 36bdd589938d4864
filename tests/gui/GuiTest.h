// Helpers shared by the GUI tests: the running application's main window, expectations
// for the modal boxes and file dialogs the program shows (answered through wx/testing.h
// without showing them), waiting until the expected ones have been shown, and choosing
// an entry of a combo box as a user does. Pumping the event loop
// until a condition holds and documents written by hand come from tests/support.
#ifndef NARRIX_TESTS_GUI_GUITEST_H
#define NARRIX_TESTS_GUI_GUITEST_H

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

// Unexpected or missing dialogs fail the running test instead of asserting.
class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

// It also counts the dialogs shown against the ones required, so that code run inside
// wxTEST_DIALOG can wait until every required dialog has come (DialogsShown()).
class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file = nullptr, int line = 0, const char* func = nullptr)
        : wxTestingModalHook(file, line, func), m_where(file ? file : ""), m_line(line), m_outer(s_current)
    {
        s_current = this;
    }
    ~GTestModalHook() override { s_current = m_outer; }

    // Hides the base's: wxTEST_DIALOG calls it on this class.
    void AddExpectation(const wxModalExpectation& e)
    {
        if (!e.IsOptional())
            ++m_required;
        wxTestingModalHook::AddExpectation(e);
    }

    // Whether the innermost wxTEST_DIALOG running has seen as many dialogs as it
    // requires (true outside one).
    static bool DialogsShown() { return !s_current || s_current->m_shown >= s_current->m_required; }

protected:
    int Enter(wxDialog* dlg) override
    {
        ++m_shown;
        return wxTestingModalHook::Enter(dlg);
    }

    void ReportFailure(const wxString& msg) override { ADD_FAILURE_AT(m_where.c_str(), m_line) << msg.utf8_string(); }

private:
    std::string m_where;
    int m_line;
    int m_required = 0;
    int m_shown = 0;
    GTestModalHook* m_outer;
    static inline GTestModalHook* s_current = nullptr;
};

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"
#include "tests/support/EventPump.h"
#include "tests/support/TestDocument.h"

inline NarrixFrame* TheFrame()
{
    return wxGetApp().GetMainFrame();
}

// Inside wxTEST_DIALOG, after the code that raises the dialogs: runs the event loop
// until every required dialog has been shown, or `timeoutMs` passes (the hook then
// reports the missing one).
inline void PumpUntilDialogsShown(long timeoutMs = 10000)
{
    PumpUntil(&GTestModalHook::DialogsShown, timeoutMs);
}

// A message box with exactly this text, answered with `answer`.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(const wxString& message, int answer = wxID_OK, long style = 0)
        : m_message(message), m_answer(answer), m_style(style)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), m_message.utf8_string());
        EXPECT_EQ(dlg->GetCaption().utf8_string(), m_caption.utf8_string());
        if (m_style) {
            EXPECT_EQ(dlg->GetMessageDialogStyle() & m_style, m_style);
        }
        return m_answer;
    }

public:
    // A copy, as the expectations of wxTEST_DIALOG bind temporaries.
    ExpectMessage Caption(const wxString& caption) const
    {
        ExpectMessage e(*this);
        e.m_caption = caption;
        return e;
    }

private:
    wxString m_message;
    wxString m_caption = "Narrix";
    int m_answer;
    long m_style;
};

// A file dialog answered with `path`. GTK's chooser takes a path only once its folder
// has loaded, so the events are pumped until the dialog reports the path.
class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile> {
public:
    explicit ExpectFile(const wxString& path, int answer = wxID_OK) : m_path(path), m_answer(answer) { }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        dlg->SetPath(m_path);
        wxStopWatch sw;
        while (dlg->GetPath() != m_path && sw.Time() < 3000) {
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        EXPECT_EQ(dlg->GetPath().utf8_string(), m_path.utf8_string());
        return m_answer;
    }

private:
    wxString m_path;
    int m_answer;
};

// What a failed Save says when the file was left as it was.
inline const char* const kSaveFailedTextInWindow =
    "A file write error occurred when trying to save the file.\n\nThe file was not changed. Your text is still "
    "here, in the window.";
// A dialog of class T shown modally, answered with whatever `act` does to it and returns.
template <class T> class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T*)> act) : m_act(std::move(act)) { }

protected:
    int OnInvoked(T* dlg) const override { return m_act(dlg); }

private:
    std::function<int(T*)> m_act;
};

// Clicks the button `id` of `window` as the user would: the event goes through the
// window's table.
inline void ClickButton(wxWindow* window, int id)
{
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// A file dialog answered with Cancel, after the folder it opens in and its filters
// have been looked at (either pointer may be null).
class LookAtFileDialog : public wxExpectModalBase<wxFileDialog, LookAtFileDialog> {
public:
    LookAtFileDialog(wxString* folder, wxString* wildcard) : m_folder(folder), m_wildcard(wildcard) { }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        if (m_folder)
            *m_folder = dlg->GetDirectory();
        if (m_wildcard)
            *m_wildcard = dlg->GetWildcard();
        return wxID_CANCEL;
    }

private:
    wxString* m_folder;
    wxString* m_wildcard;
};

// Chooses entry `index` of a combo box as the user would: the selection, then its event.
inline void ChooseEntry(wxComboBox* combo, int index)
{
    combo->SetSelection(index);
    wxCommandEvent select(wxEVT_COMBOBOX, combo->GetId());
    select.SetEventObject(combo);
    select.SetInt(index);
    combo->GetEventHandler()->ProcessEvent(select);
}

// The status bar's text.
inline wxString StatusText()
{
    return TheFrame()->GetStatusBar()->GetStatusText(0);
}

#endif
