// The voice settings dialog: its page, Defaults (the chosen voice's own values), OK
// (written into the speech controller and shown on the tool bar), Cancel (nothing
// written), the chooser locked while speech runs, OK with no voice chosen, and the
// dialog as the main window's Settings command shows it.
#include "tests/gui/VoiceTestSupport.h"

#include <functional>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSettingsDlg.h"
#include "voice/NarrixVoiceSpin.h"

// Answers the dialog shown by the Settings command with whatever `act` does to it.
template <> class wxExpectModal<NarrixVoiceSettingsDlg> : public wxExpectModalBase<NarrixVoiceSettingsDlg> {
public:
    // Takes the action by value and moves it in, so any callable that gets the dialog and returns
    // an int will do. Whatever a lambda captures by reference must live until the wxTEST_DIALOG
    // statement ends.
    explicit wxExpectModal(std::function<int(NarrixVoiceSettingsDlg*)> act) : m_act(std::move(act)) { }

protected:
    // The number returned here is what the caller's ShowModal returns, so an action should finish
    // with the code its click left in the dialog.
    int OnInvoked(NarrixVoiceSettingsDlg* dlg) const override { return m_act(dlg); }

private:
    std::function<int(NarrixVoiceSettingsDlg*)> m_act;
};

namespace {

// Clicks one of the dialog's buttons: the event goes through the dialog's table.
void Click(wxDialog* dlg, int id)
{
    // A missing button ends only this helper, not the test that called it: the failure is recorded
    // and the test goes on without the click.
    wxWindow* button = dlg->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    // ProcessEvent runs the handlers before it returns, so a test can check the outcome on the
    // next line without pumping events.
    button->GetEventHandler()->ProcessEvent(click);
}

// Chooses entry `i` as the user would: selection, then the selection event.
void Choose(NarrixVoiceCombo* combo, int i)
{
    // SetSelection sends no event of its own. Without the event built below, the dialog would show
    // the new entry but never hear of the change.
    combo->SetSelection(i);
    wxCommandEvent select(wxEVT_COMBOBOX, combo->GetId());
    select.SetEventObject(combo);
    select.SetInt(i);
    combo->GetEventHandler()->ProcessEvent(select);
}

// Fixture for tests that drive one dialog at a time through m_dlg. The base fixture saves the
// controller's voice record and puts it back, so a test may write any value into it.
class VoiceSettingsDlgTest : public VoiceControlTest {
protected:
    void TearDown() override
    {
        // A test that destroys its dialog itself must set m_dlg to null, or it would be destroyed
        // a second time here.
        if (m_dlg)
            m_dlg->Destroy();
        VoiceControlTest::TearDown();
    }

    // Set up the controller's record before calling this, because the controls take their state
    // from it while they are built. The old pointer is simply overwritten, so a test that builds
    // dialogs in a loop has to destroy each one first.
    NarrixVoiceSettingsDlg* NewDialog()
    {
        m_dlg = new NarrixVoiceSettingsDlg(TheFrame(), ID_VOICE_SETTINGS_DIALOG, "Narrix Voice Settings",
                                           wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        return m_dlg;
    }

    // Gives the chooser's own record, not a copy: what a test writes into it is what Defaults
    // loads afterwards. Null when nothing is selected.
    VOICECOMBOCLIENTDATA* Selected()
    {
        const int sel = m_dlg->Getm_combo()->GetSelection();
        return sel == wxNOT_FOUND ? nullptr : Record(m_dlg->Getm_combo(), sel);
    }

    // The values of a voice whose service reports pitch base 46.0, rate 180.5, volume 1.0.
    static void MakeWorkedVoice(VOICECOMBOCLIENTDATA* rec)
    {
        // The numbers are 16.16 fixed point: 46 * 65536 = 3014656, 180.5 * 65536 = 11829248, and
        // 1.0 is 65536. The half in the rate is there to show what happens to a fraction.
        rec->m_pMacOSXSpManDefVoicePitch = 3014656;
        rec->m_pMacOSXSpManDefVoiceSpeed = 11829248;
        rec->m_pMacOSXSpManDefVoiceVolume = 65536;
    }

    NarrixVoiceSettingsDlg* m_dlg = nullptr;
};

TEST_F(VoiceSettingsDlgTest, PageStartsFromTheController)
{
    // The two switches get opposite values, so a page that mixed them up would fail the checks
    // below.
    Voice().Setm_highlightWords(false);
    Voice().Setm_isXML(true);
    NewDialog();

    EXPECT_STREQ(m_dlg->GetClassInfo()->GetClassName(), L"NarrixVoiceSettingsDlg");
    EXPECT_STREQ(m_dlg->GetClassInfo()->GetBaseClassName1(), L"wxDialog");
    EXPECT_EQ(m_dlg->GetName(), "dialog");
    EXPECT_EQ(m_dlg->GetTitle(), "Narrix Voice Settings");
    ASSERT_EQ(m_dlg->GetBookCtrl()->GetPageCount(), 1u);
    EXPECT_EQ(m_dlg->GetBookCtrl()->GetPageText(0), "Document Voice Settings");
    EXPECT_EQ(m_dlg->GetBookCtrl()->GetPage(0)->GetId(), ID_VOICE_SETTINGS_PAGE);

    EXPECT_FALSE(m_dlg->Getm_check1()->GetValue());
    EXPECT_TRUE(m_dlg->Getm_check2()->GetValue());
    EXPECT_EQ(m_dlg->Getm_check1()->GetLabel(), "Highlight words while speaking.");
    EXPECT_EQ(m_dlg->Getm_check2()->GetLabel(), "Support XML to control the voice.");
    EXPECT_EQ(m_dlg->Getm_combo()->GetId(), ID_SETTINGS_VOICE_COMBO);
    EXPECT_TRUE(m_dlg->Getm_combo()->IsEnabled());
    EXPECT_NE(m_dlg->Getm_combo()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_dlg->Getm_spin1()->Getm_sptype(), NRXVOICESPINPITCH);
    EXPECT_EQ(m_dlg->Getm_spin2()->Getm_sptype(), NRXVOICESPINSPEED);
    EXPECT_EQ(m_dlg->Getm_spin3()->Getm_sptype(), NRXVOICESPINVOLUME);
    EXPECT_EQ(m_dlg->Getm_spin4(), nullptr);

    const struct {
        int id;
        const char* label;
    } buttons[] = {
        {ID_SET_VOICE_SETTINGS, "OK"}, {ID_DEFAULT_VOICE_SETTINGS, "Defaults"}, {ID_CANCEL_VOICE_SETTINGS, "Cancel"}};
    for (const auto& b : buttons) {
        wxButton* button = dynamic_cast<wxButton*>(m_dlg->FindWindow(b.id));
        ASSERT_NE(button, nullptr) << b.label;
        EXPECT_EQ(button->GetLabel(), b.label);
    }
    EXPECT_EQ(m_dlg->GetDefaultItem(), m_dlg->FindWindow(ID_SET_VOICE_SETTINGS));

    // The class can be created by name and completed with Create.
    wxObject* made = wxCreateDynamicObject("NarrixVoiceSettingsDlg");
    // The cast gives null both when the name is not registered and when it yields another class,
    // so one assertion covers both.
    NarrixVoiceSettingsDlg* empty = dynamic_cast<NarrixVoiceSettingsDlg*>(made);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Getm_combo(), nullptr);
    EXPECT_TRUE(empty->Create(TheFrame(), ID_VOICE_SETTINGS_DIALOG, "x", wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_DIALOG_STYLE));
    EXPECT_NE(empty->Getm_combo(), nullptr);
    // This dialog is not held in m_dlg, so TearDown would not destroy it.
    empty->Destroy();
}

TEST_F(VoiceSettingsDlgTest, DefaultsThenOkStoreTheVoiceValues)
{
    NewDialog();
    VOICECOMBOCLIENTDATA* rec = Selected();
    ASSERT_NE(rec, nullptr);
    // Overwriting the selected record makes the expected numbers independent of the voices
    // installed on the machine.
    MakeWorkedVoice(rec);
    // The boxes and the controller's switches all start false, so a tick after Defaults, and a
    // true in the controller after OK, can only come from those clicks.
    m_dlg->Getm_check1()->SetValue(false);
    m_dlg->Getm_check2()->SetValue(false);
    Voice().Setm_highlightWords(false);
    Voice().Setm_isXML(false);
    const Fixed pitchBefore = Voice().Getm_pitch();

    Click(m_dlg, ID_DEFAULT_VOICE_SETTINGS);
    EXPECT_EQ(m_dlg->Getm_spin1()->GetValue(), 46);
    // The spinner holds whole numbers, so 180.5 shows as 180. OK then stores 180 * 65536 =
    // 11796480, not the voice's own 11829248.
    EXPECT_EQ(m_dlg->Getm_spin2()->GetValue(), 180);
    EXPECT_EQ(m_dlg->Getm_spin3()->GetValue(), 100);
    EXPECT_TRUE(m_dlg->Getm_check1()->GetValue());
    EXPECT_TRUE(m_dlg->Getm_check2()->GetValue());
    EXPECT_EQ(Voice().Getm_pitch(), pitchBefore) << "Defaults writes nothing";
    EXPECT_FALSE(Voice().Getm_highlightWords());

    // Set after the dialog is built, to show that OK leaves the pause as it finds it.
    Voice().Setm_pause(5);
    Click(m_dlg, ID_SET_VOICE_SETTINGS);
    EXPECT_EQ(Voice().Getm_pitch(), 3014656);
    EXPECT_EQ(Voice().Getm_speed(), 11796480);
    EXPECT_EQ(Voice().Getm_volume(), 65536);
    EXPECT_EQ(Voice().Getm_pMacOSXSpManVoice(), rec->m_pMacOSXSpManVoice);
    EXPECT_EQ(Voice().Getm_VoiceEngineType(), MACOSXSPMANAGER);
    EXPECT_TRUE(Voice().Getm_highlightWords());
    EXPECT_TRUE(Voice().Getm_isXML());
    EXPECT_EQ(Voice().Getm_pause(), 5);
    EXPECT_EQ(m_dlg->GetReturnCode(), wxID_OK);
    // The tool bar shows the new values.
    EXPECT_EQ(TheFrame()->Getm_speedspin()->GetValue(), 180);
    EXPECT_EQ(TheFrame()->Getm_volumespin()->GetValue(), 100);
}

// Choosing another voice loads that voice's values; OK makes it the tool bar's voice.
TEST_F(VoiceSettingsDlgTest, ChangingTheVoiceLoadsItsValues)
{
    NewDialog();
    NarrixVoiceCombo* combo = m_dlg->Getm_combo();
    ASSERT_GE(combo->GetCount(), 2u);
    // Picks an entry that is not selected: 1 when entry 0 is selected, otherwise 0. This is why
    // two voices are needed.
    const int other = combo->GetSelection() == 0 ? 1 : 0;
    // The record has to be changed before the choice, since choosing is what loads it into the
    // spinners.
    VOICECOMBOCLIENTDATA* rec = Record(combo, other);
    rec->m_pMacOSXSpManDefVoicePitch = 60 << 16;
    rec->m_pMacOSXSpManDefVoiceSpeed = 200 << 16;
    rec->m_pMacOSXSpManDefVoiceVolume = 45875; // 0.7 as stored: shows as 69 here
    m_dlg->Getm_check1()->SetValue(false);

    Choose(combo, other);
    EXPECT_EQ(m_dlg->Getm_spin1()->GetValue(), 60);
    EXPECT_EQ(m_dlg->Getm_spin2()->GetValue(), 200);
    // 45875 * 100 / 65536 is 69.9997, and the fraction is cut off.
    EXPECT_EQ(m_dlg->Getm_spin3()->GetValue(), 69);
    EXPECT_TRUE(m_dlg->Getm_check1()->GetValue());

    Click(m_dlg, ID_SET_VOICE_SETTINGS);
    EXPECT_EQ(Voice().Getm_pMacOSXSpManVoice(), rec->m_pMacOSXSpManVoice);
    EXPECT_EQ(Voice().Getm_pitch(), 60 << 16);
    EXPECT_EQ(Voice().Getm_speed(), 200 << 16);
    // 69 * 65536 / 100 is 45219.84, cut to 45219. Loading this voice and pressing OK therefore
    // stores slightly less than the voice's own 45875.
    EXPECT_EQ(Voice().Getm_volume(), 45219); // 69 %
    NarrixVoiceCombo* toolbar = TheFrame()->Getm_voicecombo();
    ASSERT_NE(toolbar->GetSelection(), wxNOT_FOUND);
    // The tool bar has a chooser with records of its own, so the voices are compared by creator
    // and id.
    EXPECT_TRUE(SameVoice(Record(toolbar, toolbar->GetSelection())->m_pMacOSXSpManVoice, rec->m_pMacOSXSpManVoice));
    EXPECT_EQ(toolbar->GetString(toolbar->GetSelection()), combo->GetString(other));
    EXPECT_EQ(TheFrame()->Getm_speedspin()->GetValue(), 200);
    EXPECT_EQ(TheFrame()->Getm_volumespin()->GetValue(), 69);
}

// Everything the voice record holds that a dialog could write.
struct Written {
    VoiceEngineType engine;
    // Not owned, and compared as a pointer: two equal voices at different addresses count as
    // different.
    const VoiceSpec* voice;
    Fixed pitch, speed, volume;
    bool highlight, xml;

    static Written From(NarrixVoice& v)
    {
        // The values are matched to the fields by position. Pitch, speed and volume share one
        // type, so a swapped pair would still compile.
        return {v.Getm_VoiceEngineType(), v.Getm_pMacOSXSpManVoice(), v.Getm_pitch(), v.Getm_speed(),
                v.Getm_volume(),          v.Getm_highlightWords(),    v.Getm_isXML()};
    }
    bool operator==(const Written& o) const
    {
        return engine == o.engine && voice == o.voice && pitch == o.pitch && speed == o.speed && volume == o.volume &&
            highlight == o.highlight && xml == o.xml;
    }
};

TEST_F(VoiceSettingsDlgTest, CancelWritesNothing)
{
    NewDialog();
    NarrixVoiceCombo* combo = m_dlg->Getm_combo();
    ASSERT_GE(combo->GetCount(), 2u);
    const Written before = Written::From(Voice());

    Choose(combo, combo->GetSelection() == 0 ? 1 : 0);
    MakeWorkedVoice(Selected());
    Click(m_dlg, ID_DEFAULT_VOICE_SETTINGS);
    // These changes come after Defaults, which ticks both boxes and would undo them. Each box now
    // differs from the stored switch, so a write by Cancel would show.
    m_dlg->Getm_check1()->SetValue(!before.highlight);
    m_dlg->Getm_check2()->SetValue(!before.xml);
    m_dlg->Getm_spin3()->SetValue(42);
    Click(m_dlg, ID_CANCEL_VOICE_SETTINGS);

    EXPECT_TRUE(Written::From(Voice()) == before);
    EXPECT_EQ(m_dlg->GetReturnCode(), wxID_CANCEL);
}

// While speech runs or is paused the voice cannot be changed, but OK still writes
// the switches and pitch, speed and volume, with the voice unchanged.
TEST_F(VoiceSettingsDlgTest, ChooserLockedWhileSpeaking)
{
    for (VoiceStatus status : {SPEAKING, PAUSED}) {
        SCOPED_TRACE(static_cast<int>(status));
        // A copy of the voice, not the pointer, so the later check compares with what the voice
        // was before the dialog opened.
        const VoiceSpec current = *Voice().Getm_pMacOSXSpManVoice();
        // The status must be set before the dialog is built, as the chooser is expected to be
        // locked from the start.
        Voice().Setm_VoiceStatus(status);
        NewDialog();
        EXPECT_FALSE(m_dlg->Getm_combo()->IsEnabled());

        m_dlg->Getm_check1()->SetValue(false);
        m_dlg->Getm_check2()->SetValue(true);
        m_dlg->Getm_spin1()->SetValue(46);
        m_dlg->Getm_spin2()->SetValue(180);
        m_dlg->Getm_spin3()->SetValue(70);
        Click(m_dlg, ID_SET_VOICE_SETTINGS);

        EXPECT_FALSE(Voice().Getm_highlightWords());
        EXPECT_TRUE(Voice().Getm_isXML());
        EXPECT_EQ(Voice().Getm_pitch(), 3014656);
        EXPECT_EQ(Voice().Getm_speed(), 11796480);
        // 70 * 65536 / 100 is 45875.2, stored as 45875.
        EXPECT_EQ(Voice().Getm_volume(), 45875);
        EXPECT_TRUE(SameVoice(Voice().Getm_pMacOSXSpManVoice(), &current));
        EXPECT_EQ(Voice().Getm_VoiceStatus(), status) << "the dialog does not touch the status";

        m_dlg->Destroy();
        m_dlg = nullptr;
        Voice().Setm_VoiceStatus(IDLE);
    }
}

// OK with no voice chosen: the record keeps its voice and engine; the switches are
// written, and pitch, speed and volume only for the speech service.
TEST_F(VoiceSettingsDlgTest, OkWithoutAChosenVoice)
{
    const struct {
        VoiceEngineType engine;
        bool writesValues;
    } cases[] = {{CEPSTRAL, false}, {NEOSPEECHVOICETEXT, false}, {MACOSXSPMANAGER, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.engine));
        Voice().Setm_VoiceEngineType(c.engine);
        // Marker values that 46, 180 and 70 could never produce, so a written field and an
        // untouched one cannot be confused.
        Voice().Setm_pitch(1 << 16);
        Voice().Setm_speed(2 << 16);
        Voice().Setm_volume(3);
        VoiceSpec* voiceBefore = Voice().Getm_pMacOSXSpManVoice();
        NewDialog();
        // Another engine leaves the chooser without a selection; clear it otherwise.
        m_dlg->Getm_combo()->SetSelection(wxNOT_FOUND);
        ASSERT_EQ(m_dlg->Getm_combo()->GetSelection(), wxNOT_FOUND);

        m_dlg->Getm_check1()->SetValue(false);
        m_dlg->Getm_check2()->SetValue(false);
        Click(m_dlg, ID_DEFAULT_VOICE_SETTINGS); // ticks both, nothing else to load
        EXPECT_TRUE(m_dlg->Getm_check1()->GetValue());
        // Cleared again after Defaults, so the switches end up different and each is seen to be
        // written from its own box.
        m_dlg->Getm_check2()->SetValue(false);
        // Under another engine a spinner's range is just the stored number, here 65536 to 65536
        // for the pitch, and 46 would not fit. The wider ranges let the same input be used for
        // every engine.
        m_dlg->Getm_spin1()->SetRange(1, 1000);
        m_dlg->Getm_spin1()->SetValue(46);
        m_dlg->Getm_spin2()->SetRange(1, 1000);
        m_dlg->Getm_spin2()->SetValue(180);
        m_dlg->Getm_spin3()->SetRange(0, 100);
        m_dlg->Getm_spin3()->SetValue(70);
        Click(m_dlg, ID_SET_VOICE_SETTINGS);

        EXPECT_EQ(Voice().Getm_VoiceEngineType(), c.engine);
        EXPECT_EQ(Voice().Getm_pMacOSXSpManVoice(), voiceBefore);
        EXPECT_TRUE(Voice().Getm_highlightWords());
        EXPECT_FALSE(Voice().Getm_isXML());
        // The shift binds tighter than the conditional, so the untouched pitch is 65536.
        EXPECT_EQ(Voice().Getm_pitch(), c.writesValues ? 3014656 : 1 << 16);
        EXPECT_EQ(Voice().Getm_speed(), c.writesValues ? 11796480 : 2 << 16);
        EXPECT_EQ(Voice().Getm_volume(), c.writesValues ? 45875 : 3);
        EXPECT_EQ(m_dlg->GetReturnCode(), wxID_OK);

        m_dlg->Destroy();
        m_dlg = nullptr;
    }
}

// The Settings command of the main window: the dialog shows the controller's values
// (a volume of 70 set on the tool bar shows as 70, not 69) and OK without changes
// stores the same values again.
TEST_F(VoiceSettingsDlgTest, SettingsCommandShowsTheCurrentValues)
{
    NarrixFrame* frame = TheFrame();
    frame->Getm_volumespin()->SetValue(70);
    // SetValue sends no event, so the frame learns of the new volume only through this one.
    wxSpinEvent changed(wxEVT_SPINCTRL, ID_VOLUME_SPIN);
    changed.SetEventObject(frame->Getm_volumespin());
    changed.SetPosition(70);
    frame->Getm_volumespin()->GetEventHandler()->ProcessEvent(changed);
    ASSERT_EQ(Voice().Getm_volume(), 45875);
    const Written before = Written::From(Voice());

    // No volume can be -1, so this value remains only if the dialog was never shown.
    int shownVolume = -1;
    wxCommandEvent settings(wxEVT_MENU, wxID_PREFERENCES);
    settings.SetEventObject(frame);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(settings),
                  wxExpectModal<NarrixVoiceSettingsDlg>([&](NarrixVoiceSettingsDlg* dlg) {
                      shownVolume = dlg->Getm_spin3()->GetValue();
                      Click(dlg, ID_SET_VOICE_SETTINGS);
                      return dlg->GetReturnCode();
                  }));
    // Cutting off the fraction, as when a voice's defaults are loaded, would turn 45875 into 69,
    // and OK would then store 45219.
    EXPECT_EQ(shownVolume, 70);
    EXPECT_EQ(Voice().Getm_volume(), 45875);
    Written after = Written::From(Voice());
    EXPECT_TRUE(SameVoice(after.voice, before.voice));
    // OK may leave the controller pointing at an equal voice elsewhere. Once the voices are known
    // to match, the pointer is evened out so that the comparison covers the remaining fields.
    after.voice = before.voice;
    EXPECT_TRUE(after == before);
    EXPECT_EQ(frame->Getm_volumespin()->GetValue(), 70);
}

} // namespace
