// Pronunciation rules in the service: what each kind of rule makes of a text (plain,
// whole word, case, expressions with groups, language, markup, one rule after the
// other, expressions a backtracking matcher would never finish), the rules a bad one
// is refused for, the engine given with a rule exactly the text rewritten by hand
// (the sound of the two, sample for sample, is compared through narrix-export, where
// each rendering starts from a fresh engine), and the words a channel reports when
// rules change the length and the number of words.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Utf8.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechPronunciationEngine.h"
#include "speech/service/SpeechPronunciationRules.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechSynthesis.h"
#include "tests/support/InstantOutput.h"

namespace {

// A rule from the flags of the rules file: w whole word, c match case, r expression.
SpeechPronunciationRule Rule(const std::string& from, const std::string& to, const std::string& flags = "w",
                             const std::string& language = "")
{
    SpeechPronunciationRule r;
    r.from = from;
    r.to = to;
    r.wholeWord = flags.find('w') != std::string::npos;
    r.matchCase = flags.find('c') != std::string::npos;
    r.regex = flags.find('r') != std::string::npos;
    r.language = language;
    return r;
}

std::string Rewritten(const std::vector<SpeechPronunciationRule>& rules, const std::string& text, bool markup = false,
                      const std::vector<std::string>& languages = {"en-gb", "en"})
{
    SpeechRewrittenText out;
    return SpeechPronunciationRules(rules).Rewrite(text, markup, languages, out) ? out.Text() : text;
}

// Clears the process's rules when a test ends, whatever happened.
struct ProcessRules {
    explicit ProcessRules(const std::vector<SpeechPronunciationRule>& rules) { SpeechSetPronunciationRules(rules); }
    ~ProcessRules() { SpeechSetPronunciationRules({}); }
};

// Speaking a text on a channel whose output takes the audio at once: the words the
// word routine selects, as byte ranges of the text.
struct Words {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::pair<unsigned long, unsigned short>> ranges;
};
Words* g_words = nullptr;

void OnWord(SpeechChannel, long, unsigned long pos, unsigned short len)
{
    std::lock_guard<std::mutex> hold(g_words->lock);
    g_words->ranges.emplace_back(pos, len);
}

void OnDone(SpeechChannel, long)
{
    std::lock_guard<std::mutex> hold(g_words->lock);
    g_words->finished = true;
    g_words->done.notify_all();
}

// `meanwhile` runs while the text is spoken.
std::vector<std::pair<unsigned long, unsigned short>> SpokenRanges(const std::string& text,
                                                                   const std::function<void()>& meanwhile = {})
{
    Words words;
    g_words = &words;
    SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new InstantOutput); });
    SpeechChannel chan = nullptr;
    EXPECT_EQ(noErr, NewSpeechChannel(nullptr, &chan));
    SpeechWordUPP word = NewSpeechWordUPP(OnWord);
    SpeechDoneUPP doneUpp = NewSpeechDoneUPP(OnDone);
    SetSpeechInfo(chan, soWordCallBack, word);
    SetSpeechInfo(chan, soSpeechDoneCallBack, doneUpp);
    EXPECT_EQ(noErr, SpeakText(chan, text.data(), text.size()));
    if (meanwhile)
        meanwhile();
    {
        std::unique_lock<std::mutex> hold(words.lock);
        EXPECT_TRUE(words.done.wait_for(hold, std::chrono::seconds(20), [&] { return words.finished; }));
    }
    DisposeSpeechChannel(chan);
    DisposeSpeechWordUPP(word);
    DisposeSpeechDoneUPP(doneUpp);
    SpeechSetAudioOutputFactory(nullptr);
    g_words = nullptr;
    return words.ranges;
}

} // namespace

TEST(SpeechServicePronunciation, EachKindOfRuleRewritesItsMatches)
{
    struct Case {
        std::vector<SpeechPronunciationRule> rules;
        std::string text, expected;
        bool markup = false;
    };
    const std::string as(40, 'a');
    const Case cases[] = {
        // Whole words only by default, in any case.
        {{Rule("SQL", "sequel")}, "SQL and sql, not MySQL or SQLite", "sequel and sequel, not MySQL or SQLite"},
        {{Rule("SQL", "sequel", "")}, "MySQL", "Mysequel"},
        // Letters beyond ASCII and combining marks are parts of words too.
        {{Rule("caf", "X")}, "café café caf.", "café café X."},
        {{Rule("C++", "C plus plus")}, "C++ and C++11 in (C++)", "C plus plus and C++11 in (C plus plus)"},
        // Punctuation of other scripts, spaces and emoji end words.
        {{Rule("SQL", "sequel")}, "«SQL» „SQL“ SQL、SQL🙂", "«sequel» „sequel“ sequel、sequel🙂"},
        {{Rule("Grüße", "Hallo")}, "GRÜßE!", "Hallo!"},
        {{Rule("Bill", "William", "wc")}, "Bill pays the bill.", "William pays the bill."},
        // Expressions: groups, $0, $$ and ${n}; whole words keep their groups.
        {{Rule("(\\d+) ?km", "$1 kilometres", "wr")}, "5km and 12 km, 3kmh", "5 kilometres and 12 kilometres, 3kmh"},
        {{Rule("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "${10}$1$$ [$0]", "r")}, "abcdefghij", "ja$ [abcdefghij]"},
        {{Rule("(\\w+)@(\\w+)", "$1 at $2", "r")}, "mail me@home now", "mail me at home now"},
        // ^ and $ match at the ends of lines too.
        {{Rule("^Chapter (\\d+)", "Section $1", "wr"), Rule("end$", "END", "r")},
         "Chapter 1 ends\nIn Chapter 2 the end\nthe end",
         "Section 1 ends\nIn Chapter 2 the END\nthe END"},
        // An expression that can match nothing replaces only where it matches something.
        {{Rule("x*", "-", "r")}, "axxb xc", "a-b -c"},
        // Nested repetition that would take a backtracking matcher 2^40 steps.
        {{Rule("(a+)+$", "X", "r"), Rule("(x+x+)+y", "Y", "r")},
         as + "b " + std::string(40, 'x'),
         as + "b " + std::string(40, 'x')},
        // Each rule works on what the ones before it left.
        {{Rule("a", "b"), Rule("b", "c")}, "a b", "c c"},
        {{Rule("b", "c"), Rule("a", "b")}, "a b", "b c"},
        // A rule may drop a word.
        {{Rule("um", "")}, "um, well um", ", well "},
        // Markup: text only, never a tag or an attribute value; entities match as the
        // characters they stand for, and what a rule puts in is escaped.
        {{Rule("slow", "quick")},
         "<prosody rate=\"slow\">slow</prosody> slow",
         "<prosody rate=\"slow\">quick</prosody> quick",
         true},
        {{Rule("AT&T", "A T and T", "")}, "AT&amp;T &lt;AT&#38;T&gt;", "A T and T &lt;A T and T&gt;", true},
        {{Rule("and", "<&>")}, "this and that", "this &lt;&amp;&gt; that", true},
        {{Rule("SQL", "sequel")}, "x &lt; y SQL", "x &lt; y sequel", true},
        {{Rule("SQL", "sequel")}, "x &lt; y SQL", "x &lt; y sequel", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Rewritten(c.rules, c.text, c.markup)) << c.text;
}

// Random texts (tags, entities, stray '<' and '&', letters beyond ASCII) through random
// rules: the result is UTF-8, markup keeps its tags in order, and every byte and every
// engine event maps back inside the text that was given.
TEST(SpeechServicePronunciation, AnyTextAndRulesMapBackInsideTheText)
{
    const char* const pieces[] = {
        "a",          "b",      "SQL",  " ", ".", "<",    ">",        "&",
        "&amp;",      "&#233;", "&lt;", "é", "“", "🙂", "<break/>", "<prosody rate=\"a b\">",
        "</prosody>", "\n",     "12",   "é"};
    const std::vector<SpeechPronunciationRule> pool = {Rule("a", "<&>"),
                                                       Rule("b", ""),
                                                       Rule("SQL", "a b c"),
                                                       Rule("a b", "b", ""),
                                                       Rule("(\\d+)", "$1 $1", "r"),
                                                       Rule("\\s+", " ", "r"),
                                                       Rule("é", "e"),
                                                       Rule("[<&>]", "$0$0", "r"),
                                                       Rule(".", "", "r"),
                                                       Rule("b*", "x", "r"),
                                                       Rule("e", "—", "")};
    std::mt19937 random(27);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (int n = static_cast<int>(random() % 12); n >= 0; --n)
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        std::vector<SpeechPronunciationRule> rules;
        for (int n = static_cast<int>(random() % 4); n >= 0; --n)
            rules.push_back(pool[random() % pool.size()]);
        const bool markup = random() % 2;
        SCOPED_TRACE(testing::Message() << (markup ? "markup: " : "text: ") << text);
        SpeechRewrittenText out;
        if (!SpeechPronunciationRules(rules).Rewrite(text, markup, {"en"}, out))
            continue;
        ASSERT_TRUE(Utf8::IsValid(out.Text())) << out.Text();
        uint32_t chars = 0;
        for (unsigned char c : text)
            chars += !Utf8::IsContinuation(c);
        for (size_t i = 0; i <= out.Text().size(); ++i) {
            const SpeechRewrittenText::Span span = out.At(i);
            ASSERT_LE(span.begin, span.end);
            ASSERT_LE(span.end, chars);
        }
        if (markup) {
            auto tags = [](const std::string& t) {
                std::vector<std::string> found;
                for (size_t i = 0; i < t.size(); ++i)
                    if (const size_t n = SpeechMarkup::TagLength(t.data(), i, t.size()))
                        found.push_back(t.substr(i, n)), i += n - 1;
                return found;
            };
            ASSERT_EQ(tags(text), tags(out.Text())) << out.Text();
        }
        std::vector<uint32_t> offsets;
        for (size_t i = 0; i < out.Text().size(); ++i)
            if (!Utf8::IsContinuation(static_cast<unsigned char>(out.Text()[i])))
                offsets.push_back(static_cast<uint32_t>(i));
        offsets.push_back(static_cast<uint32_t>(out.Text().size()));
        for (int position = 0; position <= static_cast<int>(offsets.size()) + 1; ++position)
            for (int length : {0, 1, 3, 1000}) {
                int p = position, l = length;
                out.MapEvent(offsets, p, l);
                ASSERT_GE(p, 1);
                ASSERT_GE(l, 0);
                ASSERT_LE(static_cast<uint32_t>(p - 1 + l), chars);
            }
    }
}

TEST(SpeechServicePronunciation, LanguageLimitsTheVoices)
{
    struct Case {
        std::string language;
        std::vector<std::string> voice;
        bool applies;
    };
    const Case cases[] = {
        {"", {"de"}, true},
        {"en", {"en-gb", "en"}, true},
        {"EN_gb", {"en-gb"}, true},
        {"en-us", {"en-gb", "en"}, false},
        {"de", {"en-gb", "en"}, false},
        {"de", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.applies, SpeechPronunciationRules::Applies(c.language, c.voice)) << c.language;
        const std::string expected = c.applies ? "Hund" : "dog";
        EXPECT_EQ(expected, Rewritten({Rule("dog", "Hund", "w", c.language)}, "dog", false, c.voice)) << c.language;
    }
}

TEST(SpeechServicePronunciation, BadRulesAreRefusedWithTheReason)
{
    struct Case {
        SpeechPronunciationRule rule;
        std::string reason; // the start of it
    };
    const Case cases[] = {
        {Rule("(abc", "x", "r"), "the regular expression is not valid: missing )"},
        {Rule("a(?=b)", "x", "r"), "the regular expression is not valid"}, // no look-ahead in linear time
        {Rule("a)(b", "x", "wr"), "the regular expression is not valid: unexpected )"},
        {Rule("\\Qa", "x", "wr"), "the regular expression cannot be matched as whole words"},
        {Rule("(a)b", "$2", "r"), "the replacement uses group $2, but the expression has only 1 groups"},
        {Rule("ab", "${1}", "r"), "the replacement uses group $1, but the expression has no groups"},
        {Rule("", "x"), "the text to find is empty"},
        {Rule("a\tb", "x"), "a tab or a line break"},
        {Rule("a", "x", "w", "en gb"), "the language \"en gb\" is not a language code"},
        {Rule("a\xFF", "x"), "the rule is not UTF-8 text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reason, SpeechCheckPronunciationRule(c.rule).substr(0, c.reason.size())) << c.rule.from;
    // A plain text with the characters of expressions is fine, as is "$2" after a plain one.
    EXPECT_EQ("", SpeechCheckPronunciationRule(Rule("(abc", "$2")));
    EXPECT_EQ("a(b) costs $2", Rewritten({Rule("(abc", "(b) costs $2", "")}, "a(abc"));
    // The process leaves a bad rule out and applies the rest.
    EXPECT_EQ("x sequel", Rewritten({Rule("(abc", "x", "r"), Rule("SQL", "sequel")}, "x SQL"));
}

// An engine that keeps the texts it is given and reports a word event for each run of
// characters without white space (1-based character positions, as engines give them).
class RecordingEngine : public SpeechEngine {
public:
    int SampleRate() const override { return 22050; }
    bool Synthesize(const SpeechEngineSettings&, const std::string& text, bool, SpeechEngineSink& sink, bool) override
    {
        texts.push_back(text);
        std::vector<SpeechEngineEvent> events;
        int chars = 0, wordStart = 0, wordChars = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            const bool end = i == text.size();
            if (!end && Utf8::IsContinuation(static_cast<unsigned char>(text[i])))
                continue;
            if (end || text[i] == ' ') {
                if (wordChars)
                    events.push_back({SpeechEngineEvent::Word, wordStart + 1, 0, wordChars});
                wordChars = 0;
            } else if (!wordChars++) {
                wordStart = chars;
            }
            ++chars;
        }
        const int16_t silence[1] = {0};
        return sink.OnSynthesized(silence, 1, events.data(), events.size());
    }
    std::vector<std::string> texts;
};

struct EventSink : SpeechEngineSink {
    bool OnSynthesized(const int16_t*, size_t, const SpeechEngineEvent* e, size_t n) override
    {
        events.insert(events.end(), e, e + n);
        return true;
    }
    std::vector<SpeechEngineEvent> events;
};

SpeechVoiceInfo FakeVoice(const std::string& identifier, const std::string& language)
{
    SpeechVoiceInfo v;
    v.identifier = v.name = identifier;
    v.languages = {{5, language}};
    return v;
}

// What the engine is given for a segment: the text with a rule is exactly the text
// rewritten by hand, with the same preparation (markup escaped).
TEST(SpeechServicePronunciation, TheEngineIsGivenTheTextRewrittenByHand)
{
    struct Case {
        SpeechPronunciationRule rule;
        const char* voice;
        std::string text, byHand;
        bool markup = false;
    };
    const std::string longWord(150, 'o');
    const Case cases[] = {
        {Rule("Narrix", "narrates", ""), "en", "Narrix reads aloud.", "narrates reads aloud."},
        {Rule("SQL", "sequel"), "en", "SQL and MySQL.", "sequel and MySQL."},
        {Rule("US", "United States", "wc"), "en", "Tell us about the US.", "Tell us about the United States."},
        {Rule("(\\d+) ?km", "$1 kilometres", "wr"), "en", "It is 5 km, or 12km.",
         "It is 5 kilometres, or 12 kilometres."},
        {Rule("Hund", "Katze", "w", "de"), "de", "Der Hund schläft.", "Der Katze schläft."},
        {Rule("Hund", "Katze", "w", "de"), "en", "Der Hund schläft.", "Der Hund schläft."},
        {Rule("slow", "quick"), "en", "<prosody rate=\"slow\">slow words</prosody>",
         "<prosody rate=\"slow\">quick words</prosody>", true},
        {Rule("CPP", "C++"), "en", "CPP==C", "C++==C"},
        {Rule("long", longWord), "en", "a long word", "a " + longWord + " word"},
    };
    RecordingEngine engine;
    SpeechVoiceCatalog voices;
    voices.Build({FakeVoice("en", "en-gb"), FakeVoice("de", "de")}, "en_GB.UTF-8");
    SpeechPronunciationEngine withRules(engine, voices);
    auto engineText = [&](const std::string& text, bool markup) {
        SpeechTextSegmenter segmenter(text.data(), text.size(), SpeechTextSegmenter::kMaxBytes, markup);
        SpeechTextSegment segment;
        EXPECT_TRUE(segmenter.Next(segment));
        std::vector<uint32_t> offsets;
        return SpeechTextSegmenter::EngineText(text.data(), segment, offsets);
    };
    for (const Case& c : cases) {
        SpeechEngineSettings settings;
        settings.identifier = c.voice;
        EventSink sink;
        {
            ProcessRules rules({c.rule});
            withRules.Synthesize(settings, engineText(c.text, c.markup), true, sink, c.markup);
        }
        ASSERT_FALSE(engine.texts.empty());
        EXPECT_EQ(engineText(c.byHand, c.markup), engine.texts.back()) << c.text;
    }
}

// Rules that make words longer, shorter, more and fewer, beside letters beyond ASCII:
// the selection stays on the words of the text as written.
TEST(SpeechServicePronunciation, WordsReportedAreThoseOfTheTextAsWritten)
{
    const std::string text = "Grüße an SQL und die Straße nach Köln, "
                             "été à Paris.";
    auto words = [&](const std::vector<std::pair<unsigned long, unsigned short>>& ranges) {
        std::vector<std::string> out;
        for (const auto& r : ranges)
            out.push_back(text.substr(r.first, r.second));
        return out;
    };
    const auto plain = SpokenRanges(text);
    ASSERT_EQ(
        (std::vector<std::string>{"Grüße", "an", "SQL", "und", "die", "Straße", "nach", "Köln", "été", "à", "Paris"}),
        words(plain));

    ProcessRules rules({Rule("SQL", "structured query language"), Rule("Straße", "Strasse"),
                        Rule("nach Köln", "Cologne"), Rule("été", "summer"), Rule("Grüße", "hi")});
    const auto ruled = SpokenRanges(text);
    // One word for three, one for two, longer and shorter: each word as written, once;
    // the two words that became one are selected from the first.
    EXPECT_EQ((std::vector<std::string>{"Grüße", "an", "SQL", "und", "die", "Straße", "nach", "été", "à", "Paris"}),
              words(ruled));
    // Words no rule touched are selected exactly as without rules.
    for (size_t i : {1u, 3u, 4u, 9u, 10u}) {
        const auto& w = plain[i];
        EXPECT_NE(std::find(ruled.begin(), ruled.end(), w), ruled.end()) << text.substr(w.first, w.second);
    }
}

// Rules set while a long text is spoken take effect from a later segment, and whatever
// the list of the moment, a rule that says one word as three selects that word once.
TEST(SpeechServicePronunciation, RulesSetDuringSpeechKeepTheWordsOfTheText)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "The SQL server answers every query at once. ";
    const auto plain = SpokenRanges(text);
    const auto changing = SpokenRanges(text, [] {
        for (int i = 0; i < 60; ++i) {
            if (i % 2)
                SpeechSetPronunciationRules({Rule("SQL", "structured query language")});
            else
                SpeechSetPronunciationRules({});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    SpeechSetPronunciationRules({});
    EXPECT_GE(plain.size(), 200u);
    EXPECT_TRUE(plain == changing) << plain.size() << " words without rules, " << changing.size() << " with";
}
