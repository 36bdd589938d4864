// A document handed over by a second start while a modal dialog is up, or while an
// export renders behind its progress dialog: it is opened once the dialog has closed or
// the export has ended, not under them (their loops run the queue too). The window is
// looked at right after the loop has run the hand-over's call.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

#include "GuiTest.h"
#include "app/NarrixSingleInstance.h"
#include "editor/NarrixRichEdit.h"
#include "export/NarrixExportDlg.h"

namespace {

// Sees the calls queued on the application object (CallAfter) as the event loop runs
// them, and calls `onCall` for the first one, before it runs.
class HandedOverCallWatch : public wxEventFilter {
public:
    explicit HandedOverCallWatch(std::function<void()> onCall) : m_onCall(std::move(onCall))
    {
        wxEvtHandler::AddFilter(this);
    }
    ~HandedOverCallWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (!m_seen && event.GetEventType() == wxEVT_ASYNC_METHOD_CALL && event.GetEventObject() == wxTheApp) {
            m_seen = true;
            m_onCall();
        }
        return Event_Skip;
    }

private:
    std::function<void()> m_onCall;
    bool m_seen = false;
};

TEST(HandOver, ADocumentHandedOverDuringAModalDialogOpensAfterIt)
{
    NarrixFrame* frame = TheFrame();
    NarrixRichEdit* editor = frame->Getm_pRichEdit();
    editor->SetValue("");
    frame->Setm_filename(""); // nothing to ask about
    const std::string path = "/tmp/narrix-handover-" + std::to_string(getpid()) + ".t2s";
    WriteDocument(path, kPlatformVoiceUnnamed, U"handed over");

    wxDialog dialog(frame, wxID_ANY, "Busy");
    std::atomic<bool> accepted{false};
    std::thread sender;
    wxString textUnderTheDialog = "not looked at";
    auto lookAndClose = [&] {
        if (dialog.IsModal()) {
            textUnderTheDialog = editor->GetValue();
            dialog.EndModal(wxID_OK);
        }
    };
    // The request reaches the window as a call queued on the application. Once the
    // dialog's loop has run that call, a look queued behind it sees what it did.
    std::unique_ptr<HandedOverCallWatch> watch;
    // Should the request never arrive, the dialog still closes.
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { lookAndClose(); });
    dialog.CallAfter([&] {
        watch.reset(new HandedOverCallWatch([&] { dialog.CallAfter(lookAndClose); }));
        sender = std::thread([&] { accepted = NarrixSingleInstance().SendToRunning(path); });
        giveUp.StartOnce(20000);
    });
    dialog.ShowModal();
    sender.join();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(textUnderTheDialog, "") << "the document was opened under the modal dialog";
    EXPECT_TRUE(PumpUntil([&] { return editor->GetValue() == "handed over"; }, 5000));
    EXPECT_EQ(frame->GetTitle(), wxString(path));

    editor->SetValue("");
    frame->Setm_filename("");
    frame->SetTitle("Untitled");
    std::remove(path.c_str());
}

// The export dialog, answered Next with WAV chosen.
class AcceptExportDialog : public wxExpectModalBase<NarrixExportDlg, AcceptExportDialog> {
protected:
    int OnInvoked(NarrixExportDlg* dlg) const override
    {
        dlg->SetFormat(kSpeechFileWav);
        return wxID_OK;
    }
};

TEST(HandOver, ADocumentHandedOverDuringAnExportOpensAfterIt)
{
    NarrixFrame* frame = TheFrame();
    NarrixRichEdit* editor = frame->Getm_pRichEdit();
    wxString text;
    while (text.length() < 12000)
        text += "The export of this text takes long enough for a document to arrive meanwhile. ";
    editor->SetValue(text);
    frame->Setm_filename("");
    const std::string path = "/tmp/narrix-handover-export-" + std::to_string(getpid()) + ".t2s";
    const wxString sound = wxString::FromUTF8(path) + ".wav";
    WriteDocument(path, kPlatformVoiceUnnamed, U"handed over");

    std::atomic<bool> accepted{false};
    std::thread sender;
    bool sent = false;
    wxString textDuringExport = "not looked at";
    bool exportRanOn = false;
    // Once the export's progress shows, the request is sent; once the export's loop has
    // run the hand-over's call, a look queued behind it sees what it did.
    std::unique_ptr<HandedOverCallWatch> watch;
    wxTimer send;
    send.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (!sent && dynamic_cast<wxGenericProgressDialog*>(w)) {
                sent = true;
                send.Stop();
                watch.reset(new HandedOverCallWatch([&] {
                    wxTheApp->CallAfter([&] {
                        textDuringExport = editor->GetValue();
                        for (wxWindow* still : wxTopLevelWindows)
                            exportRanOn = exportRanOn || dynamic_cast<wxGenericProgressDialog*>(still);
                    });
                }));
                sender = std::thread([&] { accepted = NarrixSingleInstance().SendToRunning(path); });
            }
    });
    send.Start(5);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), AcceptExportDialog(),
                  ExpectFile(sound),
                  ExpectMessage("Do you want to save your changes?", wxID_NO).Optional());
    send.Stop();
    ASSERT_TRUE(sent) << "the export's progress never showed";
    sender.join();
    ASSERT_TRUE(accepted);
    // The document was not opened under the export, only after it.
    EXPECT_TRUE(exportRanOn) << "the request came after the export";
    EXPECT_EQ(textDuringExport, text) << "the document was opened while the export ran";
    EXPECT_TRUE(wxFileExists(sound)) << "the export was not disturbed";
    wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([&] { return editor->GetValue() == "handed over"; }, 20000)),
                  ExpectMessage("Do you want to save your changes?", wxID_NO));
    EXPECT_EQ(frame->GetTitle(), wxString(path));

    editor->SetValue("");
    frame->Setm_filename("");
    frame->SetTitle("Untitled");
    frame->SyncFrameWithVoice(); // the status bar named the file exported
    std::remove(path.c_str());
    wxRemoveFile(sound);
}

} // namespace
