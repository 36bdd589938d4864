// Compiled pronunciation rules and the rewriting of a segment; see
// SpeechPronunciationRules.h.
#include "speech/service/SpeechPronunciationRules.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/TranslatableText.h"
#include "base/Utf8.h"
#include "speech/service/SpeechMarkup.h"

namespace {

// A character that may touch a whole-word match: anything but ASCII letters, digits and
// '_' and the characters of other scripts (their letters, digits and combining marks).
// Outside ASCII that is told by blocks, not by Unicode's categories, which would cost
// milliseconds to compile for each rule: white space, punctuation and symbols of
// Latin-1, the punctuation of Greek, Armenian, Hebrew, Arabic, Devanagari, Thai and
// Ethiopic, and the blocks of punctuation (but the joiners), currency, arrows, mathematical and
// technical signs, shapes, dingbats, CJK punctuation, full-width punctuation and emoji.
const char kNotWord[] =
    "(?:[^0-9A-Za-z_\\x{80}-\\x{10FFFF}]|[\\x{A0}-\\x{BF}\\x{D7}\\x{F7}\\x{37E}\\x{387}"
    "\\x{55A}-\\x{55F}\\x{589}\\x{58A}\\x{5BE}\\x{5C0}\\x{5C3}\\x{5F3}\\x{5F4}\\x{60C}\\x{60D}"
    "\\x{61B}-\\x{61F}\\x{66A}-\\x{66D}\\x{6D4}\\x{964}\\x{965}\\x{E4F}\\x{E5A}\\x{E5B}"
    "\\x{1360}-\\x{1368}\\x{1680}\\x{2000}-\\x{200B}\\x{200E}-\\x{206F}\\x{20A0}-\\x{20CF}\\x{2190}-\\x{23FF}"
    "\\x{2500}-\\x{27BF}\\x{2E00}-\\x{2E7F}\\x{3000}-\\x{303F}\\x{FE30}-\\x{FE4F}\\x{FF01}-\\x{FF0F}"
    "\\x{FF1A}-\\x{FF20}\\x{FF3B}-\\x{FF40}\\x{FF5B}-\\x{FF65}\\x{1F000}-\\x{1FAFF}])";
// Text that fills the rules' matching cache before their first segment: letters,
// digits, punctuation and white space in the ways they follow each other in prose.
const char kWarmUpText[] =
    "The quick brown fox, who jumps over 12 lazy dogs (and 3.5 cats!), asked: \"Why?\" - Nobody knew; "
    "it's 10:45 a.m. on 2024-01-31 at 99% & $20. THE END.\nA new LINE\tand a_tab; x=y+z*2/4 [ok] {ok} <ok> "
    "#1 @home ~user `code` 'quoted' caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xC2\xABquoted\xC2\xBB "
    "\xE2\x80\x9Cquoted\xE2\x80\x9D.\n";
// A rule's expression is small; its compiled form and matching caches stay within this.
const int64_t kRuleMemory = 2 << 20;
// The set of all rules, whose matching cache grows with their number.
const int64_t kSetMemory = 64 << 20;

char Normalized(char c)
{
    return c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

size_t CharLength(const std::string& text, size_t at)
{
    size_t n = 1;
    while (at + n < text.size() && Utf8::IsContinuation(static_cast<unsigned char>(text[at + n])))
        ++n;
    return n;
}

} // namespace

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

SpeechPronunciationRules::SpeechPronunciationRules(const std::vector<SpeechPronunciationRule>& rules)
    : m_compiled(new Compiled)
{
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kSetMemory);
    m_compiled->set.reset(new RE2::Set(options, RE2::UNANCHORED));
    for (const SpeechPronunciationRule& r : rules) {
        Rule compiled;
        std::string error;
        if (!Compile(r, compiled, error))
            continue;
        const size_t index = m_compiled->rules.size();
        std::vector<std::string>& languages = m_compiled->languages;
        const size_t language = std::find(languages.begin(), languages.end(), r.language) - languages.begin();
        if (language == languages.size())
            languages.push_back(r.language);
        m_compiled->languageOf.push_back(static_cast<uint32_t>(language));
        if (m_compiled->set->Add(compiled.setPattern, nullptr) >= 0)
            m_compiled->setRule.push_back(index);
        else
            m_compiled->outsideSet.push_back(index);
        m_compiled->rules.push_back(std::move(compiled));
    }
    if (m_compiled->rules.empty()) {
        m_compiled->set.reset();
    } else if (m_compiled->set->Compile()) {
        // The set's matching cache starts empty and costs a good part of a millisecond a
        // segment to fill: filled here for common text, not on the first speech.
        std::vector<int> hits;
        m_compiled->set->Match(kWarmUpText, &hits);
    } else {
        m_compiled->outsideSet.clear();
        for (size_t i = 0; i < m_compiled->rules.size(); ++i)
            m_compiled->outsideSet.push_back(i);
        m_compiled->setRule.clear();
        m_compiled->set.reset();
    }
}

SpeechPronunciationRules::~SpeechPronunciationRules() = default;

bool SpeechPronunciationRules::Empty() const
{
    return m_compiled->rules.empty();
}

bool SpeechPronunciationRules::Compile(const SpeechPronunciationRule& rule, Rule& compiled, std::string& error)
{
    if (rule.from.empty()) {
        error = N_("the text to find is empty");
        return false;
    }
    for (const std::string* field : {&rule.from, &rule.to, &rule.language})
        if (field->find_first_of("\t\r\n") != std::string::npos) {
            error = N_("a tab or a line break is in the rule");
            return false;
        }
    if (!Utf8::IsValid(rule.from) || !Utf8::IsValid(rule.to) || !Utf8::IsValid(rule.language)) {
        error = N_("the rule is not UTF-8 text");
        return false;
    }
    for (char c : rule.language)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            error = "the language \"" + rule.language + "\" is not a language code such as en or pt-br";
            return false;
        }
    const std::string pattern = rule.regex ? rule.from : RE2::QuoteMeta(rule.from);
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kRuleMemory);
    options.set_case_sensitive(rule.matchCase);
    if (rule.regex) {
        // The expression alone must be one (its wrapping could balance "a)(b"); parsing
        // it tells, without compiling it twice.
        RE2::Set parser(options, RE2::UNANCHORED);
        std::string why;
        if (parser.Add(pattern, &why) < 0) {
            error = "the regular expression is not valid: " + why;
            return false;
        }
    }
    // ^ and $ match at line ends too. A whole-word rule is searched in the text framed
    // by two line ends (Apply), so that there is always a character before and after a
    // match to look at: its expression matches one more on either side, and keeps the
    // groups' numbers.
    const std::string expression =
        rule.wholeWord ? std::string("(?m)") + kNotWord + "(?:" + pattern + ")" + kNotWord : "(?m)" + pattern;
    compiled.re.reset(new RE2(expression, options));
    if (!compiled.re->ok()) {
        // It parsed: too large, or a \Q that swallows the wrapping.
        error = compiled.re->error_code() == RE2::ErrorPatternTooLarge
            ? N_("the regular expression is too large")
            : N_("the regular expression cannot be matched as whole words (is a \\Q not ended by \\E?)");
        return false;
    }
    compiled.wholeWord = rule.wholeWord;
    const int groups = compiled.re->NumberOfCapturingGroups();

    compiled.to.clear();
    int highest = 0;
    const std::string& to = rule.to;
    for (size_t i = 0; i < to.size();) {
        int group = -1;
        size_t next = i + 1;
        if (rule.regex && to[i] == '$' && i + 1 < to.size()) {
            const char c = to[i + 1];
            if (c == '$') {
                next = i + 2; // "$$": a dollar
            } else if (c >= '0' && c <= '9') {
                group = c - '0';
                next = i + 2;
            } else if (c == '{') {
                const size_t close = to.find('}', i + 2);
                if (close != std::string::npos && close > i + 2 && close - i - 2 <= 4 &&
                    to.find_first_not_of("0123456789", i + 2) == close) {
                    group = std::stoi(to.substr(i + 2, close - i - 2));
                    next = close + 1;
                }
            }
        }
        if (group >= 0) {
            if (group > groups) {
                error = "the replacement uses group $" + std::to_string(group) + ", but the expression has " +
                    (groups ? "only " + std::to_string(groups) : std::string("no")) + " groups";
                return false;
            }
            highest = std::max(highest, group);
            compiled.to.push_back({std::string(), group});
        } else {
            const size_t length = next == i + 2 ? 1 : next - i; // "$$" gives one '$'
            if (compiled.to.empty() || compiled.to.back().group >= 0)
                compiled.to.push_back({std::string(), -1});
            compiled.to.back().text.append(to, i, length);
        }
        i = next;
    }

    compiled.submatches = highest + 1;
    compiled.setPattern = "(?m)" + (rule.matchCase ? pattern : "(?i:" + pattern + ")");
    return true;
}

std::string SpeechPronunciationRules::Check(const SpeechPronunciationRule& rule)
{
    Rule compiled;
    std::string error;
    return Compile(rule, compiled, error) ? std::string() : error;
}

bool SpeechPronunciationRules::Applies(const std::string& language, const std::vector<std::string>& voiceLanguages)
{
    if (language.empty())
        return true;
    for (const std::string& voice : voiceLanguages) {
        if (voice.size() < language.size())
            continue;
        size_t i = 0;
        while (i < language.size() && Normalized(voice[i]) == Normalized(language[i]))
            ++i;
        if (i == language.size())
            return true;
    }
    return false;
}

void SpeechPronunciationRules::Candidates(const std::string& text, const std::vector<char>& applies, long after,
                                          std::vector<size_t>& found) const
{
    const Compiled& c = *m_compiled;
    found.clear();
    auto take = [&](size_t rule) {
        if (static_cast<long>(rule) > after && applies[c.languageOf[rule]])
            found.push_back(rule);
    };
    for (size_t rule : c.outsideSet)
        take(rule);
    if (c.set) {
        thread_local std::vector<int> hits;
        RE2::Set::ErrorInfo info;
        if (c.set->Match(text, &hits, &info)) {
            for (int hit : hits)
                take(c.setRule[static_cast<size_t>(hit)]);
        } else if (info.kind != RE2::Set::kNoError) {
            // The set ran out of memory for its cache: every rule is tried.
            for (size_t rule : c.setRule)
                take(rule);
        }
    }
    std::sort(found.begin(), found.end());
}

bool SpeechPronunciationRules::Apply(const Rule& rule, Piece& piece, Scratch& scratch)
{
    // The piece's text is framed by two line ends (see Piece): a match lies between them;
    // a whole-word rule looks at the characters on either side, framing included.
    const std::string& text = piece.text;
    const re2::StringPiece input(text);
    const size_t last = text.size() - 1;
    const bool wholeWord = rule.wholeWord;
    std::vector<re2::StringPiece>& groups = scratch.groups;
    groups.resize(static_cast<size_t>(rule.submatches));
    Piece& out = scratch.spare;
    out.text.clear();
    out.origin.clear();
    size_t copied = 0, at = 1;
    bool changed = false;
    while (at < last) {
        size_t from = at;
        if (wholeWord) {
            // The search starts at the character before, which may not be part of a word.
            --from;
            while (from > 0 && Utf8::IsContinuation(static_cast<unsigned char>(text[from])))
                --from;
        }
        if (!rule.re->Match(input, from, wholeWord ? text.size() : last, RE2::UNANCHORED, groups.data(),
                            rule.submatches))
            break;
        const re2::StringPiece& whole = groups[0];
        size_t begin = static_cast<size_t>(whole.data() - text.data());
        size_t end = begin + whole.size();
        if (wholeWord) {
            // Without the characters on either side (one each).
            begin += CharLength(text, begin);
            do
                --end;
            while (end > begin && Utf8::IsContinuation(static_cast<unsigned char>(text[end])));
        }
        if (end == begin) {
            // An empty match replaces nothing: look on from the next character.
            at = begin + CharLength(text, begin);
            continue;
        }
        out.text.append(text, copied, begin - copied);
        out.origin.insert(out.origin.end(), piece.origin.begin() + static_cast<long>(copied),
                          piece.origin.begin() + static_cast<long>(begin));
        // What the rule puts in stands for everything its match stood for.
        Piece::Origin fresh = {piece.origin[begin].begin, piece.origin[begin].end, 0, 0, true};
        for (size_t i = begin + 1; i < end; ++i) {
            fresh.begin = std::min(fresh.begin, piece.origin[i].begin);
            fresh.end = std::max(fresh.end, piece.origin[i].end);
        }
        const size_t before = out.text.size();
        for (const Part& part : rule.to) {
            if (part.group < 0) {
                out.text += part.text;
            } else {
                if (part.group == 0) {
                    out.text.append(text, begin, end - begin);
                } else {
                    const re2::StringPiece& g = groups[static_cast<size_t>(part.group)];
                    if (g.data())
                        out.text.append(g.data(), g.size());
                }
            }
        }
        out.origin.insert(out.origin.end(), out.text.size() - before, fresh);
        copied = at = end;
        changed = true;
    }
    if (!changed)
        return false;
    out.text.append(text, copied, std::string::npos);
    out.origin.insert(out.origin.end(), piece.origin.begin() + static_cast<long>(copied), piece.origin.end());
    piece.text.swap(out.text);
    piece.origin.swap(out.origin);
    return true;
}

bool SpeechPronunciationRules::RewritePiece(Piece& piece, const std::vector<char>& applies, Scratch& scratch,
                                            bool candidatesKnown) const
{
    bool changed = false;
    std::vector<size_t>& candidates = scratch.candidates;
    if (!candidatesKnown)
        Candidates(piece.text, applies, -1, candidates);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const size_t rule = candidates[i];
        if (!Apply(m_compiled->rules[rule], piece, scratch))
            continue;
        changed = true;
        // The rules after this one see the text it left.
        Candidates(piece.text, applies, static_cast<long>(rule), candidates);
        i = static_cast<size_t>(-1);
    }
    return changed;
}

bool SpeechPronunciationRules::Rewrite(const std::string& text, bool markup,
                                       const std::vector<std::string>& voiceLanguages, SpeechRewrittenText& out) const
{
    const Compiled& c = *m_compiled;
    if (c.rules.empty() || text.empty())
        return false;
    thread_local Scratch scratch;
    std::vector<char> applies(c.languages.size()); // by language
    bool any = false;
    for (size_t i = 0; i < c.languages.size(); ++i)
        any |= (applies[i] = Applies(c.languages[i], voiceLanguages)) != 0;
    if (!any)
        return false;
    // Plain text that no rule may match is the common case, and costs one pass.
    if (!markup) {
        Candidates(text, applies, -1, scratch.candidates);
        if (scratch.candidates.empty())
            return false;
    }
    if (!Utf8::IsValid(text))
        return false;

    // The text in runs: tags (markup only) and the text between them, each character
    // of which (an entity as the one it stands for) keeps where it came from.
    const char* t = text.data();
    uint32_t chars = 0;
    bool changed = false;
    const Piece::Origin frame = {0, 0, 0, 0, false};
    scratch.used = 0;
    for (size_t i = 0; i < text.size();) {
        if (scratch.used == scratch.runs.size())
            scratch.runs.emplace_back();
        Scratch::Run& run = scratch.runs[scratch.used++];
        run.begin = run.end = i;
        run.firstChar = chars;
        run.tag = run.changed = false;
        run.piece.text.clear();
        run.piece.origin.clear();
        const size_t tag = markup ? SpeechMarkup::TagLength(t, i, text.size()) : 0;
        if (tag) {
            run.tag = true;
            run.end = i + tag;
            for (size_t k = i; k < run.end; ++k)
                chars += !Utf8::IsContinuation(static_cast<unsigned char>(t[k]));
        } else {
            Piece& p = run.piece;
            p.text.reserve(text.size() + 2);
            p.origin.reserve(text.size() + 2);
            p.text.push_back('\n');
            p.origin.push_back(frame);
            size_t k = i;
            while (k < text.size() && !(markup && t[k] == '<' && SpeechMarkup::TagLength(t, k, text.size()))) {
                const size_t entity = markup && t[k] == '&' ? SpeechMarkup::EntityLength(t, k, text.size()) : 0;
                const size_t before = p.text.size();
                size_t length;
                uint32_t count;
                if (entity) {
                    Utf8::Append(p.text, SpeechMarkup::EntityValue(t, k, entity));
                    length = entity;
                    count = static_cast<uint32_t>(entity); // entities are ASCII
                } else {
                    length = std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(t[k])));
                    p.text.append(t + k, length);
                    count = 1;
                }
                p.origin.insert(p.origin.end(), p.text.size() - before,
                                {chars, chars + count, static_cast<uint32_t>(k), static_cast<uint8_t>(length), false});
                chars += count;
                k += length;
            }
            p.text.push_back('\n');
            p.origin.push_back(frame);
            run.end = k;
            // Plain text: the one run is the whole text, whose candidates are known.
            run.changed = RewritePiece(p, applies, scratch, !markup);
            changed |= run.changed;
        }
        i = run.end;
    }
    if (!changed)
        return false;

    out.Clear(chars, text.size() + text.size() / 2);
    for (size_t r = 0; r < scratch.used; ++r) {
        const Scratch::Run& run = scratch.runs[r];
        if (!run.changed) {
            out.AppendOriginal(t + run.begin, run.end - run.begin, run.firstChar);
            continue;
        }
        const Piece& p = run.piece;
        for (size_t i = 1; i + 1 < p.text.size();) {
            const Piece::Origin& o = p.origin[i];
            size_t length = CharLength(p.text, i);
            if (!o.fresh) {
                // Characters no rule touched, in the form they had: as many as follow
                // one another in the original at once.
                size_t sourceEnd = o.source + o.sourceBytes;
                while (i + length + 1 < p.text.size() && !p.origin[i + length].fresh &&
                       p.origin[i + length].source == sourceEnd) {
                    sourceEnd += p.origin[i + length].sourceBytes;
                    length += CharLength(p.text, i + length);
                }
                out.AppendOriginal(t + o.source, sourceEnd - o.source, o.begin);
            } else {
                const char c = p.text[i];
                const char* escape = !markup ? nullptr
                    : c == '<'               ? "&lt;"
                    : c == '>'               ? "&gt;"
                    : c == '&'               ? "&amp;"
                                             : nullptr;
                if (escape)
                    out.Append(escape, std::char_traits<char>::length(escape), {o.begin, o.end});
                else
                    out.Append(p.text.data() + i, length, {o.begin, o.end});
            }
            i += length;
        }
    }
    return true;
}
