// Benchmark: how long building a voice chooser takes while another one exists (the
// voice settings dialog's chooser beside the tool bar's), against a plain combo box
// filled with the same names. Also shown apart: the speech service's share (one
// channel per voice for its pitch, rate and volume) and what appending the names one
// at a time instead of in one call would cost. Needs a display (tests/with-services.sh).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include "speech/service/SpeechSynthesis.h"
#include "voice/NarrixVoiceCombo.h"

namespace {

const int kRounds = 15;

template <typename F>
double MedianMs(F build)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        wxStopWatch sw;
        build();
        times.push_back(sw.TimeInMicro().ToDouble() / 1000.0);
        wxTheApp->Yield(true);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The service calls the chooser makes, without any window.
void EnumerateVoices()
{
    short count = 0;
    CountVoices(&count);
    for (short i = 1; i <= count; ++i) {
        VoiceSpec spec = {};
        GetIndVoice(i, &spec);
        VoiceDescription desc = {};
        GetVoiceDescription(&spec, &desc, sizeof desc);
        SpeechChannel chan = nullptr;
        if (NewSpeechChannel(&spec, &chan) == noErr) {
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

        wxStopWatch first;
        NarrixVoiceCombo* toolbar = new NarrixVoiceCombo(frame, wxID_ANY, "", wxDefaultPosition,
                                                         wxDefaultSize, 0, nullptr, wxCB_READONLY);
        const double firstMs = first.TimeInMicro().ToDouble() / 1000.0;
        const wxArrayString names = toolbar->GetStrings();

        const double plainMs = MedianMs([&] {
            wxComboBox* combo = new wxComboBox(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                               nullptr, wxCB_READONLY);
            combo->Append(names);
            combo->SetSelection(0);
            combo->Destroy();
        });
        const double oneByOneMs = MedianMs([&] {
            wxComboBox* combo = new wxComboBox(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                               nullptr, wxCB_READONLY);
            for (const wxString& name : names)
                combo->Append(name, static_cast<void*>(nullptr));
            combo->SetSelection(0);
            combo->Destroy();
        });
        const double serviceMs = MedianMs(EnumerateVoices);
        const double chooserMs = MedianMs([&] {
            NarrixVoiceCombo* combo = new NarrixVoiceCombo(frame, wxID_ANY, "", wxDefaultPosition,
                                                           wxDefaultSize, 0, nullptr, wxCB_READONLY);
            combo->Destroy();
        });

        std::printf("voices: %u, median of %d builds each\n", static_cast<unsigned>(names.size()), kRounds);
        std::printf("%-52s %8.2f ms\n", "first chooser (program start, service warming up)", firstMs);
        std::printf("%-52s %8.2f ms  (baseline)\n", "plain wxComboBox, names appended in one call", plainMs);
        std::printf("%-52s %8.2f ms  ratio %.2f\n", "plain wxComboBox, names appended one by one", oneByOneMs,
                    oneByOneMs / plainMs);
        std::printf("%-52s %8.2f ms  ratio %.2f\n", "service only: description + channel per voice", serviceMs,
                    serviceMs / plainMs);
        std::printf("%-52s %8.2f ms  ratio %.2f\n", "NarrixVoiceCombo while another exists", chooserMs,
                    chooserMs / plainMs);

        toolbar->Destroy();
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
