// Imports of PDFs drawn with cairo: reading order (columns), lines joined into
// paragraphs, hyphenated words joined, page breaks, running heads, feet and page numbers
// left out, contents without dot leaders; a PDF that needs a password and one without a
// text layer say so.
#include <gtest/gtest.h>

#include "import/DocumentImporter.h"
#include "import/PdfImporter.h"
#include "import/ReadableText.h"
#include "tests/fixtures/ImportFixtures.h"

namespace {

ImportFailure Failure(const std::string& bytes)
{
    ImportedDocument doc;
    ImportFailure failure;
    EXPECT_FALSE(DocumentImporter::ImportBytes("file.pdf", bytes.data(), bytes.size(), &doc, &failure));
    EXPECT_TRUE(doc.text.empty());
    return failure;
}

TEST(ImportPdf, LinesBecomeParagraphsInReadingOrder)
{
    using fixtures::PdfLine;
    const std::vector<fixtures::PdfPage> pages = {
        {
            {72, 40, 9, "The Running Head"},
            {72, 100, 18, "A Heading"},
            // A paragraph of three lines, a word hyphenated across the first line end,
            // its last line short.
            {72, 140, 11, "The first paragraph runs over three lines, and a word is hyph-"},
            {72, 154, 11, "enated at the end of the first one, and the lines are joined"},
            {72, 168, 11, "into one paragraph."},
            // The next one follows without a gap: its short last line ends it too.
            {72, 182, 11, "A second paragraph follows the first one without a gap, and it"},
            {72, 196, 11, "ends with a short line."},
            {72, 230, 11, "After a gap."},
            // Two columns: the left one is read before the right one.
            {72, 300, 11, "Left column, first line"},
            {72, 314, 11, "left column, second line."},
            {320, 300, 11, "Right column, first line"},
            {320, 314, 11, "right column, second line."},
            {297, 800, 9, "- 1 -"},
        },
        {
            {72, 40, 9, "The Running Head"},
            {72, 100, 11, "A paragraph on the second page, cut by the page break"},
            {297, 800, 9, "- 2 -"},
        },
        {
            {72, 40, 9, "The Running Head"},
            {72, 100, 11, "goes on as a paragraph of its own."},
            {297, 800, 9, "- 3 -"},
        },
    };
    ImportedDocument doc;
    ImportFailure failure;
    const std::string pdf = fixtures::PdfBytes(pages, "Made Up");
    ASSERT_TRUE(DocumentImporter::ImportBytes("paper.pdf", pdf.data(), pdf.size(), &doc, &failure)) << failure.reason;
    EXPECT_EQ(doc.text, "A Heading\n\n"
                        "The first paragraph runs over three lines, and a word is hyphenated at the end of the first "
                        "one, and the lines are joined into one paragraph.\n\n"
                        "A second paragraph follows the first one without a gap, and it ends with a short line.\n\n"
                        "After a gap.\n\n"
                        "Left column, first line left column, second line.\n\n"
                        "Right column, first line right column, second line.\n\n"
                        "A paragraph on the second page, cut by the page break\n\n"
                        "goes on as a paragraph of its own.");
    EXPECT_EQ(doc.outline.title, "Made Up");
}

TEST(ImportPdf, ContentsEntriesStandOnLinesOfTheirOwn)
{
    std::vector<PdfImporter::Page> pages(1);
    pages[0] = {"Contents",
                "1. Introduction .................... 1",
                "2. Going on . . . . . . . . . . . . . xii",
                "",
                "Text that follows the contents and runs on",
                "over two lines."};
    ReadableText text(1000);
    PdfImporter::Assemble(pages, text);
    std::string out;
    std::vector<BookChapter> chapters;
    text.Finish(&out, &chapters);
    EXPECT_EQ(out, "Contents\n1. Introduction\n2. Going on\n\nText that follows the contents and runs on over two lines.");
}

TEST(ImportPdf, APasswordOrAScanIsSaidAndABrokenFileIsDamaged)
{
    EXPECT_EQ(Failure(fixtures::PasswordPdfBytes()).error, ImportError::PasswordProtected);
    EXPECT_EQ(Failure(fixtures::ScannedPdfBytes()).error, ImportError::NoText);
    std::string broken = fixtures::PdfBytes({{{72, 100, 11, "text"}}});
    broken.resize(40);
    EXPECT_EQ(Failure(broken).error, ImportError::Damaged);
}

TEST(ImportPdf, ALongBookReadsTheSameOnEveryThread)
{
    // More pages than one thread takes: the text comes out in page order, each page's
    // number and the running head gone, hyphenated words whole.
    const std::string pdf = fixtures::BookPdfBytes(40);
    ImportedDocument doc;
    ImportFailure failure;
    ASSERT_TRUE(DocumentImporter::ImportBytes("book.pdf", pdf.data(), pdf.size(), &doc, &failure));
    EXPECT_EQ(doc.text.find("A Book Made For Measuring"), std::string::npos);
    EXPECT_EQ(doc.text.find("-"), std::string::npos);
    EXPECT_EQ(doc.text.find("\n40\n"), std::string::npos);
    EXPECT_EQ(doc.text.compare(0, 30, "the reader listens while every"), 0);
    // Paragraphs of six lines each, none cut inside a page, also where the layout joined a
    // paragraph's short last line to the hyphenated line before it.
    size_t paragraphs = 0;
    for (size_t at = doc.text.find("\n\n"); at != std::string::npos; at = doc.text.find("\n\n", at + 2))
        ++paragraphs;
    EXPECT_GT(paragraphs, 40u * 5);
    EXPECT_NE(doc.text.find("understanding"), std::string::npos);
}

} // namespace
