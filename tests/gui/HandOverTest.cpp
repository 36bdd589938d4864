// A document handed over by a second start while a modal dialog is up: it is opened
// once the dialog has closed, not under it (the dialog's own loop runs the queue too).
// The dialog is looked under right after its loop has run the hand-over's call.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/timer.h>

#include "GuiTest.h"
#include "app/NarrixSingleInstance.h"
#include "editor/NarrixRichEdit.h"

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

} // namespace
