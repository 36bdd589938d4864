// The voice parameter spinners: kind, range and first value taken from the speech
// service's default voice, the speech controller's record left alone, and stored
// numbers shown unconverted (and not clamped) when another engine is in use.
#include "tests/gui/VoiceTestSupport.h"
#include "voice/FixedConversions.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

class VoiceSpinTest : public VoiceControlTest {
protected:
    NarrixVoiceSpin* NewSpin(NarrixVoiceSpinType type)
    {
        return new NarrixVoiceSpin(type, TheFrame(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS);
    }
};

struct DefaultVoiceCase {
    NarrixVoiceSpinType type;
    OSType selector;
    int min, max;
    int espeakValue; // what espeak-ng's default voice starts with
};

TEST_F(VoiceSpinTest, ShowsTheDefaultVoiceValues)
{
    const DefaultVoiceCase cases[] = {
        {NRXVOICESPINPITCH, soPitchBase, 1, 1000, 50},
        {NRXVOICESPINSPEED, soRate, 1, 1000, 175},
        {NRXVOICESPINVOLUME, soVolume, 0, 100, 100},
    };
    SpeechChannel chan = nullptr;
    ASSERT_EQ(NewSpeechChannel(nullptr, &chan), noErr);

    // The spinner reads the default voice, not the controller's current values,
    // and it writes nothing into the record.
    Voice().Setm_pitch(3014656);
    Voice().Setm_speed(11829248);
    Voice().Setm_volume(45875);

    for (const DefaultVoiceCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Fixed reported = 0;
        ASSERT_EQ(GetSpeechInfo(chan, c.selector, &reported), noErr);
        const int expected =
            c.type == NRXVOICESPINVOLUME ? FixedTruncatedPercentage(reported) : FixedWholePart(reported);
        NarrixVoiceSpin* spin = NewSpin(c.type);
        EXPECT_EQ(spin->Getm_sptype(), c.type);
        EXPECT_EQ(spin->GetName(), "wxSpinCtrl");
        EXPECT_EQ(spin->GetMin(), c.min);
        EXPECT_EQ(spin->GetMax(), c.max);
        EXPECT_EQ(spin->GetValue(), expected);
        EXPECT_EQ(spin->GetValue(), c.espeakValue);
        spin->Destroy();
    }
    DisposeSpeechChannel(chan);

    EXPECT_EQ(Voice().Getm_pitch(), 3014656);
    EXPECT_EQ(Voice().Getm_speed(), 11829248);
    EXPECT_EQ(Voice().Getm_volume(), 45875);
}

struct StoredValueCase {
    VoiceEngineType engine;
    NarrixVoiceSpinType type;
    int stored;
};

// Another engine (set by a document), and the pause in any case: the stored number
// is shown as it is, and the arrows cannot move it.
TEST_F(VoiceSpinTest, ShowsStoredNumbersUnconverted)
{
    const StoredValueCase cases[] = {
        {CEPSTRAL, NRXVOICESPINPITCH, 3014656},
        {CEPSTRAL, NRXVOICESPINSPEED, 11829248},
        {NEOSPEECHVOICETEXT, NRXVOICESPINVOLUME, 45875},
        {CEPSTRAL, NRXVOICESPINVOLUME, 0},
        {CEPSTRAL, NRXVOICESPINPAUSE, 7},
        {MACOSXSPMANAGER, NRXVOICESPINPAUSE, 0},
        {MACOSXSPMANAGER, NRXVOICESPINPAUSE, 12},
    };
    for (const StoredValueCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << c.engine << ", kind " << c.type);
        Voice().Setm_VoiceEngineType(c.engine);
        Voice().Setm_pitch(c.stored);
        Voice().Setm_speed(c.stored);
        Voice().Setm_volume(c.stored);
        Voice().Setm_pause(c.stored);
        NarrixVoiceSpin* spin = NewSpin(c.type);
        EXPECT_EQ(spin->GetValue(), c.stored);
        EXPECT_EQ(spin->GetMin(), c.stored);
        EXPECT_EQ(spin->GetMax(), c.stored);
        spin->Destroy();
    }
}

} // namespace
