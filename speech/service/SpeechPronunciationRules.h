// A list of pronunciation rules, compiled for rewriting segments of text.
//
// Each rule becomes one RE2 expression (a plain "from" text quoted; a whole-word rule
// wrapped so that no letter, digit, combining mark or '_' may touch its match), so
// matching takes time linear in the text whatever the rules say. All rules together
// also make one RE2::Set: one pass over a segment names the few rules that can match
// it, and only those run. A segment that a rule changed is passed over again for the
// rules after it, since each rule works on the text the ones before it left.
//
// A rule applies to a voice when it names no language, or when one of the voice's
// languages starts with the rule's, in any case and with '_' taken as '-'.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHPRONUNCIATIONRULES_H
#define NARRIX_SPEECH_SERVICE_SPEECHPRONUNCIATIONRULES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "speech/service/SpeechRewrittenText.h"
#include "speech/service/SpeechSynthesis.h"

class SpeechPronunciationRules {
public:
    // The rules that pass Check, in order; the others are left out.
    explicit SpeechPronunciationRules(const std::vector<SpeechPronunciationRule>& rules);
    ~SpeechPronunciationRules();
    SpeechPronunciationRules(const SpeechPronunciationRules&) = delete;
    SpeechPronunciationRules& operator=(const SpeechPronunciationRules&) = delete;

    // Why `rule` cannot be used (English), or empty.
    static std::string Check(const SpeechPronunciationRule& rule);
    // Whether a rule for `language` applies to a voice of `voiceLanguages`.
    static bool Applies(const std::string& language, const std::vector<std::string>& voiceLanguages);

    bool Empty() const;

    // Rewrites the UTF-8 `text` for a voice of `voiceLanguages` into `out`. markup: the
    // text is speech markup as the engine reads it; tags are left alone, entities are
    // matched as the characters they stand for and kept as they were where no rule
    // touched them, and '<', '>' and '&' that a rule puts in are escaped. False, with
    // `out` untouched, when no rule changed anything (or the text is not UTF-8).
    bool Rewrite(const std::string& text, bool markup, const std::vector<std::string>& voiceLanguages,
                 SpeechRewrittenText& out) const;

private:
    struct Rule;
    struct Piece;
    struct Scratch;
    struct Compiled;

    static bool Compile(const SpeechPronunciationRule& rule, Rule& compiled, std::string& error);
    // The rules after `after` (all for -1) that apply (`applies`, by language) and may
    // match `text`, in order.
    void Candidates(const std::string& text, const std::vector<char>& applies, long after,
                    std::vector<size_t>& found) const;
    // Applies one rule to the whole piece; false when it matched nowhere.
    static bool Apply(const Rule& rule, Piece& piece, Scratch& scratch);
    // Runs the rules over one piece of text (its candidates already in `scratch` when
    // known); false when none changed it.
    bool RewritePiece(Piece& piece, const std::vector<char>& applies, Scratch& scratch, bool candidatesKnown) const;

    std::unique_ptr<Compiled> m_compiled;
};

#endif
