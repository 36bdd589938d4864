// Tests of the service's text handling without the synthesizer: cutting a text into
// segments (bounded, at sensible places, never inside a UTF-8 character or a tag of
// markup), the text espeak-ng is given, and engine positions mapped back to the text.
// The words a reader sees and the tags of markup: SpeechServiceWordsTest.cpp.
#include "SpeechServiceTextFixture.h"

namespace {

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

} // namespace
