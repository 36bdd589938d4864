// libFuzzer target for the speech path: SpeakText on a channel of the speech service.
//
// The first three input bytes choose the engine and voice, rate and pitch, the input
// mode (plain text or speech markup) and how the text ends (spoken to the end, stopped,
// or replaced by a second SpeakText); the rest is the text, any bytes at all. Every input
// goes through SpeakTextContract, which checks the word and done routines against what
// callers rely on; a violation aborts, so that libFuzzer keeps the input. The engines run
// in their worker process, where the fuzzer sees no coverage and whose crash the contract
// counts as a violation; the text espeak-ng is given (SpeechEspeakText) is also prepared
// here, so that the fuzzer is guided by that preparation too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "speech/service/SpeechEspeakText.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "tests/fuzz/SpeakTextContract.h"

namespace {

// Each segment of the input's text as the espeak-ng engine prepares it in the worker.
void PrepareAsTheWorkerWould(const uint8_t* data, size_t size)
{
    SpeakTextContract::Input input;
    if (!SpeakTextContract::Decode(data, size, input))
        return;
    SpeechTextSegmenter segmenter(input.text.data(), input.text.size(), SpeechTextSegmenter::kMaxBytes, input.markup);
    SpeechTextSegment segment;
    std::vector<uint32_t> offsets, fromChars;
    while (segmenter.Next(segment))
        SpeechEspeakText::Prepare(SpeechTextSegmenter::EngineText(input.text.data(), segment, offsets), input.markup,
                                  SpeechEspeakText::RulesFor("gmw/en"), fromChars);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SpeakTextContract::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAsTheWorkerWould(data, size);
    const std::string violations = SpeakTextContract::Run(data, size);
    if (!violations.empty()) {
        std::fprintf(stderr, "fuzz_speak_text: contract violated:\n%s", violations.c_str());
        std::abort();
    }
    return 0;
}
