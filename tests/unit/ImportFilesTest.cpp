// The import's entry point: which format a file is taken for, and every way a file can
// fail — unreadable, a folder, a FIFO, too large, unknown, damaged, a zip bomb, password
// protected — with nothing imported. Hostile XML: no external entity or DTD is loaded,
// declared entities cannot multiply into gigabytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

#include "import/DocumentImporter.h"
#include "tests/fixtures/ImportFixtures.h"
#include "tests/fuzz/ImportContract.h"

namespace {

using Format = DocumentImporter::Format;

// Gives each test its own folder and removes it with its contents afterwards. Tests place input
// there with Write and hand the path to Fails, which checks what must hold for every refusal.
class ImportFiles : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-import-XXXXXX";
        folder = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        fixtures::WriteFiles(folder, {{name, bytes}});
        return folder + "/" + name;
    }
    // Imports the file; expects failure and returns it, with the output left empty.
    ImportFailure Fails(const std::string& path, const ImportLimits& limits = ImportLimits())
    {
        ImportedDocument doc;
        // The old text tells an importer that clears its output from one that returns early and
        // leaves it alone.
        doc.text = "old";
        ImportFailure failure;
        EXPECT_FALSE(DocumentImporter::ImportFile(path, &doc, &failure, limits)) << path;
        EXPECT_TRUE(doc.text.empty() && doc.outline.chapters.empty()) << path;
        EXPECT_NE(failure.reason, nullptr);
        return failure;
    }
    std::string folder;
};

TEST_F(ImportFiles, TheFormatComesFromTheMarksThenTheNameThenTheStart)
{
    const std::string pdf = fixtures::PdfBytes({{{72, 100, 11, "x"}}});
    const std::string epub = fixtures::EpubBytes(fixtures::Epub());
    const std::string odt = fixtures::OdtBytes("<text:p>x</text:p>");
    const std::string docx = fixtures::DocxBytes("");
    // Clear marks in the contents win over a misleading name, as with the PDF called a.txt.
    // Without marks a known extension decides, so plain words in a.html are Html; failing that,
    // the start of the contents does. The exception is a.t2s, whose name wins even over PDF bytes.
    struct Case {
        const char* name;
        std::string bytes;
        Format format;
    } cases[] = {
        {"a.pdf", pdf, Format::Pdf},
        {"a.txt", pdf, Format::Pdf}, // a downloaded PDF saved under another name
        {"a", epub, Format::Epub},
        {"a.zip", odt, Format::Odt},
        {"a", docx, Format::Docx},
        {"a.docx", docx, Format::Docx},
        {"a.zip", fixtures::Zip({{"x.txt", "x"}}), Format::Unknown},
        {"A.TXT", "text", Format::PlainText},
        {"a.text", "text", Format::PlainText},
        {"a.md", "# x", Format::Markdown},
        {"a.Markdown", "# x", Format::Markdown},
        {"a.htm", "<p>", Format::Html},
        {"a.html", "text", Format::Html},
        {"a.xhtml", "<p/>", Format::Xhtml},
        {"a.fb2", "<?xml?>", Format::Fb2},
        {"a.t2s", pdf, Format::NarrixDocument},
        {"a.log", "  <!DOCTYPE HTML><html>", Format::Html},
        {"a", "<?xml version=\"1.0\"?>\n<FictionBook>", Format::Fb2},
        {"a", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NarrixDoc version=\"1.0.0\">", Format::NarrixDocument},
        {"a", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">", Format::Xhtml},
        {"README", "Just text", Format::PlainText},
        {"folder.d/README", "Just text", Format::PlainText},
        {"a.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), Format::Unknown},
    };
    // Case does not matter in extensions or in the DOCTYPE, and leading spaces are skipped. The
    // dot in folder.d/README belongs to the folder and gives no extension.
    for (const Case& c : cases)
        EXPECT_EQ(DocumentImporter::FormatOf(c.name, c.bytes.data(), c.bytes.size()), c.format) << c.name;

    EXPECT_TRUE(DocumentImporter::IsNarrixDocument(Write("doc.T2S", "anything")));
    EXPECT_TRUE(DocumentImporter::IsNarrixDocument(
        Write("noext", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NarrixDoc version=\"1.0.0\">")));
    // The txt extension settles the format before the start is looked at, so the NarrixDoc tag
    // does not count here. In the extensionless file above it does.
    EXPECT_FALSE(DocumentImporter::IsNarrixDocument(Write("doc.txt", "<?xml?><NarrixDoc>")));
    EXPECT_FALSE(DocumentImporter::IsNarrixDocument(folder + "/missing"));
}

TEST_F(ImportFiles, AFileThatCannotBeReadSaysWhy)
{
    EXPECT_EQ(Fails(folder + "/missing.txt").systemError, ENOENT);
    EXPECT_EQ(Fails(folder).systemError, EISDIR);
    // A plain open of a FIFO for reading blocks until someone opens it for writing, which nobody
    // does here. The importer has to notice the file type without waiting.
    ASSERT_EQ(mkfifo((folder + "/fifo.txt").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fails(folder + "/fifo.txt").systemError, ImportFailure::kNotRegularFile);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "waited on a FIFO";
    // Root can read a file whatever its mode, so the import would succeed and the case is left
    // out.
    if (geteuid() != 0) {
        const std::string locked = Write("locked.txt", "text");
        chmod(locked.c_str(), 0);
        EXPECT_EQ(Fails(locked).systemError, EACCES);
    }
    for (const ImportFailure& f : {Fails(folder + "/missing.txt"), Fails(folder)})
        EXPECT_EQ(f.error, ImportError::Unreadable);
}

TEST_F(ImportFiles, EachBrokenOrHostileFileGetsItsReason)
{
    // The contents title "Pictures" must not count as text when the chapter itself holds just an
    // image.
    fixtures::Epub noText;
    noText.chapters = {{"pic.xhtml", "<p><img src=\"a.png\"/></p>", "Pictures", "", 1}};
    // A zip keeps its directory of entries at the end, so cutting off the second half loses it.
    std::string truncatedEpub = fixtures::EpubBytes(fixtures::Epub());
    truncatedEpub.resize(truncatedEpub.size() / 2);
    std::string corrupted = fixtures::DocxBytes("<w:p><w:r><w:t>" + std::string(5000, 'x') + "</w:t></w:r></w:p>");
    // Bytes inside the compressed document part: its checksum no longer matches.
    corrupted[corrupted.find("word/document.xml") + 60] ^= 0x55;
    // 8 MiB of one letter packs into very little, so the size of the file gives no warning. The
    // limit below is half the unpacked size and is used for this case alone.
    const std::string bomb = fixtures::DocxBytes("<w:p><w:r><w:t>" + std::string(8 << 20, 'a') + "</w:t></w:r></w:p>");
    ImportLimits small;
    small.maxUnpackedBytes = 4 << 20;
    // The binary rows give their length because a plain C string would end at the first zero byte.
    // The first literal is split after 7F because the E that follows is a hex digit and would be
    // read into the escape.
    struct Case {
        const char* name;
        std::string bytes;
        ImportError error;
        ImportLimits limits;
    } cases[] = {
        {"program", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0", 12), ImportError::UnknownFormat, {}},
        {"old.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), ImportError::UnknownFormat, {}},
        {"a.zip", fixtures::Zip({{"x.txt", "x"}}), ImportError::UnknownFormat, {}},
        {"book.epub", "not a zip at all", ImportError::Damaged, {}},
        {"book.epub", truncatedEpub, ImportError::Damaged, {}},
        {"book.epub", fixtures::Zip({{"mimetype", "application/epub+zip"}}), ImportError::Damaged, {}},
        {"book.epub", fixtures::EpubBytes(noText), ImportError::NoText, {}},
        {"letter.odt", fixtures::Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}}), ImportError::Damaged, {}},
        {"letter.docx", fixtures::Zip({{"[Content_Types].xml", "<Types/>"}}), ImportError::Damaged, {}},
        {"letter.docx", corrupted, ImportError::Damaged, {}},
        {"letter.docx", bomb, ImportError::ArchiveTooLarge, small},
        {"paper.pdf", fixtures::PasswordPdfBytes(), ImportError::PasswordProtected, {}},
        {"book.fb2", "<?xml version=\"1.0\"?><FictionBook><body><section/></body></FictionBook>", ImportError::NoText, {}},
        {"book.fb2", "<html>no book</html>", ImportError::Damaged, {}},
    };
    // Once the name or the marks have settled the format, broken contents count as Damaged. So
    // plain words in book.epub are a damaged book, not an unknown format.
    for (const Case& c : cases) {
        const ImportFailure f = Fails(Write(c.name, c.bytes), c.limits);
        EXPECT_EQ(f.error, c.error) << c.name << ": " << f.reason;
        EXPECT_STRNE(f.reason, "") << c.name;
    }
}

TEST_F(ImportFiles, TextAndFilesPastTheLimitsAreRefused)
{
    ImportLimits limits;
    limits.maxFileBytes = 1000;
    EXPECT_EQ(Fails(Write("big.txt", std::string(1001, 'a')), limits).error, ImportError::TooLarge);
    // Back to the defaults first, or the file limit of 1000 could cause the refusals meant for the
    // text limit.
    limits = ImportLimits();
    limits.maxTextBytes = 1000;
    // Each round adds five characters, so this stops after 400 rounds at 2000, twice the text
    // limit.
    const std::string words = [] {
        std::string s;
        while (s.size() < 2000)
            s += "word ";
        return s;
    }();
    // In a packed format the size on disk says little about the length of the text, so the limit
    // has to apply to what is extracted. The PDF row relies on BookPdfBytes(2) holding more than
    // 1000 bytes of text.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"big.txt", words},
        {"big.md", words},
        {"big.html", "<p>" + words},
        {"big.odt", fixtures::OdtBytes("<text:p>" + words + "</text:p>")},
        {"big.docx", fixtures::DocxBytes("<w:p><w:r><w:t>" + words + "</w:t></w:r></w:p>")},
        {"big.fb2", fixtures::Fb2Bytes("<section><p>" + words + "</p></section>")},
        {"big.epub", fixtures::EpubBytes(fixtures::Epub{3, "T", "A", {{"a.xhtml", "<p>" + words + "</p>", "", "", 1}}, false, {}})},
        {"big.pdf", fixtures::BookPdfBytes(2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fails(Write(c.name, c.bytes), limits).error, ImportError::TooLarge) << c.name;
}

TEST_F(ImportFiles, XmlLoadsNothingFromOutsideAndEntitiesCannotMultiply)
{
    // An external entity naming a file that exists, and an external DTD.
    const std::string secret = Write("secret.txt", "SECRET");
    // Two ways out are tried: x is used in the text, and dtd is expanded inside the DTD itself.
    // Both name a file that exists, so a failed lookup cannot be what keeps SECRET out.
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [<!ENTITY x SYSTEM \"file://" + secret +
        "\"><!ENTITY % dtd SYSTEM \"file://" + secret + "\"> %dtd;]>\n<FictionBook><body><section><p>a &x; b"
        "</p></section></body></FictionBook>";
    ImportedDocument doc;
    ImportFailure failure;
    ASSERT_TRUE(DocumentImporter::ImportFile(Write("external.fb2", external), &doc, &failure)) << failure.reason;
    // The reference leaves nothing, and the spaces on both sides of it fold into one. The import
    // still succeeds.
    EXPECT_EQ(doc.text, "a b");

    // A billion laughs: each level ten of the one below.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [<!ENTITY l0 \"ha\">";
    // Level i is ten references to level i - 1: l1 stands for 20 characters and l9 for 2 billion.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>\n<FictionBook><body><section><p>";
    // Expanded in full, this would be 2 million million characters from a small file.
    for (int k = 0; k < 1000; ++k)
        laughs += "&l9;";
    laughs += "</p><p>&l0; end</p></section></body></FictionBook>";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(DocumentImporter::ImportFile(Write("laughs.fb2", laughs), &doc, &failure)) << failure.reason;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_LT(doc.text.size(), 20u << 20);
    EXPECT_GE(doc.text.size(), 6u);
    // The last paragraph comes after the flood. A harmless entity such as l0 must still be
    // expanded there and the words behind it kept, so giving up at the first excess would not
    // pass.
    EXPECT_EQ(doc.text.substr(doc.text.size() - 6), "ha end");
}

// The importers' fuzz seeds keep the contract the fuzzers check (so that the sanitizer
// runs of the tests cover the same paths).
TEST(ImportFuzzSeeds, EverySeedKeepsTheImportContract)
{
    for (const char* format : {"plain_text", "markdown", "html", "epub", "fb2", "odt", "docx", "pdf"}) {
        // A format without seeds would otherwise pass with nothing checked.
        const auto seeds = fixtures::Seeds(format);
        EXPECT_FALSE(seeds.empty()) << format;
        for (const auto& seed : seeds) {
            EXPECT_EQ(ImportContract::Check(format, reinterpret_cast<const uint8_t*>(seed.second.data()),
                                            seed.second.size()),
                      "")
                << format << "/" << seed.first;
        }
    }
}

// The desktop opens with Narrix the types the system's MIME database gives the
// extensions Narrix imports.
TEST(ImportDesktop, TheDesktopEntryOffersEveryImportedType)
{
    std::ifstream globs("/usr/share/mime/globs2");
    if (!globs)
        GTEST_SKIP() << "no MIME database";
    std::ifstream desktop(NARRIX_SOURCE_DIR "/resources/narrix.desktop");
    std::string line, types;
    // The semicolon put in front lets the first type be found between two semicolons like the
    // others: "MimeType=a/b;c/d;" becomes ";a/b;c/d;". A type that is just part of a longer one
    // then does not match.
    while (std::getline(desktop, line))
        if (line.compare(0, 9, "MimeType=") == 0)
            types = ";" + line.substr(9);
    ASSERT_FALSE(types.empty());
    std::map<std::string, std::string> typeOf;
    while (std::getline(globs, line)) {
        // weight:type:*.ext
        const size_t a = line.find(':'), b = line.find(":*.", a + 1);
        // In "50:application/pdf:*.pdf" a is 2 and b is 18, so the type is the 15 characters from
        // 3 on and the extension starts at 21. Lines of another shape are passed over, and the
        // first line for an extension wins.
        if (a != std::string::npos && b != std::string::npos && !typeOf.count(line.substr(b + 3)))
            typeOf[line.substr(b + 3)] = line.substr(a + 1, b - a - 1);
    }
    for (const std::string& ext : DocumentImporter::Extensions()) {
        // Asking count first keeps operator[] from adding an empty type. Extensions the database
        // does not list are not checked.
        if (typeOf.count(ext)) {
            EXPECT_NE(types.find(";" + typeOf[ext] + ";"), std::string::npos) << ext << " is " << typeOf[ext];
        }
    }
    // Narrix's own type is required whatever the database lists.
    EXPECT_NE(types.find(";application/x-narrix-document;"), std::string::npos);
}

} // namespace
