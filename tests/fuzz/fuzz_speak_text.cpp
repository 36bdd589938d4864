// libFuzzer target for the speech path: SpeakText on a channel of the speech service.
//
// The first three input bytes choose the engine and voice, rate and pitch, the input
// mode (plain text or speech markup) and how the text ends (spoken to the end, stopped,
// or replaced by a second SpeakText); the rest is the text, any bytes at all. Every input
// goes through SpeakTextContract, which checks the word and done routines against what
// callers rely on; a violation aborts, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/SpeakTextContract.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SpeakTextContract::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string violations = SpeakTextContract::Run(data, size);
    if (!violations.empty()) {
        std::fprintf(stderr, "fuzz_speak_text: contract violated:\n%s", violations.c_str());
        std::abort();
    }
    return 0;
}
