// Benchmark of opening a long document in the running application (NarrixApp started
// in this process as the program starts it; needs the display of tests/with-services.sh):
// frame->OpenDocument(path) of a document whose text has 10 million characters (40 MB
// on disk, the text being stored as UTF-32), until the editor holds the whole text
// (GetLastPosition() == 10,000,000) and, in a few rounds, until the event loop has run
// once more (GTK lays the whole text out then). Baseline, measured in the same rounds: a plain SetValue of
// the same text into the same kind of editor (a NarrixRichEdit in a frame of the same
// size), timed the same way. Also shown apart: reading and decoding the file with no
// editor (NarrixDocument into a string). The two take turns in every round; medians.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/filename.h>
#include <wx/frame.h>

#include "bench/BenchApp.h"
#include "document/NarrixDocument.h"
#include "editor/NarrixRichEdit.h"
#include "speech/NarrixVoice.h"

using namespace bench;

namespace {

const long kChars = 10000000;
// Rounds until the editor holds the text; the rounds that also wait for the layout
// (seconds each) are fewer.
const int kRounds = 9;
const int kLayoutRounds = 3;

struct Figures {
    std::vector<double> holdsMs, idleMs;
};

// Clears the editor (not timed), runs `load`, then notes when the editor holds the
// whole text and, with `layout`, when one more pass of the event loop has finished
// (GTK's text view lays the whole text out in idle time: wxYield runs it to the end).
bool TimeLoad(NarrixRichEdit* editor, const std::function<void()>& load, Figures& f, bool layout)
{
    editor->SetValue(wxEmptyString);
    Pump(100, 500);
    const Clock::time_point t0 = Clock::now();
    load();
    if (!PumpUntil([&] { return editor->GetLastPosition() == kChars; }, 120000, 100)) {
        std::fprintf(stderr, "bench_open: the editor holds %ld characters, not %ld\n", editor->GetLastPosition(),
                     kChars);
        return false;
    }
    f.holdsMs.push_back(Ms(Clock::now() - t0));
    if (layout) {
        wxTheApp->Yield(true);
        f.idleMs.push_back(Ms(Clock::now() - t0));
    }
    return true;
}

} // namespace

int main()
{
    NarrixFrame* frame = StartNarrix("bench_open");
    if (!frame) {
        std::fprintf(stderr, "bench_open: the application did not start (no display?)\n");
        return 1;
    }
    NarrixRichEdit* editor = frame->Getm_pRichEdit();

    // The baseline's editor: the same control, alone in a plain frame, of the same size
    // (the text view lays out what is visible at once).
    Pump(300, 500);
    wxFrame* plainFrame = new wxFrame(nullptr, wxID_ANY, "bench_open baseline");
    NarrixRichEdit* plain =
        new NarrixRichEdit(plainFrame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    plainFrame->SetClientSize(editor->GetSize());
    plainFrame->Show();
    Pump(300, 500);

    // The document: the default voice's values, the long text.
    const wxString text = LongText(kChars);
    char folder[] = "/tmp/bench_open.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_open: mkdtemp");
        return 1;
    }
    const wxString path = wxString(folder) + "/long.t2s";
    {
        NarrixVoice voice;
        VoiceDescription desc = {};
        GetVoiceDescription(voice.Getm_pMacOSXSpManVoice(), &desc, sizeof desc);
        const std::string name(reinterpret_cast<const char*>(desc.name + 1), desc.name[0]);
        NarrixDocument document;
        if (!document.SaveDocument(MACOSXSPMANAGER, wxEmptyString, name.c_str(), voice.Getm_pitch(), voice.Getm_speed(),
                                   voice.Getm_volume(), text, true, false, path)) {
            std::fprintf(stderr, "bench_open: could not write %s\n", static_cast<const char*>(path.utf8_str()));
            return 1;
        }
    }

    Figures open, setValue;
    std::vector<double> decodeMs;
    for (int round = 0; round < kRounds; ++round) {
        const bool layout = round < kLayoutRounds;
        auto openDocument = [&] {
            TimeLoad(
                editor, [&] { frame->OpenDocument(path); }, open, layout);
        };
        auto plainSetValue = [&] {
            TimeLoad(
                plain, [&] { plain->SetValue(text); }, setValue, layout);
        };
        if (round % 2) {
            plainSetValue();
            openDocument();
        } else {
            openDocument();
            plainSetValue();
        }
        // The file alone: read and decoded into a string, no editor.
        short engine = 0;
        wxString voicename, decoded;
        int pitch = 0, speed = 0, volume = 0;
        bool highlight = false, isxml = false;
        DocumentCodec::TextSink sink;
        sink.replace = [&](const wxString& t) { decoded = t; };
        sink.append = [&](const wxString& t) { decoded += t; };
        NarrixDocument document;
        const Clock::time_point t0 = Clock::now();
        document.GetDocumentValues(&engine, &voicename, &pitch, &speed, &volume, sink, &highlight, &isxml, path);
        decodeMs.push_back(Ms(Clock::now() - t0));
        if (static_cast<long>(decoded.length()) != kChars)
            std::fprintf(stderr, "bench_open: decoded %zu characters\n", decoded.length());
    }

    const double openHolds = Median(open.holdsMs), plainHolds = Median(setValue.holdsMs);
    const double openIdle = Median(open.idleMs), plainIdle = Median(setValue.idleMs);
    std::printf("Opening a document of 10,000,000 characters (%.0f MB file), median of %zu:\n",
                wxFileName(path).GetSize().ToDouble() / 1e6, open.holdsMs.size());
    std::printf("  until the editor holds the text: OpenDocument %7.1f ms  plain SetValue %7.1f ms  ratio %.2fx  "
                "added %+.1f ms\n",
                openHolds, plainHolds, openHolds / plainHolds, openHolds - plainHolds);
    std::printf("  until laid out (event loop ran, %zu rounds): OpenDocument %7.1f ms  plain SetValue %7.1f ms  "
                "ratio %.2fx\n",
                open.idleMs.size(), openIdle, plainIdle, openIdle / plainIdle);
    std::printf("  of which reading and decoding the file (no editor): %.1f ms\n", Median(decodeMs));

    wxRemoveFile(path);
    rmdir(folder);
    editor->SetValue(wxEmptyString);
    plain->SetValue(wxEmptyString);
    frame->Setm_filename(wxEmptyString);
    plainFrame->Destroy();
    frame->Destroy();
    Pump(100, 500);
    StopNarrix();
    return 0;
}
