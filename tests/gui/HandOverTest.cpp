// A document handed over by a second start while a modal dialog is up: it is opened
// once the dialog has closed, not under it (the dialog's own loop runs the queue too).
#include <atomic>
#include <cstdio>
#include <thread>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "GuiTest.h"
#include "app/NarrixSingleInstance.h"
#include "editor/NarrixRichEdit.h"

namespace {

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
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        textUnderTheDialog = editor->GetValue();
        dialog.EndModal(wxID_OK);
    });
    dialog.CallAfter([&] {
        sender = std::thread([&] { accepted = NarrixSingleInstance().SendToRunning(path); });
        look.StartOnce(700); // the request has long reached the window's queue by then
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
