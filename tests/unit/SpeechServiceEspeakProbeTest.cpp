// espeak-ng's spaces and stand-ins (SpeechEspeakText) were probed on one version of the
// engine, SpeechEspeakText::kProbedVersion. The probes are the inputs of the speech
// fuzzer's corpus that found its faults (espeak_* and crash_espeak_* in
// tests/fuzz/speech_corpus/); here they are replayed, segment by segment as a channel
// hands them over, against the installed engine in a worker process of their own:
//  - prepared as the engine needs, none may fail the worker, whatever the version;
//  - exactly as given, a probe may end the worker (that is what the rules step around;
//    espeak-ng's reads of freed memory do not always crash without the sanitizers), and
//    the test prints which ones did. On another version than the probed one it says so,
//    so that the rules can be probed again: a probe that no longer fails may make its
//    rule needless. Under the sanitizers this half is left out: their worker reports
//    every such fault of the engine as one of ours.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechEspeakText.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechVoiceCatalog.h"
#include "speech/service/SpeechWorker.h"
#include "tests/fuzz/SpeakTextContract.h"
#include "tests/support/Sanitizers.h"

namespace {

std::vector<std::string> Probes()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(NARRIX_SPEECH_CORPUS)) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind("espeak_", 0) == 0 || name.rfind("crash_espeak_", 0) == 0)
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Discard : public SpeechEngineSink {
public:
    bool OnSynthesized(const int16_t*, size_t, const SpeechEngineEvent*, size_t) override { return true; }
};

// Speaks the input's text segment by segment on `worker` with `flags`; false once the
// worker has failed.
bool Replay(SpeechWorker& worker, const SpeakTextContract::Input& input, const std::string& voice, uint32_t flags)
{
    SpeechEngineSettings settings;
    settings.identifier = voice;
    settings.rate = SpeechChannelImpl::RoundFixed(input.rate);
    settings.pitch = SpeechChannelImpl::RoundFixed(input.pitch);
    SpeechTextSegmenter segmenter(input.text.data(), input.text.size(), SpeechTextSegmenter::kMaxBytes, input.markup);
    SpeechTextSegment segment;
    std::vector<uint32_t> offsets;
    Discard discard;
    while (segmenter.Next(segment)) {
        const std::string text = SpeechTextSegmenter::EngineText(input.text.data(), segment, offsets);
        const uint32_t segmentFlags = flags | (segment.endsSentence ? uint32_t(SpeechWorkerLink::kEndPause) : 0u) |
            (segment.markup ? uint32_t(SpeechWorkerLink::kMarkup) : 0u);
        if (worker.Synthesize(SpeechVoiceCatalog::kCreator, settings, text, segmentFlags, discard) ==
            SpeechWorker::kWorkerFailed)
            return false;
    }
    return true;
}

} // namespace

TEST(SpeechServiceEspeakProbe, TheProbesReplayAgainstTheInstalledEngine)
{
    const std::vector<std::string> probes = Probes();
    ASSERT_FALSE(probes.empty()) << "no espeak-ng probes in " << NARRIX_SPEECH_CORPUS;
    testing::internal::CaptureStderr(); // where the workers that end tell of it
    std::shared_ptr<SpeechWorker> worker = SpeechWorker::Start();
    ASSERT_TRUE(worker && worker->WaitReady());
    std::string version;
    for (const SpeechWorker::Engine& e : worker->Engines())
        if (e.creator == SpeechVoiceCatalog::kCreator)
            version = e.version;
    ASSERT_FALSE(version.empty()) << "espeak-ng did not start";
    const bool probedVersion = version == std::string("espeak-ng ") + SpeechEspeakText::kProbedVersion;

    std::vector<std::string> failAsGiven, passAsGiven;
    for (const std::string& probe : probes) {
        std::ifstream in(std::string(NARRIX_SPEECH_CORPUS) + "/" + probe, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SpeakTextContract::Input input;
        ASSERT_TRUE(SpeakTextContract::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), input));
        VoiceDescription d;
        ASSERT_EQ(noErr, GetVoiceDescription(&input.voice, &d, sizeof d));
        if (d.voice.creator != SpeechVoiceCatalog::kCreator)
            continue;
        const std::string voice(reinterpret_cast<const char*>(d.comment + 1), d.comment[0]);

        EXPECT_TRUE(Replay(*worker, input, voice, 0)) << probe << ": espeak-ng " << version << " failed on it";
        if (worker->Failed())
            worker = SpeechWorker::Start();
        ASSERT_TRUE(worker && worker->WaitReady());
        if (kSanitized)
            continue;
        (Replay(*worker, input, voice, SpeechWorkerLink::kAsGiven) ? passAsGiven : failAsGiven).push_back(probe);
        if (worker->Failed())
            worker = SpeechWorker::Start();
        ASSERT_TRUE(worker && worker->WaitReady());
    }
    testing::internal::GetCapturedStderr();

    std::string report = version + " (the rules were probed on " + SpeechEspeakText::kProbedVersion + "): " +
        (kSanitized ? std::string("the probes not replayed without the rules under the sanitizers")
                    : std::to_string(failAsGiven.size()) + " of " +
                 std::to_string(failAsGiven.size() + passAsGiven.size()) + " probes end the engine without the rules");
    for (const std::string& p : failAsGiven)
        report += "\n  fails as given: " + p;
    if (!probedVersion) {
        report += "\n  another version than the one probed: the rules of the probes that no longer fail may be "
                  "needless now; probe it again (tests/fuzz/open_findings/README.md)";
        for (const std::string& p : passAsGiven)
            report += "\n  no fault as given: " + p;
    }
    std::printf("%s\n", report.c_str());
    RecordProperty("espeak_probes", report);
}
