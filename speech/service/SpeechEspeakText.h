// SpeechEspeakText: the text espeak-ng is given — the text a channel or a rendering
// hands to the engine, with the spaces, stand-ins and line ends that espeak-ng 1.51
// needs so as not to fail on it — and the way back from the engine's character
// positions to the characters of the text it was handed.
//
// What is put in, and why (each found by fuzzing and probing the engine):
//  - SpeechSymbolSpacing's rules: a space between characters whose meeting makes the
//    engine read the dictionary of a language it has freed, and stand-ins for the
//    characters no voice reads (see SpeechSymbolSpacing.h);
//  - long words in pieces: the engine overruns a buffer on its stack with words of about
//    160 bytes (a letter and a dot before a long run of letters), so a longer word gets
//    a space between two characters after kMaxWordBytes, inside one only where a
//    combining sequence goes on and on (kMaxWordBytesHard);
//  - dotted-letter runs in pieces: the engine gathers letters standing alone before a
//    dot ("e.g.", "U.S.A.") into one word, across spaces and sentence ends, in a buffer of
//    80 bytes; after kMaxDottedLetterBytes of them it is given a line end, which stops
//    the gathering. The word after such a run shares that buffer and overruns when twice
//    the run's bytes and the word's come to about 167: until a word of two letters or more
//    ends the run, words go in pieces of at most kDottedRunAndWordBytes less twice the
//    run's bytes.
// Other engines (flite) get the text as it is.
//
// The rules were probed on espeak-ng kProbedVersion; the service test
// SpeechServiceEspeakProbe replays the probes (the espeak_* inputs of the speech fuzzer's
// corpus) against the installed engine, with the rules and without them.
//
// With markup, tags are copied as they are and never fed to the rules; an entity counts
// as the character it stands for (one with a stand-in is replaced whole).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHESPEAKTEXT_H
#define NARRIX_SPEECH_SERVICE_SPEECHESPEAKTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SpeechEspeakText {
public:
    static constexpr const char* kProbedVersion = "1.51";
    static constexpr size_t kMaxWordBytes = 100;
    static constexpr size_t kMaxWordBytesHard = 140;
    static constexpr size_t kMaxDottedLetterBytes = 64;
    static constexpr size_t kDottedRunAndWordBytes = 150;

    // The spacing rules (SpeechSymbolSpacing::Rules) the voice `identifier` needs.
    static int RulesFor(const std::string& identifier);

    // `text` (UTF-8) as the engine is to read it, with `spacingRules` applied;
    // `fromChars` gets, for each character of the result, the index of the character of
    // `text` it comes from (a character put in: the one after it), and one more entry,
    // the number of characters of `text`.
    static std::string Prepare(const std::string& text, bool markup, int spacingRules,
                               std::vector<uint32_t>& fromChars);

    // An engine position (1-based character, and a length in characters) in the
    // prepared text, as a position and length in the text it was prepared from.
    static void MapBack(const std::vector<uint32_t>& fromChars, int& position, int& length);
};

#endif
