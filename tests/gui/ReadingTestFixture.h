// The fixture of the reading-comfort tests in the real window (ReadingTest.cpp,
// ReadingShortcutsTest.cpp): a window with a long text, the words it shows as spoken, and
// the samples its output is given.
#ifndef NARRIX_TESTS_READINGTESTFIXTURE_H
#define NARRIX_TESTS_READINGTESTFIXTURE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "app/NarrixClipboardPane.h"
#include "app/NarrixRecentFiles.h"
#include "document/NarrixSettings.h"
#include "app/NarrixSingleInstance.h"
#include "editor/NarrixRichEdit.h"
#include "editor/NarrixWordFollower.h"
#include "tests/support/MonitorRecording.h"
#include "tests/support/RecordingOutput.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSpin.h"

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace reading_test {

inline NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

// The first `count` samples a rendering of `utf8` starts with, with the voice record's
// voice and values, as a channel would play them.
inline std::vector<int16_t> Rendered(const std::string& utf8, size_t count)
{
    struct Collect : SpeechRenderSink {
        size_t limit = 0;
        std::vector<int16_t> samples;
        bool Begin(int) override { return true; }
        bool Write(const int16_t* s, size_t n) override
        {
            samples.insert(samples.end(), s, s + n);
            return samples.size() < limit;
        }
    } sink;
    sink.limit = count;
    SpeechRenderSettings settings;
    if (const VoiceSpec* voice = Voice().Getm_pMacOSXSpManVoice()) {
        settings.hasVoice = true;
        settings.voice = *voice;
    }
    settings.pitch = Voice().Getm_pitch();
    settings.rate = Voice().Getm_speed();
    settings.volume = Voice().Getm_volume();
    settings.markup = Voice().Getm_isXML();
    SpeechRenderText(settings, utf8.data(), utf8.size(), sink);
    sink.samples.resize(std::min(count, sink.samples.size()));
    return sink.samples;
}

// The spoken words the window shows, each looked at as it is shown: the selection then.
// (A test that only polls may miss a word: a busy window can show two between two looks.)
class ShownWords : public wxEvtHandler {
public:
    explicit ShownWords(std::vector<wxTextCtrl*> texts) : m_texts(std::move(texts))
    {
        for (wxTextCtrl* text : m_texts)
            text->Bind(EVT_NARRIX_SPOKEN_WORD, &ShownWords::OnShown, this);
    }
    ~ShownWords() override
    {
        for (wxTextCtrl* text : m_texts)
            text->Unbind(EVT_NARRIX_SPOKEN_WORD, &ShownWords::OnShown, this);
    }
    bool Seen(wxTextCtrl* text, long pos) const
    {
        return std::find(m_seen.begin(), m_seen.end(), std::make_pair(text, pos)) != m_seen.end();
    }
    void Forget() { m_seen.clear(); }

private:
    void OnShown(wxCommandEvent& event)
    {
        event.Skip();
        wxTextCtrl* text = static_cast<wxTextCtrl*>(event.GetEventObject());
        long from = 0, to = 0;
        text->GetSelection(&from, &to);
        if (from == event.GetInt() && to > from)
            m_seen.emplace_back(text, from);
    }

    std::vector<wxTextCtrl*> m_texts;
    std::vector<std::pair<wxTextCtrl*, long>> m_seen;
};

class ReadingTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        editor = frame->Getm_pRichEdit();
        words.reset(new ShownWords({editor, frame->Getm_clipboardpane()->GetText()}));
        editor->SetValue("");
        frame->Setm_filename("");
        // The default voice at its own values: a document opened by an earlier test may
        // have left a volume of 0.
        saved = Voice();
        Voice().Init();
        frame->SyncNarrixVoiceSettingsToolbarControls();
        frame->Raise();
        Focus(editor);
    }
    void TearDown() override
    {
        frame->ProcessCommand(ID_STOP_SPEAK);
        SpeechSetAudioOutputFactory(SpeechAudioOutputFactory());
        if (frame->Getm_clipboardpane()->IsShown()) {
            wxCommandEvent close(wxEVT_BUTTON, NarrixClipboardPane::ID_CLOSE_CLIPBOARD_PANE);
            frame->GetEventHandler()->ProcessEvent(close);
        }
        editor->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        Voice() = saved;
        frame->SyncNarrixVoiceSettingsToolbarControls();
        words.reset();
        Pump(20); // lets the toolkit settle before the next test; nothing to wait for
    }
    static void Focus(wxWindow* w)
    {
        w->SetFocus();
        PumpUntil([w] { return wxWindow::FindFocus() == w; }, 5000);
    }
    // Waits until a spoken word that starts at `pos` has been selected in `text` since the
    // last Forget().
    bool WordSelectedAt(wxTextCtrl* text, long pos, long timeoutMs = 20000)
    {
        return PumpUntil([&] { return words->Seen(text, pos); }, timeoutMs);
    }
    static bool SpeechStartsAt(long pos)
    {
        return PumpUntil([pos] { return NarrixTTS::m_gstartcursorpos.load() == pos; }, 5000);
    }
    // What the output of text `index` was given starts as the speech of `utf8`, not as
    // that of any of `others`. The engine's voice varies a little from one utterance to
    // the next, so the samples are compared by their loudness over time.
    static void ExpectPlayed(OutputRecordings& recordings, size_t index, const std::string& utf8,
                             const std::vector<std::string>& others)
    {
        const size_t count = 22050; // a second
        ASSERT_TRUE(PumpUntil([&] { return recordings.Samples(index).size() >= count; }, 20000)) << utf8;
        const std::vector<double> played = Envelope(recordings.Samples(index), count);
        const double same = Correlation(played, Envelope(Rendered(utf8, count), count));
        EXPECT_GT(same, 0.9) << "the output was not given the speech of: " << utf8;
        for (const std::string& other : others)
            EXPECT_GT(same, Correlation(played, Envelope(Rendered(other, count), count)) + 0.2)
                << "the output sounds as much like: " << other;
    }
    // The loudness of each hundredth of a second of the first `count` samples.
    static std::vector<double> Envelope(const std::vector<int16_t>& samples, size_t count)
    {
        std::vector<double> loudness;
        for (size_t block = 0; block + 220 <= std::min(count, samples.size()); block += 220) {
            double sum = 0;
            for (size_t i = block; i < block + 220; ++i)
                sum += double(samples[i]) * samples[i];
            loudness.push_back(std::sqrt(sum / 220));
        }
        return loudness;
    }
    static double Correlation(const std::vector<double>& a, const std::vector<double>& b)
    {
        const size_t n = std::min(a.size(), b.size());
        if (n < 2)
            return 0;
        double ma = 0, mb = 0;
        for (size_t i = 0; i < n; ++i)
            ma += a[i], mb += b[i];
        ma /= n, mb /= n;
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
            ab += (a[i] - ma) * (b[i] - mb);
            aa += (a[i] - ma) * (a[i] - ma);
            bb += (b[i] - mb) * (b[i] - mb);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    }
    long At(const wxString& text, const char* words) const { return long(text.find(words)); }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    NarrixVoice saved;
    std::unique_ptr<ShownWords> words;
};

} // namespace reading_test

using namespace reading_test;

#endif
