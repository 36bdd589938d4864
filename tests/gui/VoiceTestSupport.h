// Shared by the voice control tests: a fixture that keeps the speech controller's voice
// record as it was before each test and restores it (and the tool bar) afterwards, and
// that catches every error the toolkit's log would show (tests/support's
// ErrorCollector), so that a test can tell whether building a control reported a
// speech service failure.
#ifndef NARRIX_TESTS_GUI_VOICETESTSUPPORT_H
#define NARRIX_TESTS_GUI_VOICETESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>

#include <wx/arrstr.h>
#include <wx/combobox.h>
#include <wx/log.h>

#include "tests/gui/GuiTest.h"
#include "tests/support/ErrorCollector.h"

#include "app/NarrixFrame.h"
#include "speech/NarrixVoice.h"
#include "voice/VOICECOMBOCLIENTDATA.h"

class VoiceControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = std::make_unique<NarrixVoice>(Voice());
        m_previousLog = wxLog::SetActiveTarget(&m_log);
    }

    void TearDown() override
    {
        wxLog::SetActiveTarget(m_previousLog);
        EXPECT_TRUE(m_log.errors.empty()) << "reported: " << m_log.errors[0];
        NarrixFrame::m_NarrixTTS.Setm_voice(*m_saved);
        TheFrame()->SyncNarrixVoiceSettingsToolbarControls();
    }

    static NarrixVoice& Voice() { return NarrixFrame::m_NarrixTTS.Getm_voice(); }

    static bool SameVoice(const VoiceSpec* a, const VoiceSpec* b)
    {
        return a && b && a->creator == b->creator && a->id == b->id;
    }

    static VOICECOMBOCLIENTDATA* Record(wxComboBox* combo, int i)
    {
        return static_cast<VOICECOMBOCLIENTDATA*>(combo->GetClientData(i));
    }

    std::unique_ptr<NarrixVoice> m_saved;
    ErrorCollector m_log;
    wxLog* m_previousLog = nullptr;
};

#endif
