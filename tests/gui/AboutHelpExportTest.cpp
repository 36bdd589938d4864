// About, Help and Export from the window: About's exact box, the help viewer on the
// book built beside the program, and Export's refusals: no text, or a document of
// another engine.
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/filename.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"

namespace {

TEST(AboutHelpExport, AboutShowsNameAndVersion)
{
    wxTEST_DIALOG(TheFrame()->ProcessCommand(wxID_ABOUT),
                  ExpectMessage("Narrix\n\nVersion: 1.5.0", wxID_OK, wxICON_INFORMATION | wxOK).Caption("About"));
}

TEST(AboutHelpExport, HelpOpensTheViewerOnTheBook)
{
    wxHtmlHelpController* help = wxGetApp().m_helpcontroller;
    ASSERT_NE(help, nullptr);
    // The test program is not narrix: point the controller at the book built for it.
    ASSERT_TRUE(help->AddBook(wxFileName(NARRIX_BUILD_DIR "/narrix.htb")));
    TheFrame()->ProcessCommand(wxID_HELP);
    PumpUntil([&] { return help->GetFrame() && help->GetFrame()->IsShown(); }, 10000);
    wxHtmlHelpFrame* viewer = help->GetFrame();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->IsShown());
    const wxHtmlHelpDataItems& contents = help->GetHelpWindow()->GetData()->GetContentsArray();
    EXPECT_GT(contents.size(), 5u) << "the book's contents are loaded";
    EXPECT_EQ(contents[0].name, "Narrix Help");

    // A second Help brings the same viewer back.
    TheFrame()->ProcessCommand(wxID_HELP);
    PumpUntil([&] { return help->GetFrame() == viewer && viewer->IsShown(); }, 10000);
    EXPECT_EQ(help->GetFrame(), viewer);
    viewer->Close(true);
    PumpUntil([&] { return !wxTopLevelWindows.Find(viewer); }, 10000);
}

TEST(AboutHelpExport, ExportRefusesOnlyADocumentOfAnotherEngine)
{
    NarrixRichEdit* editor = TheFrame()->Getm_pRichEdit();
    NarrixVoice& voice = NarrixFrame::m_NarrixTTS.m_voice;
    // The platform's voices export; with no text there is nothing to export.
    editor->SetValue("");
    wxTEST_DIALOG(TheFrame()->ProcessCommand(ID_EXPORT),
                  ExpectMessage("Please enter text to be exported.", wxID_OK, wxICON_ERROR));
    // Another engine has no voice to render with, text or not.
    voice.Setm_VoiceEngineType(CEPSTRAL);
    for (const char* text : {"", "Some text to export."}) {
        editor->SetValue(text);
        wxTEST_DIALOG(TheFrame()->ProcessCommand(ID_EXPORT),
                      ExpectMessage("Audio export is not available for the speech engine of this document.", wxID_OK,
                                    wxICON_ERROR));
    }
    voice.Setm_VoiceEngineType(MACOSXSPMANAGER);
    editor->SetValue("");
}

} // namespace
