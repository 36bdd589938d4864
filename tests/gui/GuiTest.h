// Helpers shared by the GUI tests: the running application's main window, pumping
// the event loop for a while or until a condition holds, expectations for the modal
// boxes the program shows (answered through wx/testing.h without showing them), and
// documents written by hand.
#ifndef NARRIX_TESTS_GUI_GUITEST_H
#define NARRIX_TESTS_GUI_GUITEST_H

#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

// Unexpected or missing dialogs fail the running test instead of asserting.
class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file = nullptr, int line = 0, const char* func = nullptr)
        : wxTestingModalHook(file, line, func), m_where(file ? file : ""), m_line(line)
    {
    }

protected:
    void ReportFailure(const wxString& msg) override
    {
        ADD_FAILURE_AT(m_where.c_str(), m_line) << msg.utf8_string();
    }

private:
    std::string m_where;
    int m_line;
};

#include "app/NarrixApp.h"
#include "app/NarrixFrame.h"

// A document as written by the format's own rules.
inline void WriteDocument(const wxString& path, const std::string& voiceAttributes, const std::u32string& text)
{
    std::ofstream out(path.fn_str(), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NarrixDoc version=\"1.0.0\">\n    <NarrixVoice "
        << voiceAttributes << " />\n    <NarrixContent />\n</NarrixDoc>\n";
    out.put('\0');
    for (char32_t c : text + U'\0')
        for (int i = 0; i < 4; ++i)
            out.put(char((c >> (8 * i)) & 0xFF));
}

// Voice attributes for a document whose values do not matter to the test.
const char kPlatformVoiceUnnamed[] =
    "enginetype=\"2\" voicename=\"\" pitch=\"0\" speed=\"0\" volume=\"0\" highlight=\"1\" isxml=\"0\"";

inline NarrixFrame* TheFrame()
{
    return wxGetApp().GetMainFrame();
}

// Processes pending events for `ms` milliseconds.
inline void Pump(long ms = 50)
{
    wxStopWatch sw;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    } while (sw.Time() < ms);
}

// Processes pending events until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, long timeoutMs = 20000)
{
    wxStopWatch sw;
    while (!done()) {
        if (sw.Time() > timeoutMs)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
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
    explicit ExpectFile(const wxString& path, int answer = wxID_OK) : m_path(path), m_answer(answer) {}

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

// The status bar's text.
inline wxString StatusText()
{
    return TheFrame()->GetStatusBar()->GetStatusText(0);
}

#endif
