// SpeakTextContract: speaks one arbitrary input through the speech service and checks
// what every caller of SpeakText relies on. Shared by the libFuzzer target
// fuzz_speak_text and by the service test that replays the seed corpus, so that the
// sanitizer runs of the test suite cover the same path.
//
// An input is three header bytes and the text:
//   byte 0  the voice: low bits 7 pick a flite voice (espeak-ng when flite is not
//           installed), others an espeak-ng voice; the upper five bits choose among a few
//           voices of that engine
//   byte 1  the rate, from 80 to 590 words per minute, and (its low bits) the pitch
//   byte 2  bit 0: the channel reads speech markup (soInputMode = modeMarkup);
//           bits 1-2: 0 speak to the end, 1 StopSpeech right after SpeakText, 2 StopSpeech
//           after the first word, 3 SpeakText again on the busy channel, then to the end
// Shorter inputs speak the empty text with the defaults.
//
// The contract: SpeakText returns noErr; each word lies inside the text, has a length,
// begins and ends outside white space, never overlaps or goes back before the word
// reported before it and, with markup, holds no byte of a tag; a text spoken to the end
// gets exactly one done call; after StopSpeech or a second SpeakText returns no routine
// of the old text runs; after DisposeSpeechChannel returns no routine of that channel
// ever runs (a late call is caught by a later input); the engine's worker process does
// not end (a crash of an engine costs the text, not the process that speaks it: it is
// still a fault). Speech goes to an output that takes all audio at once, so each input
// takes only as long as synthesis.
#ifndef NARRIX_TESTS_FUZZ_SPEAKTEXTCONTRACT_H
#define NARRIX_TESTS_FUZZ_SPEAKTEXTCONTRACT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "speech/service/SpeechSynthesis.h"

class SpeakTextContract {
public:
    // What an input asks for.
    struct Input {
        VoiceSpec voice;
        Fixed rate, pitch;
        bool markup;
        int ending; // 0 to the end, 1 stop at once, 2 stop after the first word, 3 speak again
        std::string text;
    };
    // The input's header read (the voices are those installed); false when no voice is.
    static bool Decode(const uint8_t* data, size_t size, Input& input);

    // Installs the instant output for every channel's next text. Once, before Run.
    static void Prepare();
    // Restores the service's default output.
    static void Release();
    // Speaks one input. Empty when the contract held, else what went wrong (including
    // a late routine of an earlier input's channel, seen since the last Run).
    static std::string Run(const uint8_t* data, size_t size);
    // What went wrong since the last Run, without speaking: routines that came late.
    static std::string LateViolations();
};

#endif
