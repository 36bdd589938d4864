// Tests of the service's text handling, continued (see SpeechServiceTextTest.cpp):
// turning engine word positions into the words a reader sees (trimmed tokens,
// ideographs, clusters, nothing in tags), and which elements of speech markup are tags
// and how segments of markup reopen them.
#include "SpeechServiceTextFixture.h"

namespace {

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

} // namespace
