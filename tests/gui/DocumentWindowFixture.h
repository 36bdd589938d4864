// The fixture of the tests that open and save files in the window (DocumentCommandsTest,
// ImportTest): an empty, untitled window and a fresh folder for each test; afterwards
// the window is emptied again, the speech controller's voice record is put back as it
// was (and the tool bar with it) and the folder is removed.
#ifndef NARRIX_TESTS_GUI_DOCUMENTWINDOWFIXTURE_H
#define NARRIX_TESTS_GUI_DOCUMENTWINDOWFIXTURE_H

#include <stdlib.h>

#include <memory>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "GuiTest.h"
#include "app/NarrixFrame.h"
#include "editor/NarrixRichEdit.h"
#include "speech/NarrixVoice.h"

class DocumentWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        saved = std::make_unique<NarrixVoice>(Voice());
        char tmpl[] = "/tmp/narrix-gui-files-XXXXXX";
        folder = mkdtemp(tmpl);
        Empty();
    }
    void TearDown() override
    {
        Empty();
        Voice() = *saved;
        frame->SyncNarrixVoiceSettingsToolbarControls();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    static NarrixVoice& Voice() { return NarrixFrame::m_NarrixTTS.m_voice; }
    wxString Path(const wxString& name) const { return folder + "/" + name; }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    std::unique_ptr<NarrixVoice> saved;
    wxString folder;

private:
    // A new document, with nothing to save: an imported file's name and chapters go too.
    void Empty()
    {
        editor->SetValue("");
        frame->Setm_filename("");
        frame->ProcessCommand(ID_NEW_DOCUMENT);
    }
};

#endif
