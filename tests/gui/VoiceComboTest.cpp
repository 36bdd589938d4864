// The voice chooser: every voice of the speech service listed under its full name in
// the service's order, with its own record; the default voice selected only while the
// speech controller uses the speech service; voices that outlive their chooser.
#include <clocale>
#include <set>
#include <string>

#include "tests/gui/VoiceTestSupport.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

class VoiceComboTest : public VoiceControlTest {
protected:
    NarrixVoiceCombo* NewCombo()
    {
        return new NarrixVoiceCombo(TheFrame(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                    wxCB_READONLY);
    }
};

// The program runs in the plain C locale unless the environment names another; the
// names must come through there too.
class CLocale {
public:
    CLocale() : m_previous(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~CLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }

private:
    std::string m_previous;
};

wxString ServiceName(const VoiceDescription& desc)
{
    return wxString::FromUTF8(reinterpret_cast<const char*>(desc.name + 1), desc.name[0]);
}

TEST_F(VoiceComboTest, ListsEveryServiceVoiceWithItsOwnRecord)
{
    short count = 0;
    ASSERT_EQ(CountVoices(&count), noErr);
    ASSERT_GT(count, 0);
    VoiceDescription defaultDesc = {};
    ASSERT_EQ(GetVoiceDescription(nullptr, &defaultDesc, sizeof defaultDesc), noErr);

    NarrixVoiceCombo* combo = nullptr;
    {
        CLocale plain;
        combo = NewCombo();
    }
    EXPECT_EQ(combo->GetName(), "comboBox");
    EXPECT_STREQ(combo->GetClassInfo()->GetClassName(), L"NarrixVoiceCombo");
    EXPECT_TRUE(combo->IsKindOf(wxCLASSINFO(wxComboBox)));
    ASSERT_EQ(static_cast<int>(combo->GetCount()), count);

    std::set<const VoiceSpec*> specs;
    int expectedSelection = wxNOT_FOUND;
    for (short i = 0; i < count; ++i) {
        VoiceSpec voiceSpec = {};
        ASSERT_EQ(GetIndVoice(i + 1, &voiceSpec), noErr);
        VoiceDescription desc = {};
        ASSERT_EQ(GetVoiceDescription(&voiceSpec, &desc, sizeof desc), noErr);
        SCOPED_TRACE(ServiceName(desc).utf8_string());

        EXPECT_FALSE(combo->GetString(i).empty());
        EXPECT_EQ(combo->GetString(i), ServiceName(desc));
        const VOICECOMBOCLIENTDATA* rec = Record(combo, i);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->m_VoiceEngineType, MACOSXSPMANAGER);
        EXPECT_TRUE(SameVoice(rec->m_pMacOSXSpManVoice, &voiceSpec));
        EXPECT_TRUE(specs.insert(rec->m_pMacOSXSpManVoice).second) << "VoiceSpec shared between entries";
        if (SameVoice(&voiceSpec, &defaultDesc.voice))
            expectedSelection = i;
    }
    ASSERT_NE(expectedSelection, wxNOT_FOUND) << "the default voice is not listed";
    EXPECT_EQ(combo->GetSelection(), expectedSelection);

    // Names outside ASCII survive, whatever the locale.
    EXPECT_NE(combo->FindString(wxString::FromUTF8("M\xC4\x81ori")), wxNOT_FOUND);
    EXPECT_NE(combo->FindString(wxString::FromUTF8("Norwegian Bokm\xC3\xA5l")), wxNOT_FOUND);

    // The default voice's record holds what a channel on that voice reports.
    SpeechChannel chan = nullptr;
    ASSERT_EQ(NewSpeechChannel(nullptr, &chan), noErr);
    Fixed pitch = 0, rate = 0, volume = 0;
    GetSpeechInfo(chan, soPitchBase, &pitch);
    GetSpeechInfo(chan, soRate, &rate);
    GetSpeechInfo(chan, soVolume, &volume);
    DisposeSpeechChannel(chan);
    const VOICECOMBOCLIENTDATA* def = Record(combo, expectedSelection);
    EXPECT_EQ(def->m_pMacOSXSpManDefVoicePitch, pitch);
    EXPECT_EQ(def->m_pMacOSXSpManDefVoiceSpeed, rate);
    EXPECT_EQ(def->m_pMacOSXSpManDefVoiceVolume, volume);

    combo->Destroy();
}

TEST_F(VoiceComboTest, NothingSelectedWhileTheControllerUsesAnotherEngine)
{
    for (VoiceEngineType engine : {NEOSPEECHVOICETEXT, CEPSTRAL}) {
        SCOPED_TRACE(static_cast<int>(engine));
        Voice().Setm_VoiceEngineType(engine);
        NarrixVoiceCombo* combo = NewCombo();
        short count = 0;
        CountVoices(&count);
        EXPECT_EQ(static_cast<int>(combo->GetCount()), count);
        EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            EXPECT_EQ(Record(combo, i)->m_VoiceEngineType, MACOSXSPMANAGER);
        combo->Destroy();
    }
}

// The records go with their chooser; the voice they point at is the voice list's own,
// which the speech controller's current voice may still point at afterwards.
TEST_F(VoiceComboTest, TheVoiceOfARecordOutlivesItsChooser)
{
    NarrixVoiceCombo* first = NewCombo();
    NarrixVoiceCombo* second = NewCombo();
    ASSERT_GT(first->GetCount(), 0u);
    const VoiceSpec* voice = Record(first, 0)->m_pMacOSXSpManVoice;
    const VoiceSpec copy = *voice;
    EXPECT_EQ(Record(second, 0)->m_pMacOSXSpManVoice, voice) << "one voice for every chooser, not a copy each";
    first->Destroy();
    second->Destroy();
    // Whatever the choosers left queued runs here; the voice must survive it. A look
    // for something that must not happen: a bounded wait, there is no event to wait for.
    Pump();
    EXPECT_TRUE(SameVoice(voice, &copy));
}

} // namespace
