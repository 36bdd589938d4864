// The inner records of SpeechPronunciationRules — a compiled rule, a piece of text being
// rewritten with where each byte came from, the buffers a rewriting thread keeps, and
// the compiled set of all rules — shared by its two source files
// (SpeechPronunciationRules.cpp compiles, SpeechPronunciationRulesRewrite.cpp rewrites).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHPRONUNCIATIONRULESPARTS_H
#define NARRIX_SPEECH_SERVICE_SPEECHPRONUNCIATIONRULESPARTS_H

#include <re2/re2.h>
#include <re2/set.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "speech/service/SpeechPronunciationRules.h"

// A piece of replacement text: literal text, or the text of a group.
struct Part {
    std::string text;
    int group; // -1: literal
};

struct SpeechPronunciationRules::Rule {
    std::unique_ptr<RE2> re;
    bool wholeWord = false; // the expression's match holds a character on either side
    int submatches = 1;     // how many groups to ask RE2 for (the whole match and those "to" uses)
    std::vector<Part> to;   // the replacement
    std::string setPattern; // the expression for the set of all rules
};

// A piece of text being rewritten: its bytes, framed by two line ends that stand for
// nothing (so that ^ and $ and the ends of whole words need no special case at the
// edges), and for each byte where it came from.
struct SpeechPronunciationRules::Piece {
    struct Origin {
        uint32_t begin, end; // characters of the original it stands for
        uint32_t source;     // unchanged bytes: where their character's own form starts
        uint8_t sourceBytes; // ...and its length (an entity's, in markup)
        bool fresh;          // put in by a rule
    };
    std::string text;
    std::vector<Origin> origin;
};

// Buffers a rewriting thread keeps from one segment to the next.
struct SpeechPronunciationRules::Scratch {
    // A stretch of the text: a tag (markup only) or the text up to the next tag.
    struct Run {
        size_t begin, end;
        uint32_t firstChar;
        bool tag;
        bool changed;
        Piece piece;
    };
    std::vector<Run> runs; // the first `used` are this segment's
    size_t used = 0;
    Piece spare;
    std::vector<re2::StringPiece> groups;
    std::vector<size_t> candidates;
};

struct SpeechPronunciationRules::Compiled {
    std::vector<Rule> rules;
    // The languages the rules name, each once ("" for every voice), and each rule's.
    // A segment looks at these few, not at each rule (whose records a busy engine has
    // long pushed out of the processor's caches).
    std::vector<std::string> languages;
    std::vector<uint32_t> languageOf;
    std::unique_ptr<RE2::Set> set;
    std::vector<size_t> setRule;    // the rule of each expression in the set
    std::vector<size_t> outsideSet; // rules the set could not take: always tried
};

#endif
