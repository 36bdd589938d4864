// Tests of the service's text handling without the synthesizer: cutting a text into
// segments (bounded, at sensible places, never inside a UTF-8 character or a tag of
// markup), the text espeak-ng is given, and turning engine word positions into the
// words a reader sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "base/Utf8.h"
#include "speech/service/SpeechEspeakText.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechSymbolSpacing.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechWordLocator.h"

namespace {

std::vector<SpeechTextSegment> Segments(const std::string& text, size_t maxBytes)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), maxBytes);
    std::vector<SpeechTextSegment> out;
    SpeechTextSegment s;
    while (segmenter.Next(s))
        out.push_back(s);
    return out;
}

// The words the locator reports for engine word events given as the engine gives them
// (1-based character position in the segment's engine text, length in characters),
// mapped through the segment's character offsets as the channel maps them.
std::vector<std::string> LocatedWords(const std::string& text, const std::vector<std::pair<int, int>>& events,
                                      bool markup = false)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), SpeechTextSegmenter::kMaxBytes, markup);
    SpeechTextSegment segment;
    EXPECT_TRUE(segmenter.Next(segment));
    std::vector<uint32_t> offsets;
    SpeechTextSegmenter::EngineText(text.data(), segment, offsets);
    SpeechWordLocator locator(text.data(), text.size());
    std::vector<std::string> words;
    for (const auto& e : events) {
        const size_t index = std::min<size_t>(e.first - 1, offsets.size() - 1);
        const size_t last = std::min<size_t>(index + e.second, offsets.size() - 1);
        size_t pos = 0, len = 0;
        if (locator.Locate(segment.begin + offsets[index], segment, pos, len, segment.begin + offsets[last]))
            words.push_back(text.substr(pos, len));
    }
    return words;
}

// The first segment of `text` as espeak-ng gets it with `rules`, and for each of its
// characters the byte offset in `text` it points at (one more entry: the segment's end).
std::string EspeakText(const std::string& text, bool markup, int rules, std::vector<uint32_t>& offsets,
                       SpeechTextSegment* first = nullptr)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), SpeechTextSegmenter::kMaxBytes, markup);
    SpeechTextSegment segment;
    EXPECT_TRUE(segmenter.Next(segment));
    std::vector<uint32_t> neutral, fromChars;
    const std::string prepared =
        SpeechEspeakText::Prepare(SpeechTextSegmenter::EngineText(text.data(), segment, neutral), markup, rules, fromChars);
    offsets.clear();
    for (uint32_t c : fromChars)
        offsets.push_back(neutral[c]);
    if (first)
        *first = segment;
    return prepared;
}

} // namespace

TEST(SpeechServiceText, SegmentsCoverTheTextInBoundedPieces)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "Sentence number " + std::to_string(i) + " goes on, and on. ";
    text += std::string(300, 'x') + "\xC3\xA4" + std::string(300, 'y'); // one endless word
    const std::vector<SpeechTextSegment> segments = Segments(text, 120);
    size_t expect = 0;
    for (const SpeechTextSegment& s : segments) {
        EXPECT_EQ(expect, s.begin);
        EXPECT_GT(s.end, s.begin);
        EXPECT_LE(s.end - s.begin, 120u);
        EXPECT_TRUE(s.utf8);
        // Never inside a UTF-8 character.
        if (s.end < text.size()) {
            EXPECT_NE(0x80, static_cast<unsigned char>(text[s.end]) & 0xC0) << s.end;
        }
        expect = s.end;
    }
    EXPECT_EQ(text.size(), expect);
    // Where sentences are at hand, segments end after one.
    EXPECT_TRUE(segments[0].endsSentence);
    EXPECT_EQ(". ", text.substr(segments[0].end - 2, 2));
}

TEST(SpeechServiceText, SegmentCutsPreferSentenceThenClauseThenSpace)
{
    struct Case {
        std::string text;
        std::string firstSegment;
    };
    const std::string pad(40, 'a');
    const Case cases[] = {
        {pad + " one. " + pad + ", two " + pad + pad, pad + " one. "},
        {pad + " one, two " + pad + " three " + pad + pad, pad + " one, "},
        {pad + " one two " + pad + pad, pad + " one two "},
        {pad + " line\n" + pad + " " + pad, pad + " line\n"},
    };
    for (const Case& c : cases) {
        const std::vector<SpeechTextSegment> segments = Segments(c.text, 100);
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(c.firstSegment, c.text.substr(0, segments[0].end)) << c.text;
    }
}

TEST(SpeechServiceText, EncodingIsDecidedPerSegmentAndMappedToCharacters)
{
    struct Case {
        std::string bytes;
        bool utf8;
        std::string engineText;
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {"K\xC3\xB6ln", true, "K\xC3\xB6ln", {0, 1, 3, 4, 5}},
        {"K\xF6ln", false, "K\xC3\xB6ln", {0, 1, 2, 3, 4}},  // Latin-1
        {"\xC0\x80", false, "\xC3\x80\xC2\x80", {0, 1, 2}},  // overlong: not UTF-8
        {std::string("a\0b", 3), true, "a b", {0, 1, 2, 3}}, // a zero byte is no end
    };
    for (const Case& c : cases) {
        const std::vector<SpeechTextSegment> segments = Segments(c.bytes, 500);
        ASSERT_EQ(1u, segments.size());
        EXPECT_EQ(c.utf8, segments[0].utf8);
        std::vector<uint32_t> offsets;
        EXPECT_EQ(c.engineText, SpeechTextSegmenter::EngineText(c.bytes.data(), segments[0], offsets));
        EXPECT_EQ(c.offsets, offsets);
    }
}

// espeak-ng overruns buffers on its stack with very long words and with long runs of
// letters standing alone before dots ("a.b.c."): the engine gets such text in pieces,
// split by spaces and line ends put in, never inside a character, an entity or a tag;
// taken out again, they leave the text as it was. Ordinary text goes unchanged.
TEST(SpeechServiceText, LongWordsAndDottedLetterRunsReachTheEngineInPieces)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string text;
        bool markup;
        bool changed;
    };
    const Case cases[] = {
        {"n." + std::string(200, 'a'), false, true},
        {repeat("a.", 150), false, true},
        {repeat(repeat("\xC3\xA9.", 10) + " ", 12), false, true},                           // é.é.é. ...
        {repeat(repeat("a.", 10) + "! ", 12), true, true},                                  // through sentence ends
        {"Cafe" + repeat("\xCC\x81", 120) + " x", false, true},                             // combining accents
        {"n." + repeat("\xE4\xB8\xAD", 80), false, true},                                   // 中中中...
        {"x" + repeat("&amp;", 40), true, true},                                            // never inside an entity
        {std::string(90, 'a') + "<break time=\"1s\"/>" + std::string(90, 'b'), true, true}, // nor a tag
        {"Dr. Smith, J. R. R. Tolkien and C. S. Lewis, e.g. this; i.e. that.", false, false},
        {repeat("a.", 36) + " a" + repeat("\xC3\xBF", 47), false, true},   // a long word after dotted letters
        {repeat("a.", 30) + " xyz " + std::string(95, 'b'), false, false}, // a word between ends their run
    };
    for (const Case& c : cases) {
        SpeechTextSegment segment;
        std::vector<uint32_t> offsets;
        const std::string engine = EspeakText(c.text, c.markup, 0, offsets, &segment);
        ASSERT_EQ(c.text.size(), segment.end) << c.text;
        // Characters put in are white space that the text does not have at their offset.
        std::string restored;
        size_t word = 0, longestWord = 0, dotted = 0, mostDotted = 0;
        // The engine's run of dotted letters, which a line end or a word of two letters
        // ends, and the word after it share one buffer.
        size_t runDotted = 0, mostShared = 0;
        bool plain = false, afterLetter = false;
        for (size_t k = 0, ch = 0; k < engine.size(); ++ch) {
            const size_t n = std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(engine[k])));
            const size_t tag = c.markup ? SpeechMarkup::TagLength(engine.data(), k, engine.size()) : 0;
            const bool added = (engine[k] == ' ' || engine[k] == '\n') && c.text[offsets[ch]] != engine[k];
            if (!added)
                restored += engine.substr(k, tag ? tag : n);
            if (tag) {
                ch += std::count_if(engine.begin() + k + 1, engine.begin() + k + tag,
                                    [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
                k += tag;
                continue;
            }
            const bool space = engine[k] == ' ' || engine[k] == '\n';
            word = space ? 0 : word + n;
            longestWord = std::max(longestWord, word);
            const bool letter = n > 1 || std::isalnum(static_cast<unsigned char>(engine[k]));
            if (space) {
                if (engine[k] == '\n' || plain)
                    runDotted = 0;
                plain = false;
            } else if (letter && !afterLetter && k + n < engine.size() && engine[k + n] == '.') {
                runDotted += n;
            }
            plain = plain || (letter && afterLetter);
            afterLetter = letter && !space;
            mostShared = std::max(mostShared, 2 * runDotted + word);
            if (engine[k] == '\n')
                dotted = 0;
            else if (k + n < engine.size() && engine[k + n] == '.' && (k == 0 || !std::isalnum(engine[k - 1])))
                mostDotted = std::max(mostDotted, dotted += n);
            k += n;
        }
        EXPECT_EQ(c.text, restored);
        EXPECT_EQ(c.changed, engine != c.text) << c.text;
        EXPECT_LE(longestWord, SpeechEspeakText::kMaxWordBytesHard) << c.text;
        EXPECT_LE(mostDotted, SpeechEspeakText::kMaxDottedLetterBytes) << c.text;
        EXPECT_LE(mostShared, SpeechEspeakText::kDottedRunAndWordBytes) << c.text;
        // Other engines get the text as it is.
        std::vector<uint32_t> neutral;
        const std::string asGiven = SpeechTextSegmenter::EngineText(c.text.data(), segment, neutral);
        if (!c.markup) {
            EXPECT_EQ(c.text, asGiven);
        }
    }
}

// espeak-ng reads freed memory on some texts that make it switch languages: a symbol
// touching another mark ('as="characters"'), a Devanagari run touching other characters
// ("न?य"), letters of two scripts in one word, an Indic digit of another script. Where
// the voice needs it, a space goes in, pointing at the character after it, and such
// digits and signs get a stand-in. Words, and marks without a symbol, stay as they are;
// in markup, tags are passed over and escapes and entities count as what they stand for.
TEST(SpeechServiceText, SpacesGoInWhereTheVoiceNeedsThem)
{
    const int symbols = SpeechSymbolSpacing::SymbolsApart, indic = SpeechSymbolSpacing::IndicRunsApart,
              standIns = SpeechSymbolSpacing::StandIns, scripts = SpeechSymbolSpacing::ScriptRunsApart,
              wordMarks = SpeechSymbolSpacing::WordMarksApart, cyrillic = SpeechSymbolSpacing::CyrillicWordMarksApart;
    struct Case {
        std::string text;
        bool markup;
        std::string engineText;
        int rules = SpeechSymbolSpacing::SymbolsApart;
    };
    const Case cases[] = {
        {"as=\"characters\"", false, "as= \"characters\""},
        {"12%). (=x) *[y]* +\xE2\x80\x9Cz\xE2\x80\x9D", false, "12% ). ( =x) * [y] * + \xE2\x80\x9Cz\xE2\x80\x9D"},
        {"as\xC2\xA9(x \xE2\x84\xA2. \xF0\x9F\x98\x80\xF0\x9F\x98\x80!", false,
         "as\xC2\xA9 (x \xE2\x84\xA2 . \xF0\x9F\x98\x80 \xF0\x9F\x98\x80 !"}, // \xC2\xA9 \xE2\x84\xA2 emoji
        {"\xE2\x98\x80\xEF\xB8\x8F(x", false, "\xE2\x98\x80 \xEF\xB8\x8F(x"}, // a selector after a symbol
        {"as\xA9(x", false, "as\xC2\xA9 (x"},
        {"1+\xC2\xA0+2", false, "1+ \xC2\xA0 +2"}, // a no-break space is no space to the engine // Latin-1
        {"as \xF0\x9F\x8F\xBD\xD8\x9E"
         "b",
         false,
         "as \xF0\x9F\x8F\xBD \xD8\x9E"
         "b"}, // a skin tone, an Arabic mark
        {"a == b, C++ and x+=1; 50 % (about); \"Hi,\" she said...", false,
         "a = = b, C+ + and x+ =1; 50 % (about); \"Hi,\" she said..."},
        {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87=(x", false,
         "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87= (x"}, // a vowel sign is part of the
                                                                                          // word
        {"x=<break/>(y <emphasis>a</emphasis>=b", true, "x=<break/> (y <emphasis>a</emphasis>=b"},
        {"x=<y z=&quot;w&#36;(v", true, "x= &lt;y z= &quot;w&#36; (v"},
        // Devanagari runs apart from what they touch: marks, Latin letters; a joiner and
        // the script's own signs stay.
        {"\xE0\xA4\xA8?\xE0\xA4\xAF \xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8???\xE0\xA4\xBF\xE0\xA4\xAF'\xE0\xA4\xBE a'b",
         false,
         "\xE0\xA4\xA8 ? \xE0\xA4\xAF \xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8 ??? \xE0\xA4\xBF\xE0\xA4\xAF ' \xE0\xA4\xBE "
         "a'b",
         indic},
        {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7 gah\xE0\xA4\xA6", false,
         "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7 gah \xE0\xA4\xA6", indic},
        {"\xE0\xA4\xA8?\xE0\xA4\xAF as=(x", false, "\xE0\xA4\xA8?\xE0\xA4\xAF as= (x", symbols},
        {"\xE0\xA4\xA8?\xE0\xA4\xAF as=(x", false, "\xE0\xA4\xA8 ? \xE0\xA4\xAF as=(x", indic},
        // Indic digits as ASCII ones, unreadable signs as spaces: "৳১২৩ hello ০, ৿!", "ক১২".
        {"\xE0\xA7\xB3\xE0\xA7\xA7\xE0\xA7\xA8\xE0\xA7\xA9 hello \xE0\xA7\xA6, \xE0\xA7\xBF!", false,
         " 123 hello 0,  !", standIns},
        {"\xE0\xA6\x95\xE0\xA7\xA7\xE0\xA7\xA8", false, "\xE0\xA6\x95 12", indic | standIns},
        {"a&#x9E6;&#2535;b &#xBA1;!", true, "a01b  !", standIns}, // written as entities
        {"a\xCF\xB6 x\xCE\x84y", false, "a  x y", standIns},      // Greek signs: ϶ ΄
        // Control characters; a skin tone between them is a symbol.
        {"a\x17\xF0\x9F\x8F\xBD\x01<b\tc", false, "a \xF0\x9F\x8F\xBD <b\tc", standIns | symbols},
        // Letters of two scripts in one word; marks, digits and joined signs stay.
        {"s\xD5\x8C"
         "e x\xD0\xB4"
         "2 \xD0\xBF'\xD1\x8F\xD1\x82\xD1\x8C, caf\xC3\xA9\xE2\x80\x94\xCE\xB1",
         false, "s \xD5\x8C e x \xD0\xB4 2 \xD0\xBF'\xD1\x8F\xD1\x82\xD1\x8C, caf\xC3\xA9\xE2\x80\x94\xCE\xB1",
         scripts},
        // Words of one script spread over blocks stay whole: Armenian, Persian, Amharic; a modifier
        // letter apostrophe is a mark.
        {"\xD5\xA2\xD5\xA1\xD6\x80\xD5\xA5\xD6\x82 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7 "
         "\xE1\x8A\xA2\xE1\x89\xB5\xE1\x8B\xAE\xE1\x8C\xB5\xE1\x8B\xAB \xD0\xBF\xCA\xBC\xD1\x8F\xD1\x82\xD1\x8C "
         "O\xCA\xBBzbek",
         false,
         "\xD5\xA2\xD5\xA1\xD6\x80\xD5\xA5\xD6\x82 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7 "
         "\xE1\x8A\xA2\xE1\x89\xB5\xE1\x8B\xAE\xE1\x8C\xB5\xE1\x8B\xAB \xD0\xBF\xCA\xBC\xD1\x8F\xD1\x82\xD1\x8C "
         "O\xCA\xBBzbek",
         scripts},
        // A question mark, apostrophe, full stop or comma inside a Korean, Greek, Armenian or
        // Gurmukhi word (in Greek not a full stop: "π.χ."); not in Latin or Cyrillic ones,
        // but in Cyrillic ones where the voice reads Cyrillic as foreign.
        {"\xEC\xA0\x95\xEB\xA7\x90?\xEB\x84\xA4 \xEA\xB0\x80?!\xEA\xB0\x80 \xEA\xB0\x80,\xEA\xB0\x80 "
         "\xCF\x83'\xCE\xB1\xCE\xB3\xCE\xB1\xCF\x80\xCF\x8E \xD6\x84.\xD6\x84 \xCF\x80.\xCF\x87. "
         "\xE0\xA8\x95\xE2\x80\x99\xE0\xA8\x95\xE0\xA8\xBE don't \xD0\xBF'\xD1\x8F\xD1\x82\xD1\x8C \xD1\x82.\xD0\xB5.",
         false,
         "\xEC\xA0\x95\xEB\xA7\x90? \xEB\x84\xA4 \xEA\xB0\x80?! \xEA\xB0\x80 \xEA\xB0\x80, \xEA\xB0\x80 \xCF\x83' "
         "\xCE\xB1\xCE\xB3\xCE\xB1\xCF\x80\xCF\x8E \xD6\x84. \xD6\x84 \xCF\x80.\xCF\x87. \xE0\xA8\x95\xE2\x80\x99 "
         "\xE0\xA8\x95\xE0\xA8\xBE don't \xD0\xBF'\xD1\x8F\xD1\x82\xD1\x8C \xD1\x82.\xD0\xB5.",
         wordMarks},
        {"\xD1\x87\xD1\x82\xD0\xBE?\xD0\xBD\xD0\xB5\xD1\x82 \xD0\xBF'\xD1\x8F\xD1\x82\xD1\x8C \xD1\x82.\xD0\xB5.",
         false,
         "\xD1\x87\xD1\x82\xD0\xBE? \xD0\xBD\xD0\xB5\xD1\x82 \xD0\xBF' \xD1\x8F\xD1\x82\xD1\x8C \xD1\x82. \xD0\xB5.",
         wordMarks | cyrillic},
    };
    for (const Case& c : cases) {
        SpeechTextSegment segment;
        std::vector<uint32_t> offsets;
        const std::string engine = EspeakText(c.text, c.markup, c.rules, offsets, &segment);
        EXPECT_EQ(c.engineText, engine) << c.text;
        // Each space put in points at the character after it (or is one's stand-in).
        for (size_t k = 0, ch = 0; k < engine.size(); ++ch) {
            if (engine[k] == ' ' && c.text[offsets[ch]] != ' ') {
                const unsigned char* at = reinterpret_cast<const unsigned char*>(c.text.data()) + offsets[ch];
                const bool standsIn = (c.rules & standIns) &&
                    (*at == '&' || // an entity
                     SpeechSymbolSpacing::StandIn(
                         Utf8::CodePoint(at, std::max<size_t>(1, Utf8::SequenceLength(*at)))) == ' ');
                EXPECT_TRUE(standsIn || offsets[ch] == offsets[ch + 1]) << c.text;
            }
            k += std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(engine[k])));
        }
        // Other engines get the text as it is.
        if (!c.markup && segment.utf8) {
            EXPECT_EQ(c.text, SpeechTextSegmenter::EngineText(c.text.data(), segment, offsets)) << c.text;
        }
    }
}

// The engine's positions count the text it reads, spaces and line ends put in included;
// mapped back, they count the characters of the text it was given.
TEST(SpeechServiceText, EspeakPositionsMapBackToTheTextGiven)
{
    struct Case {
        std::string text; // as given to the engine
        int position, length;
        std::string word; // the characters of the given text that the event covers
    };
    const Case cases[] = {
        {"C++ and x", 1, 4, "C++"},                       // "C+ + and x": the space put in is not counted
        {"C++ and x", 6, 3, "and"},                       // past the space put in
        {"as=(x y", 6, 1, "x"},                           // "as= (x y"
        {"\xE0\xA4\xA8?\xE0\xA4\xAF z", 7, 1, "z"}, // "न ? य z": characters, not bytes
        {std::string(120, 'a') + " b", 102, 1, "a"},      // after the space put in a long word
        {"x", 9, 3, ""},                                  // past the end
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> fromChars;
        SpeechEspeakText::Prepare(c.text, false, SpeechEspeakText::RulesFor("gmw/en"), fromChars);
        int position = c.position, length = c.length;
        SpeechEspeakText::MapBack(fromChars, position, length);
        std::u32string chars;
        for (size_t i = 0; i < c.text.size();) {
            const size_t n = std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(c.text[i])));
            chars.push_back(Utf8::CodePoint(reinterpret_cast<const unsigned char*>(c.text.data()) + i, n));
            i += n;
        }
        std::string word;
        for (int k = position - 1; k >= 0 && k < position - 1 + length && k < static_cast<int>(chars.size()); ++k)
            Utf8::Append(word, chars[static_cast<size_t>(k)]);
        EXPECT_EQ(c.word, word) << c.text << " at " << c.position;
    }
}

TEST(SpeechServiceText, WordLocatorReportsEachTrimmedTokenOnce)
{
    const std::string text = "\xC2\xBBHello,\xC2\xAB  world. 1234 well-known (x) -- end";
    SpeechTextSegment segment;
    segment.begin = 0;
    segment.end = text.size();
    SpeechWordLocator locator(text.data(), text.size());
    // Engine events: at a token, inside it, on the white space before one, several in one number.
    const size_t events[] = {0, 3, 10, 14, 16, 19, 20, 22, 24, 27, 29, 34, 36, 39, 42, 44};
    std::vector<std::string> words;
    for (size_t at : events) {
        size_t pos = 0, len = 0;
        if (locator.Locate(at, segment, pos, len))
            words.push_back(text.substr(pos, len));
    }
    const std::vector<std::string> expect = {"Hello", "world", "1234", "well-known", "x", "--", "end"};
    EXPECT_EQ(expect, words);
}

// Texts without spaces between their words: an event at each character gives each
// ideograph, and runs of other letters stop at ideographs, no-break spaces and CJK
// punctuation.
TEST(SpeechServiceText, WordLocatorSplitsIdeographsAndNoBreakSpaces)
{
    struct Case {
        std::string text;
        bool utf8;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82\xE4\xBB\x8A\xE5\xA4\xA9",
         true, // 你好世界。今天
         {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C", "\xE4\xBB\x8A", "\xE5\xA4\xA9"}},
        {"one\xC2\xA0two three", true, {"one", "two", "three"}},
        {"Wi-Fi\xE7\x9A\x84\xE5\xAF\x86\xE7\xA0\x81\xEF\xBC\x9F"
         "abc",
         true, // Wi-Fi的密码？abc
         {"Wi-Fi", "\xE7\x9A\x84", "\xE5\xAF\x86", "\xE7\xA0\x81", "abc"}},
        {"\xE3\x81\x93\xE3\x82\x93\xE4\xB8\x96",
         true,
         {"\xE3\x81\x93\xE3\x82\x93", "\xE4\xB8\x96"}}, // こん世: kana stay together
        {"one\xA0two", false, {"one", "two"}},          // Latin-1 no-break space
    };
    for (const Case& c : cases) {
        SpeechTextSegment segment;
        segment.begin = 0;
        segment.end = c.text.size();
        segment.utf8 = c.utf8;
        SpeechWordLocator locator(c.text.data(), c.text.size());
        std::vector<std::string> words;
        for (size_t at = 0; at < c.text.size(); ++at) {
            if (c.utf8 && (static_cast<unsigned char>(c.text[at]) & 0xC0) == 0x80)
                continue; // events come at characters
            size_t pos = 0, len = 0;
            if (locator.Locate(at, segment, pos, len))
                words.push_back(c.text.substr(pos, len));
        }
        EXPECT_EQ(c.expect, words) << c.text;
    }

    // A voice that takes a run of ideographs as one word says how far it reaches.
    const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82\xE4\xBB\x8A"; // 你好世界。今
    SpeechTextSegment segment;
    segment.begin = 0;
    segment.end = text.size();
    SpeechWordLocator locator(text.data(), text.size());
    size_t pos = 0, len = 0;
    ASSERT_TRUE(locator.Locate(0, segment, pos, len, 12));
    EXPECT_EQ(text.substr(pos, len), text.substr(0, 12));
    EXPECT_FALSE(locator.Locate(3, segment, pos, len, 12)) << "inside the word reported";
    ASSERT_TRUE(locator.Locate(15, segment, pos, len, text.size() + 40)) << "a length past the run";
    EXPECT_EQ(text.substr(pos, len), "\xE4\xBB\x8A");

    const std::string kana = "\xE3\x81\x93\xE3\x82\x93\xE4\xB8\x96 x"; // こん世 x
    SpeechTextSegment kanaSegment;
    kanaSegment.begin = 0;
    kanaSegment.end = kana.size();
    SpeechWordLocator kanaLocator(kana.data(), kana.size());
    ASSERT_TRUE(kanaLocator.Locate(0, kanaSegment, pos, len, kana.size()));
    EXPECT_EQ(kana.substr(pos, len), kana.substr(0, 9)) << "up to the space, not past it";
}

// Word ranges cover whole characters as a reader sees them, and a word that the voice
// places inside the one before (a phrase spoken as one) is the next word of the text.
// The events are those espeak-ng gives for these texts.
TEST(SpeechServiceText, WordLocatorKeepsClustersWholeAndFindsTheSecondWordOfAPhrase)
{
    struct Case {
        std::string text;
        std::vector<std::pair<int, int>> events;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.",
         {{1, 4}, {6, 5}, {12, 6}, {19, 4}, {20, 4}},
         {"Caf\xC3\xA9", "na\xC3\xAFve", "r\xC3\xA9sum\xC3\xA9", "d\xC3\xA9j\xC3\xA0", "vu"}},
        {"iPhone McDonald's per se ok",
         {{1, 1}, {2, 5}, {8, 2}, {10, 6}, {19, 3}, {20, 3}, {26, 2}},
         {"iPhone", "McDonald's", "per", "se", "ok"}},
        // Numbers and emoji sequences are several events at one place, not phrases.
        {"1234 vu", {{1, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}, {6, 2}}, {"1234", "vu"}},
        {"a \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 b", // a 👨‍👩‍👧 b
         {{1, 1}, {3, 5}, {4, 5}, {4, 5}, {4, 5}, {9, 1}},
         {"a", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "b"}},
        {"Good \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD job",
         {{1, 4}, {6, 2}, {9, 3}}, // 👍🏽
         {"Good", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "job"}},
        {"(\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD)", {{3, 1}}, {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}}, // at the modifier
        {"*\xEF\xB8\x8F\xE2\x83\xA3 x", {{1, 3}, {2, 3}, {5, 1}}, {"*\xEF\xB8\x8F\xE2\x83\xA3", "x"}}, // keycap *️⃣
        {"\xE4\xBD\xA0\xEF\xB8\x8F\xE5\xA5\xBD",
         {{1, 1}, {3, 1}}, // 你︀好: the selector stays
         {"\xE4\xBD\xA0\xEF\xB8\x8F", "\xE5\xA5\xBD"}},
        // A combining mark on white space is no word (events as espeak-ng gives them).
        {std::string("Dr. Sm\0 \xCC\x81", 10), {{1, 2}, {5, 2}, {9, 1}}, {"Dr", "Sm"}},
        // Nor is white space after a joiner part of a word.
        {"st\xE2\x80\x8D x", {{1, 3}, {5, 1}}, {"st\xE2\x80\x8D", "x"}},
        {"cafe\xCC\x81 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!",
         {{1, 5}, {5, 1}, {8, 1}}, // café (combining), 🇩🇪
         {"cafe\xCC\x81", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, LocatedWords(c.text, c.events)) << c.text;
}

// With markup the engine counts every character of the text, tags included: an event
// anywhere (here at every character) finds only the words, never a tag.
TEST(SpeechServiceText, WordLocatorFindsNoWordInTags)
{
    const std::string text = "<speak>Say <emphasis>this</emphasis><break time=\"2s\"/>now &amp; <prosody "
                             "rate=\"slow\">un<emphasis>der</emphasis></prosody> a<b</speak>";
    std::vector<std::pair<int, int>> events;
    for (int at = 1; at <= static_cast<int>(text.size()); ++at)
        events.push_back({at, 0});
    EXPECT_EQ((std::vector<std::string>{"Say", "this", "now", "&amp;", "un", "der", "a<b"}),
              LocatedWords(text, events, true));
    // Without markup the same text is words of its own.
    const std::vector<std::string> plain = LocatedWords(text, events, false);
    EXPECT_NE(plain.end(), std::find(plain.begin(), plain.end(), "emphasis>this</emphasis><break"));
}

// Only the elements of speech markup are tags; any other '<' is text, handed to the
// synthesizer escaped, and the words around it stay words of the text.
TEST(SpeechServiceText, OnlySpeechMarkupElementsAreTags)
{
    struct Case {
        std::string text;
        std::string engineText;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a<b and c>d", "a&lt;b and c&gt;d", {"a<b", "and", "c>d"}},
        {"x<speak>y</speak>", "x<speak>y</speak>", {"x", "y"}},
        {"<break time=\"1s\"/>go <break/>on", "<break time=\"1s\"/>go <break/>on", {"go", "on"}},
        {"<say-as interpret-as=\"characters\">ab</say-as> <sub alias=\"x\">y</sub>",
         "<say-as interpret-as=\"characters\">ab</say-as> <sub alias=\"x\">y</sub>",
         {"ab", "y"}},
        {"<p><s>one</s></p>\n<lang xml:lang=\"de\">zwei</lang> <mark name=\"m\"/>drei",
         "<p><s>one</s></p>\n<lang xml:lang=\"de\">zwei</lang> <mark name=\"m\"/>drei",
         {"one", "zwei", "drei"}},
        {"<voice gender=\"female\"><prosody pitch=\"high\">hi</prosody></voice>",
         "<voice gender=\"female\"><prosody pitch=\"high\">hi</prosody></voice>",
         {"hi"}},
        {"<audio src=\"a.wav\">beep</audio> <phoneme ph=\"a\">ah</phoneme>",
         "<audio src=\"a.wav\">beep</audio> <phoneme ph=\"a\">ah</phoneme>",
         {"beep", "ah"}},
        // Other names, other cases, names that only begin like an element, comments and
        // declarations, and a tag never closed are all text.
        {"if x<y then <b>z</b>", "if x&lt;y then &lt;b&gt;z&lt;/b&gt;", {"if", "x<y", "then", "b>z</b"}},
        {"<Break/>one <speaker>two", "&lt;Break/&gt;one &lt;speaker&gt;two", {"Break/>one", "speaker>two"}},
        {"<!-- c -->x <?xml v?>", "&lt;!-- c --&gt;x &lt;?xml v?&gt;", {"--", "c", "-->x", "xml", "v"}},
        {"<speak never closed", "&lt;speak never closed", {"speak", "never", "closed"}},
    };
    for (const Case& c : cases) {
        SpeechTextSegmenter segmenter(c.text.data(), c.text.size(), SpeechTextSegmenter::kMaxBytes, true);
        SpeechTextSegment segment;
        ASSERT_TRUE(segmenter.Next(segment));
        std::vector<uint32_t> offsets;
        EXPECT_EQ(c.engineText, SpeechTextSegmenter::EngineText(c.text.data(), segment, offsets)) << c.text;
        std::vector<std::pair<int, int>> events;
        for (int at = 1; at <= static_cast<int>(offsets.size()); ++at)
            events.push_back({at, 0});
        EXPECT_EQ(c.words, LocatedWords(c.text, events, true)) << c.text;
    }
}

// Marked-up texts are cut outside tags; an element open at a cut is closed before it
// and opened again after it, so each piece is markup that speaks as its part of the
// whole; what is not markup is escaped, and every engine character points back at the
// text.
TEST(SpeechServiceText, MarkupSegmentsReopenTheirElementsAndEscapeText)
{
    std::string text = "<prosody rate=\"slow\">";
    for (int i = 0; i < 30; ++i)
        text += "Word <emphasis level=\"strong\">number " + std::to_string(i) + "</emphasis> & more, ";
    text += "</prosody> end <x";
    SpeechTextSegmenter segmenter(text.data(), text.size(), 60, true);
    SpeechTextSegment segment;
    size_t expect = 0, pieces = 0;
    while (segmenter.Next(segment)) {
        ++pieces;
        EXPECT_EQ(expect, segment.begin);
        expect = segment.end;
        // Never inside a tag: the piece's tags are whole.
        size_t tagBegin, tagEnd;
        EXPECT_FALSE(SpeechMarkup::InTag(text.data(), 0, segment.end - 1, segment.end, tagBegin, tagEnd) &&
                     tagEnd > segment.end);
        if (segment.end < text.size()) {
            EXPECT_FALSE(SpeechMarkup::InTag(text.data(), 0, segment.end, text.size(), tagBegin, tagEnd) &&
                         tagBegin < segment.end)
                << text.substr(segment.begin, segment.end - segment.begin);
        }
        std::vector<uint32_t> offsets;
        const std::string engine = SpeechTextSegmenter::EngineText(text.data(), segment, offsets);
        const std::string own = text.substr(segment.begin, segment.end - segment.begin);
        // The elements open at the start are opened first, those open at the end closed last.
        EXPECT_EQ(0u, engine.find(segment.openTags));
        EXPECT_EQ(engine.size() - segment.closeTags.size(), engine.rfind(segment.closeTags));
        if (segment.begin > 0 && segment.end < text.size() - 20) {
            EXPECT_EQ(0u, segment.openTags.find("<prosody rate=\"slow\">")) << own;
            EXPECT_EQ(segment.closeTags.size() - 10, segment.closeTags.rfind("</prosody>")) << own;
        }
        // One offset a character and one more; escapes point at what they stand for.
        size_t chars = 0;
        for (unsigned char c : engine)
            chars += (c & 0xC0) != 0x80;
        ASSERT_EQ(chars + 1, offsets.size());
        for (size_t k = 0, ch = 0; k < engine.size(); ++k) {
            if ((static_cast<unsigned char>(engine[k]) & 0xC0) == 0x80)
                continue;
            if (engine.compare(k, 5, "&amp;") == 0 || engine.compare(k, 4, "&lt;") == 0) {
                EXPECT_EQ(engine.compare(k, 5, "&amp;") == 0 ? '&' : '<', own[offsets[ch]]);
            }
            ++ch;
        }
        EXPECT_EQ(std::string::npos, engine.find("& ")) << "a bare & is escaped";
        EXPECT_EQ(std::string::npos, engine.find("<x")) << "a '<' that starts no tag is escaped";
    }
    EXPECT_EQ(text.size(), expect);
    EXPECT_GT(pieces, 20u);

    // A start tag too long for the window is taken whole; unbalanced markup is cut as any.
    const std::string longTag = "<prosody pitch=\"" + std::string(120, 'x') + "\">a b c</emphasis> d";
    SpeechTextSegmenter whole(longTag.data(), longTag.size(), 40, true);
    ASSERT_TRUE(whole.Next(segment));
    EXPECT_EQ(longTag.find('>') + 1, segment.end);
    ASSERT_TRUE(whole.Next(segment));
    EXPECT_EQ("</prosody>", segment.closeTags);

    // Elements that are always empty are not re-opened, however they are written.
    SpeechMarkup::Elements elements;
    for (const char* tag : {"<speak>", "<break type=\"start\">", "<mark name=\"m\">", "<break time=\"1s\"/>",
                            "<!-- note -->", "<p>", "</speak>", "<s>"})
        elements.Follow(tag);
    EXPECT_EQ("<s>", elements.StartTags()) << "</speak> closes <p> opened inside it";
}
