// Imports of books and office documents: EPUB 2 and 3 (spine order, chapter titles
// from the navigation document or the NCX, protected books), FB2, ODT and DOCX (what is
// left out: notes, comments, deletions). Each is checked against the text a person would
// read, in order, with its chapters, title and author.
#include <gtest/gtest.h>

#include "import/DocumentImporter.h"
#include "tests/fixtures/ImportFixtures.h"
#include "tests/unit/ImportTestSupport.h"

namespace {

// Gives the caller the success flag and the failure, for cases that expect a refusal or print its
// reason.
bool TryImport(const std::string& name, const std::string& bytes, ImportedDocument* doc, ImportFailure* failure)
{
    return DocumentImporter::ImportBytes(name, bytes.data(), bytes.size(), doc, failure);
}

// The EPUB tests start from this book and change fields of their own copy before packing it. Five
// spine files make three chapters, as three of them have a contents title.
fixtures::Epub ThreeChapters(int version)
{
    fixtures::Epub book;
    book.version = version;
    book.title = "The Title &amp; More";
    book.author = "Jane Author";
    // Each entry holds the file name, the body, the contents title, the id the contents entry
    // points to, and that entry's level. With an empty title the file's text joins the chapter
    // before it, or stands ahead of the first chapter as the cover does.
    book.chapters = {
        {"cover.xhtml", "<p>Cover text.</p>", "", "", 1},
        // The chapter's own heading says its title: not written twice.
        {"one.xhtml", "<h1>Chapter One</h1><p>First&nbsp;words of the book.</p>", "Chapter One", "", 1},
        // No heading of its own: the title from the table of contents stands first.
        {"two.xhtml", "<p>Second chapter<a epub:type=\"noteref\" href=\"#n\">1</a> text.</p>"
                      "<aside epub:type=\"footnote\" id=\"n\"><p>A footnote.</p></aside>",
         "Chapter Two", "", 1},
        // In the spine but not in the contents: it goes on with chapter two.
        {"two-b.xhtml", "<p>More of two.</p>", "", "", 1},
        // An entry pointing into the middle of a file.
        {"three.xhtml", "<p>Before.</p><h2 id=\"c3\">Three</h2><p>Last chapter.</p>", "Chapter Three", "c3", 1},
    };
    return book;
}

TEST(ImportBook, AnEpubIsReadInSpineOrderWithItsChapters)
{
    // "Chapter One" stands once, since the file's heading equals its contents title. "Chapter
    // Three" stands above "Three", since those two differ, and after "Before." because its entry
    // points to the id c3. The footnote and its mark leave nothing.
    const std::string expected = "Cover text.\n\n"
                                 "Chapter One\n\nFirst words of the book.\n\n"
                                 "Chapter Two\n\nSecond chapter text.\n\nMore of two.\n\n"
                                 "Before.\n\nChapter Three\n\nThree\n\nLast chapter.";
    for (int version : {2, 3}) {
        const ImportedDocument doc = Import("book.epub", fixtures::EpubBytes(ThreeChapters(version)));
        EXPECT_EQ(doc.text, expected) << "EPUB " << version;
        // The number after @ is the chapter's start in the text. "Cover text." has 11 characters
        // and the blank line adds 2, hence 13; heading and paragraph with their breaks add 13 and
        // 26, hence 52.
        EXPECT_EQ(Titles(doc.outline), "Chapter One@13|Chapter Two@52|Chapter Three@110") << "EPUB " << version;
        EXPECT_EQ(doc.outline.title, "The Title & More");
        EXPECT_EQ(doc.outline.author, "Jane Author");
    }
}

TEST(ImportBook, WithoutContentsEachSpineFileIsAChapterAndNestedEntriesGiveWay)
{
    fixtures::Epub book = ThreeChapters(3);
    for (fixtures::EpubChapter& c : book.chapters)
        c.tocTitle.clear();
    // With no contents titles, each spine file starts a chapter named after its first text, be it
    // heading or paragraph. No title is added to the text then, so "More of two." starts at 52 +
    // 20 + 2 = 74.
    EXPECT_EQ(Titles(Import("book.epub", fixtures::EpubBytes(book)).outline),
              "Cover text.@0|Chapter One@13|Second chapter text.@52|More of two.@74|Before.@88");

    // Two top entries with one nested under the first: the top level makes the chapters.
    book = ThreeChapters(3);
    book.chapters[3].tocTitle = "Section";
    book.chapters[3].tocLevel = 2;
    book.chapters[4].tocLevel = 1;
    // The nested title makes no chapter but is still written into the text: "Section" and its
    // blank line add 9 characters, which moves Chapter Three from 110 to 119.
    EXPECT_EQ(Titles(Import("book.epub", fixtures::EpubBytes(book)).outline),
              "Chapter One@13|Chapter Two@52|Chapter Three@119");
}

TEST(ImportBook, AProtectedEpubGivesNoText)
{
    fixtures::Epub book = ThreeChapters(3);
    book.encrypted = true;
    ImportedDocument doc;
    ImportFailure failure;
    EXPECT_FALSE(TryImport("book.epub", fixtures::EpubBytes(book), &doc, &failure));
    EXPECT_EQ(failure.error, ImportError::Protected);
    EXPECT_TRUE(doc.text.empty());

    // Fonts obfuscated through encryption.xml do not protect the text.
    book = ThreeChapters(3);
    // This book has an encryption.xml too, but its one reference names the font. The importer must
    // look at what is listed there and not refuse a book merely because the file exists.
    book.extra = {{"META-INF/encryption.xml",
                   "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                   "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:CipherData>"
                   "<enc:CipherReference URI=\"OEBPS/font.otf\"/></enc:CipherData></enc:EncryptedData></encryption>"},
                  {"OEBPS/font.otf", "font"}};
    EXPECT_TRUE(TryImport("book.epub", fixtures::EpubBytes(book), &doc, &failure)) << failure.reason;
}

TEST(ImportBook, AnFb2BookIsReadWithItsSectionsAndWithoutItsNotes)
{
    const std::string body =
        "<title><p>The Book</p></title>"
        "<section><title><p>Chapter 1</p><p>The Start</p></title><epigraph><p>Wise words.</p>"
        "<text-author>Someone</text-author></epigraph><p>Text<a l:href=\"#n1\" type=\"note\">[1]</a> here.</p>"
        "<empty-line/><poem><stanza><v>Line one</v><v>Line two</v></stanza></poem></section>"
        "<section><title><p>Chapter 2</p></title><p>More &amp; more.</p>"
        "<section><p>An untitled part.</p></section></section>";
    // The notes go in as a second body ahead of the binary element. The position comes from a
    // second, identical string; if that held no binary element, find would give npos and insert
    // would throw.
    const std::string fb2 = fixtures::Fb2Bytes(body).insert(fixtures::Fb2Bytes(body).find("<binary"),
                                                            "<body name=\"notes\"><section id=\"n1\"><p>Note.</p>"
                                                            "</section></body>");
    const ImportedDocument doc = Import("book.fb2", fb2);
    EXPECT_EQ(doc.text, "The Book\n\nChapter 1\nThe Start\n\nWise words.\n\nSomeone\n\nText here.\n\n"
                        "Line one\nLine two\n\nChapter 2\n\nMore & more.\n\nAn untitled part.");
    // "The Book" and its blank line take 10 characters, so Chapter 1 starts at 10. The title's
    // second line, "The Start", is in the text but not in the chapter's name, and the untitled
    // nested section makes no chapter.
    EXPECT_EQ(Titles(doc.outline), "Chapter 1@10|Chapter 2@84");
    EXPECT_EQ(doc.outline.title, "A Book");
    EXPECT_EQ(doc.outline.author, "Anna Writer");

    // Its declared encoding.
    const auto seeds = fixtures::Seeds("fb2");
    // The seed is picked by position, so the second fb2 seed has to stay the one this text belongs
    // to. The expected bytes are UTF-8.
    EXPECT_EQ(Import("book.fb2", seeds[1].second).text,
              "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0\n\n\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82.");
}

TEST(ImportBook, AnOdtLeavesOutNotesCommentsAndDeletions)
{
    // The three spaces and the tab each come out as one space, while the line break stays a break.
    // The note goes with its mark and its body, so the full stop follows "four" directly. The
    // picture's title and description are not read as text either.
    const std::string text =
        "<text:tracked-changes><text:changed-region><text:deletion><text:p>deleted words</text:p></text:deletion>"
        "</text:changed-region></text:tracked-changes>"
        "<text:h text:outline-level=\"1\">First Heading</text:h>"
        "<text:p>One<text:s text:c=\"3\"/>two<text:tab/>three<text:line-break/>four<text:note text:note-class=\"footnote\">"
        "<text:note-citation>1</text:note-citation><text:note-body><text:p>A footnote.</text:p></text:note-body>"
        "</text:note>.<text:change text:change-id=\"c1\"/></text:p>"
        "<office:annotation><dc:creator>R</dc:creator><text:p>A comment.</text:p></office:annotation>"
        "<text:list><text:list-item><text:p>item one</text:p></text:list-item><text:list-item><text:p>item two</text:p>"
        "</text:list-item></text:list>"
        "<text:h text:outline-level=\"2\">Sub</text:h>"
        "<table:table><table:table-row><table:table-cell><text:p>cell 1</text:p></table:table-cell>"
        "<table:table-cell><text:p>cell 2</text:p></table:table-cell></table:table-row></table:table>"
        "<draw:frame><draw:image/><svg:title>Picture title</svg:title><svg:desc>Picture</svg:desc></draw:frame>"
        "<text:h text:outline-level=\"1\">Second <text:span>Heading</text:span></text:h><text:p>End.</text:p>";
    const ImportedDocument doc = Import("letter.odt", fixtures::OdtBytes(text, "The Title", "The Author"));
    EXPECT_EQ(doc.text, "First Heading\n\nOne two three\nfour.\n\nitem one\nitem two\n\nSub\n\ncell 1\ncell 2\n\n"
                        "Second Heading\n\nEnd.");
    // "Sub" has outline level 2 and stays out of the chapters, though its text is kept. The blocks
    // before "Second Heading", with their breaks, take 15 + 21 + 19 + 5 + 15 = 75 characters.
    EXPECT_EQ(Titles(doc.outline), "First Heading@0|Second Heading@75");
    EXPECT_EQ(doc.outline.title, "The Title");
    EXPECT_EQ(doc.outline.author, "The Author");
}

TEST(ImportBook, ADocxLeavesOutDeletionsFieldCodesAndFallbacks)
{
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"berschrift1\"/></w:pPr><w:r><w:t>Erstes Kapitel</w:t></w:r></w:p>\n"
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Kept </w:t></w:r>"
        "<w:del w:author=\"R\"><w:r><w:delText>deleted </w:delText></w:r></w:del>"
        "<w:ins w:author=\"R\"><w:r><w:t>inserted</w:t></w:r></w:ins>"
        "<w:moveFrom><w:r><w:t>moved away</w:t></w:r></w:moveFrom>"
        "<w:r><w:t xml:space=\"preserve\"> page </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
        "</w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:commentRangeStart w:id=\"0\"/><w:r><w:tab/><w:t>end</w:t>"
        "<w:br/><w:t>next line</w:t></w:r><w:commentRangeEnd w:id=\"0\"/></w:p>\n"
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>item one</w:t>"
        "</w:r></w:p><w:p><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>item two</w:t></w:r></w:p>\n"
        "<w:p><w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent><w:p><w:r><w:t>In a box</w:t></w:r></w:p>"
        "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>In a box</w:t>"
        "</w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>\n"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell 1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>cell 2</w:t></w:r>"
        "</w:p></w:tc></w:tr></w:tbl>\n"
        "<w:p><w:pPr><w:pStyle w:val=\"Kapitel\"/></w:pPr><w:r><w:t>Zweites Kapitel</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:r><w:t>Outlined</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Schluss.</w:t></w:r></w:p><w:sectPr/>";
    // The body names its styles by ids that are not English heading names, so the styles passed
    // along here are needed to tell which paragraphs are headings.
    const ImportedDocument doc =
        Import("letter.docx", fixtures::DocxBytes(body, fixtures::DocxHeadingStyles(), "Titel", "Autorin"));
    // Of the page field the result, 7, remains and the instruction is dropped. Inserted text
    // stays, deleted and moved-away text goes. "In a box" appears once, because Choice and
    // Fallback hold the same box and just one of them may be read.
    EXPECT_EQ(doc.text, "Erstes Kapitel\n\nKept inserted page 7 end\nnext line\n\nitem one\nitem two\n\nIn a box\n\n"
                        "cell 1\ncell 2\n\nZweites Kapitel\n\nOutlined\n\nSchluss.");
    // Outline levels in this format count from 0, so "Outlined" with the value 1 is a second-level
    // heading and makes no chapter. The second chapter starts at 16 + 36 + 19 + 10 + 15 = 96.
    EXPECT_EQ(Titles(doc.outline), "Erstes Kapitel@0|Zweites Kapitel@96");
    EXPECT_EQ(doc.outline.title, "Titel");
    EXPECT_EQ(doc.outline.author, "Autorin");
}

} // namespace
