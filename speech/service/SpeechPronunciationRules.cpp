// Compiled pronunciation rules: compiling them and telling which apply to a voice; see
// SpeechPronunciationRules.h. The rewriting of a segment is in
// SpeechPronunciationRulesRewrite.cpp.
#include "speech/service/SpeechPronunciationRules.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/TranslatableText.h"
#include "base/Utf8.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechPronunciationRulesParts.h"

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

} // namespace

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
