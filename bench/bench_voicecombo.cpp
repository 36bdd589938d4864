// Benchmark: how long building a voice chooser takes while another one exists (the
// voice settings dialog's chooser beside the tool bar's), against a plain combo box
// filled with the same names. Also shown apart: the speech service's share (one
// channel per voice for its pitch, rate and volume) and what appending the names one
// at a time instead of in one call would cost. The variants take turns in every round,
// so that a busy machine slows them alike. Needs a display (tests/with-services.sh).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include "speech/service/SpeechSynthesis.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

const int kRounds = 31;

struct Variant {
    const char* label;
    std::function<void()> run;
    std::vector<double> ms;

    double Median()
    {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
};

// The service calls the chooser makes, without any window.
void EnumerateVoices()
{
    short count = 0;
    CountVoices(&count);
    for (short i = 1; i <= count; ++i) {
        VoiceSpec voiceSpec = {};
        GetIndVoice(i, &voiceSpec);
        VoiceDescription desc = {};
        GetVoiceDescription(&voiceSpec, &desc, sizeof desc);
        SpeechChannel chan = nullptr;
        if (NewSpeechChannel(&voiceSpec, &chan) == noErr) {
            Fixed value = 0;
            GetSpeechInfo(chan, soPitchBase, &value);
            GetSpeechInfo(chan, soRate, &value);
            GetSpeechInfo(chan, soVolume, &value);
            DisposeSpeechChannel(chan);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_voicecombo: no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench");
        frame->Show();

        // The tool bar's chooser, built first as at program start.
        wxStopWatch first;
        NarrixVoiceCombo* toolbar =
            new NarrixVoiceCombo(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
        const double firstMs = first.TimeInMicro().ToDouble() / 1000.0;
        const wxArrayString names = toolbar->GetStrings();
        std::vector<void*> data(names.size(), nullptr);

        auto plain = [&](bool oneByOne) {
            wxComboBox* combo =
                new wxComboBox(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
            if (oneByOne) {
                for (const wxString& name : names)
                    combo->Append(name, static_cast<void*>(nullptr));
            } else {
                combo->Append(names, data.data());
            }
            combo->SetSelection(0);
        };
        std::vector<Variant> variants = {
            {"plain wxComboBox, names appended in one call", [&] { plain(false); }, {}},
            {"plain wxComboBox, names appended one by one", [&] { plain(true); }, {}},
            {"service only: description + channel per voice", EnumerateVoices, {}},
            {"NarrixVoiceCombo while another exists",
             [&] {
                 new NarrixVoiceCombo(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
             },
             {}},
        };

        for (int round = 0; round < kRounds; ++round) {
            for (Variant& v : variants) {
                wxStopWatch sw;
                v.run();
                v.ms.push_back(sw.TimeInMicro().ToDouble() / 1000.0);
            }
            // Destroy the choosers of this round outside the timing.
            for (wxWindow* child : frame->GetChildren())
                if (child != toolbar)
                    child->Destroy();
            wxTheApp->Yield(true);
        }

        const double baseline = variants[0].Median();
        std::printf("voices: %u, median of %d rounds\n", static_cast<unsigned>(names.size()), kRounds);
        std::printf("%-52s %8.2f ms\n", "first chooser (program start, service warming up)", firstMs);
        for (Variant& v : variants)
            std::printf("%-52s %8.2f ms  ratio %.2f\n", v.label, v.Median(), v.Median() / baseline);

        toolbar->Destroy();
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
