// Imports of text formats: how the readable text is put together (white space, breaks,
// control characters, chapter marks), plain text in its encodings, Markdown and web
// pages — each checked against the text a person would read, in order.
#include <gtest/gtest.h>

#include "import/DocumentImporter.h"
#include "import/MarkdownImporter.h"
#include "import/ReadableText.h"
#include "tests/fixtures/ImportFixtures.h"
#include "tests/unit/ImportTestSupport.h"

namespace {

// White space and breaks are held back until the next visible character arrives, which is why
// neither end of the result has any. A run made of spaces, tabs, newlines and dropped control
// characters comes out as one space, even when it is spread over two Append calls, as between
// "world" and "again" here.
TEST(ImportText, PiecesBecomeLinesAndParagraphsWithoutStraySpaceOrControls)
{
    ReadableText text(1000);
    text.LineBreak(); // nothing before the first word
    text.Append("  Hello,\t\n  world \x01\x7F");
    text.Append("\xC2\x85" "again\xEF\xBB\xBF!"); // C1 control, byte order mark
    text.ParagraphBreak();
    text.LineBreak(); // a smaller break asked for later does not shrink it
    text.Append("  second ");
    text.LineBreak();
    // FF can never occur in UTF-8, and C3 opens a two-byte sequence that the following calls do
    // not complete. Both come out as U+FFFD, so damaged input stays visible and does not swallow
    // the letters after it.
    text.Append("bad \xFF byte \xC3");
    text.Space();
    // A soft hyphen disappears without splitting its word, while a no-break space turns into an
    // ordinary one.
    text.Append("soft\xC2\xADhyphen\xC2\xA0nbsp");
    text.ParagraphBreak(); // nothing after the last word
    // Preformatted text keeps its indentation and inner tabs. CR LF and a lone CR become one
    // newline, three line ends in a row shrink to one blank line, the form feed becomes a
    // paragraph break, and the spaces at the very end are lost.
    const std::string preformatted = "  code\r\n\r\n\r\n    more\rend\f\x02x\t y  ";
    text.AppendPreformatted(preformatted.data(), preformatted.size());
    std::string out;
    std::vector<BookChapter> chapters;
    text.Finish(&out, &chapters);
    EXPECT_EQ(out, "Hello, world again!\n\nsecond\nbad \xEF\xBF\xBD byte \xEF\xBF\xBD softhyphen nbsp\n\n"
                   "  code\n\n    more\nend\n\nx\t y");
}

// The limit itself still fits: ten characters into a limit of 10 are no overflow, and the eleventh
// is what sets the flag.
TEST(ImportText, TheTextStopsAtItsLimit)
{
    ReadableText text(10);
    text.Append("0123456789");
    EXPECT_FALSE(text.Overflowed());
    text.Append("x");
    EXPECT_TRUE(text.Overflowed());
}

// A mark without a title takes its title from the text appended after it, so the pieces are named
// T0, T1 and so on by position. A mark also begins a new paragraph: with levels 1, 2, 2 the text
// is T0, T1 and T2 with blank lines between, which puts T1 at 2 + 2 = 4 and T2 at 8.
TEST(ImportText, ChaptersAreTheHighestLevelThatMarksTwoPlaces)
{
    struct Case {
        std::vector<int> levels;
        std::string expected;
    } cases[] = {
        {{1, 2, 2}, "T1@4|T2@8"},        // one level 1 (a document title), two level 2: level 2
        {{1, 2, 1, 2}, "T0@0|T2@8"},     // two level 1: level 1
        {{3}, "T0@0"},                   // only one: that one
        {{}, ""},
    };
    for (const Case& c : cases) {
        ReadableText text(1000);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            text.MarkChapter(c.levels[i]);
            text.Append("T" + std::to_string(i));
        }
        // The outline is here so that Titles can print the chapters; Finish fills just its chapter
        // list.
        BookOutline outline;
        std::string out;
        text.Finish(&out, &outline.chapters);
        EXPECT_EQ(Titles(outline), c.expected);
    }
}

// With true as the last argument the given title is written into the text as a paragraph of its
// own, unless the text after the mark already begins with it. That comparison overlooks case and a
// closing full stop: "CHAPTER TWO." counts as "Chapter Two", so the line appears once, while the
// chapter keeps the title it was given.
TEST(ImportText, AChapterTitleStandsFirstUnlessItsFirstLineSaysIt)
{
    ReadableText text(1000);
    text.MarkChapter(1, "One", true);
    text.Append("Text of one.");
    text.MarkChapter(1, "Chapter Two", true);
    text.Append("CHAPTER TWO.");
    text.ParagraphBreak();
    text.Append("Text of two, \xC3\xA9.");
    text.MarkChapter(1, "Three", true);
    text.MarkChapter(1, "Four \xC3\xA9", true); // two at one place: both titles, in order
    text.Append("Text.");
    std::string out;
    BookOutline outline;
    text.Finish(&out, &outline.chapters);
    EXPECT_EQ(out, "One\n\nText of one.\n\nCHAPTER TWO.\n\nText of two, \xC3\xA9.\n\nThree\n\nFour \xC3\xA9\n\nText.");
    // Offsets count characters: the é before them is one.
    EXPECT_EQ(Titles(outline), "One@0|Chapter Two@19|Three@50|Four \xC3\xA9@57");
}

// The indentation is already waiting when the mark arrives, so the chapter has to reach back to
// the start of its line. "Before." and the blank line are 9 characters; the offset is 9, where the
// two spaces begin, and not 11, where the H stands.
TEST(ImportText, AChapterInPreformattedTextBeginsAtItsLineNotAfterTheIndentation)
{
    ReadableText text(1000);
    text.Append("Before.");
    text.AppendPreformatted("\n  ", 3); // a heading inside a <pre> left open
    text.MarkChapter(1);
    text.Append("Heading");
    std::string out;
    BookOutline outline;
    text.Finish(&out, &outline.chapters);
    EXPECT_EQ(out, "Before.\n\n  Heading");
    EXPECT_EQ(Titles(outline), "Heading@9");
}

TEST(ImportText, PlainTextInEachEncodingReadsTheSame)
{
    // Accents, curly quotes and the euro sign all exist in Windows-1252, so this text survives
    // that encoding unchanged. Literals are split where a letter such as c would otherwise be read
    // as another digit of the hex escape before it.
    const std::string text = "Caf\xC3\xA9 \xE2\x80\x9C" "cr\xC3\xA8me\xE2\x80\x9D \xE2\x82\xAC 5.\nLine two.";
    // A whole sentence, because Windows-1251 and KOI8-R carry no mark and have to be told apart by
    // the bytes alone.
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
                                 "\xD0\xAD\xD1\x82\xD0\xBE \xD0\xBF\xD1\x80\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE\xD0\xB9 "
                                 "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 \xD0\xBD\xD0\xB0 "
                                 "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xBE\xD0\xBC "
                                 "\xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB5.";
    // The UTF-32LE mark begins with the same FF FE as the UTF-16LE one, so the longer mark has to
    // be recognised first. Marks and texts that hold NUL bytes are built with an explicit length,
    // since a plain literal would end at the first NUL.
    struct Case {
        const char* what;
        std::string bytes, expected;
    } cases[] = {
        {"UTF-8", text, text},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text, text},
        {"UTF-16LE with a mark", "\xFF\xFE" + fixtures::Encode(text, "UTF-16LE"), text},
        {"UTF-16BE with a mark", "\xFE\xFF" + fixtures::Encode(text, "UTF-16BE"), text},
        {"UTF-32LE with a mark", std::string("\xFF\xFE\0\0", 4) + fixtures::Encode(text, "UTF-32LE"), text},
        {"UTF-32BE with a mark", std::string("\0\0\xFE\xFF", 4) + fixtures::Encode(text, "UTF-32BE"), text},
        {"UTF-16LE without a mark", fixtures::Encode("Plain words here.\nMore.", "UTF-16LE"), "Plain words here.\nMore."},
        {"Windows-1252", fixtures::Encode(text, "WINDOWS-1252"), text},
        {"Windows-1251", fixtures::Encode(cyrillic, "WINDOWS-1251"), cyrillic},
        {"KOI8-R", fixtures::Encode(cyrillic, "KOI8-R"), cyrillic},
        {"CR LF and CR", "a\r\nb\rc\r\n\r\nd", "a\nb\nc\n\nd"},
        {"control characters", "a\x01" "b\x1B[0m\x7F\t\xC2\x9F" "c\v", "ab[0m\tc"},
        // A NUL this far in is a stray one, not the mark of a binary file.
        {"a late NUL", std::string(9000, 'x') + std::string("\0y", 2), std::string(9000, 'x') + "y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Import("file.txt", c.bytes).text, c.expected) << c.what;
}

// NUL bytes near the start make the input binary, in contrast to the late NUL of the test before.
// The name has no extension that could settle the format, and a refusal must leave the document's
// text empty.
TEST(ImportText, BytesThatAreNoTextAreRefused)
{
    // The length is given because the five NULs at the end would otherwise be cut off.
    const std::string binary("\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00", 12);
    ImportedDocument doc;
    ImportFailure failure;
    EXPECT_FALSE(DocumentImporter::ImportBytes("program", binary.data(), binary.size(), &doc, &failure));
    EXPECT_EQ(failure.error, ImportError::UnknownFormat);
    EXPECT_TRUE(doc.text.empty());
}

TEST(ImportText, MarkdownIsReadAsItsText)
{
    const ImportedDocument doc = Import("note.md", fixtures::Seeds("markdown")[0].second);
    EXPECT_EQ(doc.text, "Title with emphasis\n\n"
                        "Some text and strong text with a link and code and . A second line of the same paragraph.\n"
                        "A hard break.\n\n"
                        "Setext heading\n\n"
                        "item one\nitem two\nnested\n\n"
                        "quoted text\n\n"
                        "int main() { return 0; }\n\n"
                        "a\nb\nc | d\ne\n\n"
                        "Footnote.\n\n"
                        "snake_case and 2 * 3 = 6 & \xC2\xA9");
    // The title comes from the note's own data and not from its first heading, which is the
    // chapter below.
    EXPECT_EQ(doc.outline.title, "A Note");
    EXPECT_EQ(doc.outline.author, "Mark Down");
    EXPECT_EQ(Titles(doc.outline), "Title with emphasis@0");
}

// Inline leaves white space as it finds it: the dropped image leaves its leading space behind, and
// a tag turns into a space, hence the two spaces before "in".
TEST(ImportText, MarkdownInlineMarks)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"*a* **b** ***c*** _d_ __e__ ~~f~~", "a b c d e f"},
        {"snake_case_name and file_name.txt", "snake_case_name and file_name.txt"},
        {"2 * 3 = 6 and a * b", "2 * 3 = 6 and a * b"},
        {"\\*not emphasis\\* and \\_", "*not emphasis* and _"},
        {"`a *b* [c](d)` and ``x ` y``", "a *b* [c](d) and x ` y"},
        {"[text](http://x.org/a_(b)) [ref][r] [shortcut] [unknown]", "text ref shortcut [unknown]"},
        {"![alt](img.png) <https://x.org> <a@b.org> <span>in</span>", " https://x.org a@b.org  in "},
        {"&lt;tag&gt; &#65;&#x42; &nosuch;", "<tag> AB &nosuch;"},
    };
    // The second argument lists the reference labels that are defined. "[ref][r]" and "[shortcut]"
    // are found there and shrink to their text, while "[unknown]" is not and keeps its brackets.
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownImporter::Inline(c.in, {"r", "shortcut"}), c.out) << c.in;
}

TEST(ImportText, AWebPageIsReadAsItsText)
{
    const ImportedDocument doc = Import("page.html", fixtures::Seeds("html")[0].second);
    EXPECT_EQ(doc.text, "A page & its title\n\n"
                        "Heading one\n\n"
                        "First bold paragraph with \xC3\xA9ntities \xC3\xA9 \xE2\x98\xBA.\n\n"
                        "one\ntwo\nlines\n\n"
                        "a\nb\n\n"
                        "  code\n    indented\n\n"
                        "Heading two\n\n"
                        "Last.");
    EXPECT_EQ(doc.outline.title, "A page & its title");
    EXPECT_EQ(doc.outline.author, "Page Author");
    // The page title is put at the top of the text without being a chapter. Its 18 characters and
    // the blank line push the first heading to 20.
    EXPECT_EQ(Titles(doc.outline), "Heading one@20");
}

// The encoding may be declared in the page, given by a byte order mark, or missing altogether. In
// the last case bytes that are no valid UTF-8 are read as Windows-1252.
TEST(ImportText, AWebPageInALegacyEncodingIsDecoded)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"meta http-equiv", fixtures::Seeds("html")[1].second},
        {"meta charset", fixtures::Encode("<meta charset=\"windows-1252\"><p>Caf\xC3\xA9 cr\xC3\xA8me</p>", "WINDOWS-1252")},
        {"XML declaration", fixtures::Encode("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><html><body><p>Caf\xC3\xA9 "
                                             "cr\xC3\xA8me</p></body></html>",
                                             "ISO-8859-15")},
        {"none, not UTF-8", fixtures::Encode("<p>Caf\xC3\xA9 cr\xC3\xA8me</p>", "WINDOWS-1252")},
        {"UTF-16 with a mark", "\xFF\xFE" + fixtures::Encode("<p>Caf\xC3\xA9 cr\xC3\xA8me</p>", "UTF-16LE")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Import("page.htm", c.bytes).text, "Caf\xC3\xA9 cr\xC3\xA8me") << c.what;
}

TEST(ImportText, AnXhtmlFileIsReadAsXml)
{
    // A self-closed script (which an HTML parser would take as the start of one that
    // never ends) and HTML's named entities, which XHTML uses undeclared.
    const ImportedDocument doc = Import("page.xhtml", fixtures::Seeds("html")[2].second);
    // The bytes E2 80 94 are a long dash, U+2014, in UTF-8.
    EXPECT_EQ(doc.text, "Chapter\n\nX\n\nXHTML \xE2\x80\x94 text\n\nafter");
}

} // namespace
