// Tests of the document file codec without a window: the printed head, which files the
// reader refuses and why, how attribute values and text bytes are taken, and how a text
// part is handed over in one piece or in chunks. The real 131,072,000-byte boundary:
// DocumentCodecBoundaryTest.cpp.
#include "DocumentCodecFixture.h"

namespace {

// Checks DocumentCodec from both ends: HeadText and ParseHead on strings in memory, and ReadFile
// on small files written to a temporary folder. A file is an XML head, one zero byte and a
// UTF-32LE text part; the tests take the head first, then the ways a file is refused, then the
// text. Most are tables whose rows each run on fresh values and a fresh Recorder, which notes the
// sink calls in order, so a test can tell one replace from a replace followed by appends.
TEST(DocumentCodecHead, PrintsTheKnownRecordByteForByte)
{
    Values v;
    v.enginetype = 2;
    v.voicename = "English (Great Britain)";
    v.pitch = 3276800;
    v.speed = 11796480;
    v.volume = 65536;
    v.highlight = true;
    v.isxml = false;
    // The whole head is compared, so attribute order, indentation and the final newline are all
    // part of the format here.
    EXPECT_EQ(DocumentCodec::HeadText(v),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<NarrixDoc version=\"1.0.0\">\n"
              "    <NarrixVoice enginetype=\"2\" voicename=\"English (Great Britain)\" pitch=\"3276800\" "
              "speed=\"11796480\" volume=\"65536\" highlight=\"1\" isxml=\"0\" />\n"
              "    <NarrixContent />\n"
              "</NarrixDoc>\n");
}

TEST(DocumentCodecHead, EscapesVoiceNamesAndReadsThemBack)
{
    // A name that contains a double quote is printed between single quotes, and its own quotes are
    // escaped as well. Control bytes become two-digit hexadecimal references, while non-ASCII
    // UTF-8 bytes stay as they are.
    const struct {
        std::string name;
        std::string printed;
    } cases[] = {
        {"a&b", "voicename=\"a&amp;b\""},
        {"<x>", "voicename=\"&lt;x&gt;\""},
        {"K'iche'", "voicename=\"K&apos;iche&apos;\""},
        {"say \"hi\"", "voicename='say &quot;hi&quot;'"},
        {"tab\there\x01", "voicename=\"tab&#x09;here&#x01;\""},
        {"Norwegian Bokm\xC3\xA5l", "voicename=\"Norwegian Bokm\xC3\xA5l\""},
        {"M\xC4\x81ori", "voicename=\"M\xC4\x81ori\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Values v;
        v.voicename = c.name;
        v.enginetype = -1;
        // The extreme int values show that printing and parsing keep the full range, including the
        // minimum, whose magnitude does not fit in an int.
        v.pitch = INT_MIN;
        v.speed = INT_MAX;
        const std::string head = DocumentCodec::HeadText(v);
        // The spaces on both sides make sure that the match is the whole attribute, from its name
        // to its closing quote.
        EXPECT_NE(head.find(" " + c.printed + " "), std::string::npos) << head;
        Values back;
        ASSERT_EQ(DocumentCodec::ParseHead(head, &back), Status::Ok);
        EXPECT_EQ(back.voicename, c.name);
        EXPECT_EQ(back.enginetype, -1);
        EXPECT_EQ(back.pitch, INT_MIN);
        EXPECT_EQ(back.speed, INT_MAX);
    }
}

TEST_F(DocumentCodecFiles, RefusesEachKindOfDamage)
{
    // A valid text part follows the zero byte wherever a row has one to give, so the refusal comes
    // from the head and not from the text.
    const std::string text = U32(U"A") + kZeroChar;
    struct Case {
        std::string what;
        std::string bytes;
        Status expected;
    };
    // The rows also fix which status wins. A zero byte at the very start counts as a separator
    // after an empty head, so the result is NotXml and not NoSeparator. A head with only a
    // declaration or a comment gets past the XML check and fails for its missing root.
    std::vector<Case> cases = {
        {"empty file", "", Status::NoSeparator},
        {"head without zero byte", HeadWith(StandardAttributes()), Status::NoSeparator},
        {"nothing after the zero byte", HeadWith(StandardAttributes()) + std::string(1, '\0'), Status::NoText},
        {"zero byte first", std::string(1, '\0') + text, Status::NotXml},
        {"not XML", "just some words" + std::string(1, '\0') + text, Status::NotXml},
        {"unclosed element", "<NarrixDoc version=\"1.0.0\">\n<NarrixVoice" + std::string(1, '\0') + text,
         Status::NotXml},
        {"declaration only", "<?xml version=\"1.0\" ?>\n" + std::string(1, '\0') + text, Status::NoRootElement},
        {"comment only", "<!-- NarrixDoc -->\n" + std::string(1, '\0') + text, Status::NoRootElement},
        {"no NarrixVoice", "<NarrixDoc><NarrixContent /></NarrixDoc>" + std::string(1, '\0') + text,
         Status::NoVoiceElement},
        {"NarrixVoice not a child of the root",
         "<NarrixDoc><X><NarrixVoice enginetype=\"2\" voicename=\"v\" pitch=\"1\" speed=\"1\" volume=\"1\" "
         "highlight=\"1\" isxml=\"1\" /></X><NarrixContent /></NarrixDoc>" +
             std::string(1, '\0') + text,
         Status::NoVoiceElement},
        {"no NarrixContent",
         "<NarrixDoc><NarrixVoice enginetype=\"2\" voicename=\"v\" pitch=\"1\" speed=\"1\" volume=\"1\" "
         "highlight=\"1\" isxml=\"1\" /></NarrixDoc>" +
             std::string(1, '\0') + text,
         Status::NoContentElement},
        {"voicename missing", HeadWith(Without("voicename")) + std::string(1, '\0') + text, Status::NoVoiceName},
    };
    // Each of the six attributes gives five rows, one without it and four with a value that has no
    // leading number. With the 12 rows above that makes 42 cases. A missing number and a malformed
    // one share one status, unlike a missing voicename, which has its own.
    for (const char* attribute : {"enginetype", "pitch", "speed", "volume", "highlight", "isxml"}) {
        cases.push_back(
            {std::string(attribute) + " missing", HeadWith(Without(attribute)) + '\0' + text, Status::BadInteger});
        for (const char* bad : {"x1", "", "-", "one"})
            cases.push_back({std::string(attribute) + "=\"" + bad + "\"",
                             HeadWith(Replaced(attribute, bad)) + '\0' + text, Status::BadInteger});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        Values values;
        // Every case writes the same file name; opening the stream for output truncates the file,
        // so nothing of a longer earlier case remains.
        const Status status = Read(Write("damaged.t2s", c.bytes), &values, recorder.Sink());
        // Comparing the names instead of the enum values makes a failure print readable statuses.
        EXPECT_STREQ(DocumentCodec::StatusName(status), DocumentCodec::StatusName(c.expected));
        EXPECT_TRUE(recorder.calls.empty()) << "the text sink must not be touched";
    }
}

TEST_F(DocumentCodecFiles, RefusesWhatCannotBeRead)
{
    std::filesystem::create_directory(m_dir + "/folder.t2s");
    const std::string fifo = m_dir + "/fifo.t2s";
    // The FIFO has no writer, so a plain blocking open for reading would hang the test instead of
    // returning Unreadable.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {m_dir + "/missing.t2s", m_dir + "/folder.t2s", fifo, std::string()}) {
        SCOPED_TRACE(path);
        Recorder recorder;
        Values values;
        EXPECT_EQ(Read(path, &values, recorder.Sink()), Status::Unreadable);
        EXPECT_TRUE(recorder.calls.empty());
    }
}

TEST(DocumentCodecHead, TakesIntegerAttributesAsScanfDoes)
{
    // Parsing stops at the first character that is not part of the number, so "12abc" gives 12.
    // The engine type is narrowed to a short: 70000 - 65536 = 4464. The two flags become 1 for any
    // nonzero number, also for -1.
    const struct {
        const char* attribute;
        const char* value;
        int expected;
    } cases[] = {
        {"enginetype", "3", 3},
        {"enginetype", "-1", -1},
        {"enginetype", "12abc", 12},
        {"enginetype", "70000", static_cast<short>(70000)},
        {"pitch", " -5", -5},
        {"pitch", "+7", 7},
        {"pitch", "-2147483648", INT_MIN},
        {"speed", "11796480 wpm", 11796480},
        {"volume", "0", 0},
        {"highlight", "2", 1},
        {"highlight", "0", 0},
        {"highlight", "-1", 1},
        {"isxml", "2", 1},
        {"isxml", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=\"" + c.value + "\"");
        Values v;
        ASSERT_EQ(DocumentCodec::ParseHead(HeadWith(Replaced(c.attribute, c.value)), &v), Status::Ok);
        const std::string a = c.attribute;
        // The chain picks the field that the row names; the flags are converted to int so that one
        // comparison serves all rows.
        const int got = a == "enginetype" ? v.enginetype
            : a == "pitch"                ? v.pitch
            : a == "speed"                ? v.speed
            : a == "volume"               ? v.volume
            : a == "highlight"            ? int(v.highlight)
                                          : int(v.isxml);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(DocumentCodecHead, AcceptsHeadsTheXmlLoaderAccepts)
{
    // Pitch, speed and volume differ from one another, and so do the two flags, so a parser that
    // mixed up fields would fail the checks below.
    const std::string voice =
        "<NarrixVoice enginetype=\"1\" voicename=\"v\" pitch=\"4\" speed=\"5\" volume=\"6\" highlight=\"0\" "
        "isxml=\"1\" />";
    // In the line-ending row, CR LF and a lone CR each turn into one LF. The last two rows show
    // that the declared encoding decides what a reference becomes: &#xE5; gives the two bytes C3
    // A5 under UTF-8, but the single byte E5 when no encoding is declared.
    const struct {
        const char* what;
        std::string head;
        std::string voicename;
    } cases[] = {
        {"other root name and version", "<Other version=\"9.9\">" + voice + "<NarrixContent /></Other>", "v"},
        {"no declaration, one line", "<NarrixDoc>" + voice + "<NarrixContent/></NarrixDoc>", "v"},
        {"content before voice", "<NarrixDoc><NarrixContent>x</NarrixContent>" + voice + "</NarrixDoc>", "v"},
        {"byte-order mark and CR LF",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<NarrixDoc version=\"1.0.0\">\r\n    " + voice +
             "\r\n    <NarrixContent />\r\n</NarrixDoc>\r\n",
         "v"},
        {"CR LF inside the name becomes LF",
         "<NarrixDoc><NarrixVoice enginetype=\"1\" voicename=\"a\r\nb\rc\" pitch=\"4\" speed=\"5\" volume=\"6\" "
         "highlight=\"0\" isxml=\"1\" /><NarrixContent /></NarrixDoc>",
         "a\nb\nc"},
        {"character references in a UTF-8 head",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><NarrixDoc><NarrixVoice enginetype=\"1\" "
         "voicename=\"&#xE5;&#229;&amp;\" pitch=\"4\" speed=\"5\" volume=\"6\" highlight=\"0\" isxml=\"1\" />"
         "<NarrixContent /></NarrixDoc>",
         "\xC3\xA5\xC3\xA5&"},
        {"character references without a declared encoding give single bytes",
         "<NarrixDoc><NarrixVoice enginetype=\"1\" voicename=\"&#xE5;&amp;\" pitch=\"4\" speed=\"5\" "
         "volume=\"6\" highlight=\"0\" isxml=\"1\" /><NarrixContent /></NarrixDoc>",
         "\xE5&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Values v;
        // ParseHead gets the head alone, without the zero byte that separates it from the text in
        // a file.
        ASSERT_EQ(DocumentCodec::ParseHead(c.head, &v), Status::Ok);
        EXPECT_EQ(v.enginetype, 1);
        EXPECT_EQ(v.voicename, c.voicename);
        EXPECT_EQ(v.pitch, 4);
        EXPECT_EQ(v.speed, 5);
        EXPECT_EQ(v.volume, 6);
        EXPECT_FALSE(v.highlight);
        EXPECT_TRUE(v.isxml);
    }
}

TEST(DocumentCodecHead, DecodesVoiceNamesAsUtf8)
{
    // Bad input is replaced and never refused. The encoded surrogate gives three replacement
    // characters, one for each of its bytes, and the overlong pair gives two.
    const struct {
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"", L""},
        {"Norwegian Bokm\xC3\xA5l", L"Norwegian Bokm\u00E5l"},
        {"M\xC4\x81ori", L"M\u0101ori"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"caf\xE9", L"caf\uFFFD"},                 // Latin-1 byte
        {"a\xC3", L"a\uFFFD"},                     // cut sequence
        {"\xED\xA0\x80x", L"\uFFFD\uFFFD\uFFFDx"}, // encoded surrogate
        {"\xC0\xAF", L"\uFFFD\uFFFD"},             // overlong
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(DocumentCodec::DecodeVoiceName(c.bytes).ToStdWstring(), c.expected);
    }
    // The opposite direction, from a wide string to bytes, is checked with a 2-byte and a 4-byte
    // character.
    EXPECT_EQ(DocumentCodec::VoiceNameBytes(wxString(L"M\u0101ori \U0001F600")), "M\xC4\x81ori \xF0\x9F\x98\x80");
}

TEST_F(DocumentCodecFiles, TakesTheTextUpToItsFirstZeroCharacter)
{
    // One to three bytes left over after the last whole character are dropped. A part of only 3
    // bytes is therefore an empty text with status Ok, whereas a file with no bytes at all after
    // the separator is refused with NoText. In the last row 0x110000, 0xD800, 0xDFFF and
    // 0xFFFFFFFF are replaced, but 0x10FFFF, the highest valid character, is kept.
    const struct {
        const char* what;
        std::string part;
        std::wstring expected;
    } cases[] = {
        {"empty", kZeroChar, L""},
        {"lines", U32(U"one\ntwo\n\nthree") + kZeroChar, L"one\ntwo\n\nthree"},
        {"non-ASCII and emoji", U32(U"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600") + kZeroChar,
         L"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600"},
        {"zero character cuts", U32(U"ab") + kZeroChar + U32(U"cd") + kZeroChar, L"ab"},
        {"no terminating zero", U32(U"ab"), L"ab"},
        {"1 trailing byte", U32(U"ab") + "x", L"ab"},
        {"2 trailing bytes", U32(U"ab") + "xy", L"ab"},
        {"3 trailing bytes", U32(U"ab") + "xyz", L"ab"},
        {"only 3 bytes", "xyz", L""},
        {"invalid values",
         U32(U"a") + std::string("\x00\x00\x11\x00", 4) + std::string("\x00\xD8\x00\x00", 4) +
             std::string("\xFF\xDF\x00\x00", 4) + std::string("\xFF\xFF\xFF\xFF", 4) +
             std::string("\xFF\xFF\x10\x00", 4) + kZeroChar,
         L"a\uFFFD\uFFFD\uFFFD\uFFFD\U0010FFFF"},
    };
    // Long enough that the odd values and the zero lie past the first runs of characters
    // that the decoder checks as a whole.
    std::u32string longText(300, U'a');
    longText[70] = 0xD800;
    longText[130] = 0x110000;
    longText[250] = 0; // alone in its run
    // The zero at index 250 ends the text there, so 250 characters are expected and the 49 after
    // the zero are dropped.
    std::wstring longExpected(250, L'a');
    longExpected[70] = longExpected[130] = L'\uFFFD';
    std::vector<std::tuple<const char*, std::string, std::wstring>> rows;
    for (const auto& c : cases)
        rows.emplace_back(c.what, c.part, c.expected);
    rows.emplace_back("long text", U32(longText), longExpected);

    const std::string head = HeadWith(StandardAttributes());
    for (const auto& [what, part, expected] : rows) {
        SCOPED_TRACE(what);
        Recorder recorder;
        Values values;
        ASSERT_EQ(Read(Write("text.t2s", head + '\0' + part), &values, recorder.Sink()), Status::Ok);
        // Every part here is far below the read limit, so even an empty text arrives as exactly
        // one replace.
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].first, 'R');
        EXPECT_EQ(recorder.calls[0].second, expected);
        // The decoder called directly on the same bytes must agree with what the file reader
        // handed over.
        EXPECT_EQ(
            DocumentCodec::DecodeText(reinterpret_cast<const unsigned char*>(part.data()), part.size()).ToStdWstring(),
            expected);
    }
}

TEST_F(DocumentCodecFiles, FindsTheZeroByteWhereverTheHeadEnds)
{
    // Heads padded with a comment so that the zero byte falls around the scan's block
    // size, and beyond what the scan keeps (the head is then read again).
    const std::string head = HeadWith(StandardAttributes());
    // The size is also the offset of the zero byte: 65535 is the last byte of the first 64 KiB,
    // and 65536 the first byte after it.
    for (size_t size : {size_t(65535), size_t(65536), size_t(65537), size_t(3) << 20}) {
        SCOPED_TRACE(size);
        // The 7 is the length of the comment marks, 4 to open and 3 to close.
        const std::string padded = head + "<!--" + std::string(size - head.size() - 7, 'x') + "-->";
        ASSERT_EQ(padded.size(), size);
        Recorder recorder;
        Values values;
        ASSERT_EQ(Read(Write("long-head.t2s", padded + '\0' + U32(U"ok") + kZeroChar), &values, recorder.Sink()),
                  Status::Ok);
        EXPECT_EQ(values.voicename, "English (Great Britain)");
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].second, L"ok");
    }
    // A file whose first zero byte comes after 16 MiB is no document: its "head" is not
    // read in.
    const std::string tooLong = head + "<!--" + std::string((size_t(16) << 20) - head.size() - 6, 'x') + "-->";
    Recorder recorder;
    Values values;
    EXPECT_EQ(Read(Write("too-long-head.t2s", tooLong + '\0' + U32(U"ok") + kZeroChar), &values, recorder.Sink()),
              Status::NotXml);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DocumentCodecFiles, HandsLongTextsOverInChunks)
{
    // With a limit of 8 bytes (2 characters) instead of 131,072,000.
    const struct {
        // "abcdef" with its zero is 28 bytes, read as 8, 8, 8 and 4; the last piece holds only the
        // zero and is still appended, as an empty string. In the last row the zero ends just the
        // chunk it is in, so "cd" and "ef" still follow.
        const char* what;
        std::string part;
        std::vector<std::pair<char, std::wstring>> expected;
    } cases[] = {
        {"exactly the limit", U32(U"a") + kZeroChar, {{'R', L"a"}}},
        {"one byte over", U32(U"a") + kZeroChar + "x", {{'R', L""}, {'A', L"a"}, {'A', L""}}},
        {"three chunks",
         U32(U"abcdef") + kZeroChar,
         {{'R', L""}, {'A', L"ab"}, {'A', L"cd"}, {'A', L"ef"}, {'A', L""}}},
        {"zero cuts within its chunk only",
         U32(U"a") + kZeroChar + U32(U"cdef"),
         {{'R', L""}, {'A', L"a"}, {'A', L"cd"}, {'A', L"ef"}}},
    };
    const std::string head = HeadWith(StandardAttributes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        Values values;
        ASSERT_EQ(Read(Write("chunks.t2s", head + '\0' + c.part), &values, recorder.Sink(), 8), Status::Ok);
        // Comparing the full list of calls also checks their order: a text over the limit starts
        // with an empty replace, which clears the old text before the first append.
        EXPECT_EQ(recorder.calls, c.expected);
    }
}

} // namespace
