// Tests of NarrixDocument as the document commands use it: the exact bytes it writes,
// round trips of voice settings and texts, replacing an existing file safely, and saves
// that fail without harming the old file or leaving a temporary file behind.
#include "document/NarrixDocument.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the characters as UTF-32 with the low byte first, whatever the byte order of the machine.
// U+1F600 becomes 00 F6 01 00. Neither a mark nor an end is added; callers append the four zero
// bytes themselves.
std::string U32(std::u32string_view chars)
{
    std::string out;
    for (char32_t c : chars)
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((static_cast<uint32_t>(c) >> (8 * k)) & 0xFF);
    return out;
}

// Reads in binary mode, zero bytes included. A file that cannot be opened gives an empty string,
// which then fails the comparison with the expected contents.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bare names in a set compare equal whatever order the directory yields them in, and a temporary
// file left by a save shows up as an extra name.
std::set<std::string> Listing(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// What a read hands over: the voice settings and every call of the text sink.
struct ReadBack {
    bool ok = false;
    // The starting values from here on are ones the tests do not expect from a successful read, so
    // a failed read that still wrote to an output can be noticed.
    short enginetype = 99;
    wxString voicename = "untouched";
    int pitch = 99, speed = 99, volume = 99;
    bool highlight = false, isxml = false;
    // Calls are kept in order, tagged R for the sink's first callback and A for its second.
    std::vector<std::pair<char, std::wstring>> calls;
};

// The sink's callbacks hold references to the local result, which is fine because
// GetDocumentValues runs while it is still alive. The result is returned for failed reads too, so
// a test can look at what was left untouched.
ReadBack ReadDocument(const wxString& filename)
{
    ReadBack r;
    DocumentCodec::TextSink sink{[&](const wxString& t) { r.calls.emplace_back('R', t.ToStdWstring()); },
                                 [&](const wxString& t) { r.calls.emplace_back('A', t.ToStdWstring()); }};
    NarrixDocument doc;
    r.ok = doc.GetDocumentValues(&r.enginetype, &r.voicename, &r.pitch, &r.speed, &r.volume, sink, &r.highlight,
                                 &r.isxml, filename);
    return r;
}

// Gives every test a new folder of its own, so a listing of it shows exactly what the test and its
// saves created.
class NarrixDocumentFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change. If
        // it fails, the assertion ends SetUp and the test body is not run.
        std::string pattern = testing::TempDir() + "narrix-doc-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Goes through UTF-8 explicitly, so the path does not depend on the current locale.
    wxString PathOf(const std::string& name) const { return wxString::FromUTF8(m_dir + "/" + name); }

    std::string m_dir;
};

// The head as written for the voice settings used in the golden test, up to but not including the
// zero byte that separates it from the text. Other tests put it in front of contents of their own
// to build files by hand.
const char kGoldenHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<NarrixDoc version=\"1.0.0\">\n"
    "    <NarrixVoice enginetype=\"2\" voicename=\"English (Great Britain)\" pitch=\"3276800\" speed=\"11796480\" "
    "volume=\"65536\" highlight=\"1\" isxml=\"0\" />\n"
    "    <NarrixContent />\n"
    "</NarrixDoc>\n";

// After the head come one zero byte, the text at four bytes a character, and a zero character as
// its end. An empty text is therefore just four zero bytes, and the second case, with five
// characters, is 5 * 4 + 4 = 24 bytes. Both cases save to the same path, so the second one also
// replaces a file.
TEST_F(NarrixDocumentFiles, WritesHeadZeroByteAndUtf32Text)
{
    const struct {
        wxString text;
        std::string part;
    } cases[] = {
        {wxString(), std::string(4, '\0')},
        {wxString(L"Hi\n\u00FC\U0001F600"), U32(U"Hi\n\u00FC\U0001F600") + std::string(4, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.utf8_string());
        NarrixDocument doc;
        ASSERT_TRUE(doc.SaveDocument(2, wxString(), "English (Great Britain)", 3276800, 11796480, 65536, c.text, true,
                                     false, PathOf("golden.t2s")));
        EXPECT_EQ(Bytes(m_dir + "/golden.t2s"), std::string(kGoldenHead) + '\0' + c.part);
    }
}

TEST_F(NarrixDocumentFiles, ReadsBackWhatItWrote)
{
    const struct {
        const char* what;
        short enginetype;
        const char* cvoicename; // null: the wide name is used
        wxString voicename;
        int pitch, speed, volume;
        bool highlight, isxml;
        wxString text;
    } cases[] = {
        {"plain", 2, "English (Great Britain)", "", 3276800, 11796480, 65536, true, true, "Hello"},
        {"empty text", 2, "English", "", 0, 0, 0, false, false, ""},
        {"lines", 2, "English", "", 1, 2, 3, true, false, "line 1\nline 2\n\n\tend\n"},
        {"non-ASCII name and text", 2, "Norwegian Bokm\xC3\xA5l", "", 3276800, 11796480, 32768, false, true,
         wxString(L"Gr\u00FC\u00DFe \u2014 \u65E5\u672C\u8A9E \U0001F600\U0001F4DA")},
        {"wide name", 2, nullptr, wxString(L"M\u0101ori"), 65536, 65536, 65536, true, true, "Kia ora"},
        {"every escape", 2, "a&b<c>d\"e'f\x01g", "", 1, 1, 1, true, true, "x"},
        {"other engines and extremes", -1, "v", "", INT_MIN, INT_MAX, -65536, false, false, "y"},
        {"engine 0", 0, "", "", 0, 0, 0, true, false, "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = PathOf("round.t2s");
        NarrixDocument doc;
        // Both names are passed on purpose: the narrow one, taken as UTF-8, is used unless it is
        // null, and then the wide one counts.
        ASSERT_TRUE(doc.SaveDocument(c.enginetype, c.voicename, c.cvoicename, c.pitch, c.speed, c.volume, c.text,
                                     c.highlight, c.isxml, path));
        const ReadBack r = ReadDocument(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.enginetype, c.enginetype);
        const wxString expectedName = c.cvoicename ? wxString::FromUTF8(c.cvoicename) : c.voicename;
        EXPECT_EQ(r.voicename.ToStdWstring(), expectedName.ToStdWstring());
        EXPECT_EQ(r.pitch, c.pitch);
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.volume, c.volume);
        EXPECT_EQ(r.highlight, c.highlight);
        EXPECT_EQ(r.isxml, c.isxml);
        // The whole text must arrive in a single call of the first callback, also when it is
        // empty. An empty document thus still reports its text.
        const std::vector<std::pair<char, std::wstring>> expected = {{'R', c.text.ToStdWstring()}};
        EXPECT_EQ(r.calls, expected);
    }
}

// The head is complete and could be parsed, but the text after the zero byte lacks even its end.
// The read must fail as a whole and not hand over the voice settings it has already seen.
TEST_F(NarrixDocumentFiles, LeavesOutputsAloneWhenReadingFails)
{
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(m_dir + "/headonly.t2s", std::ios::binary) << kGoldenHead << '\0';
    const ReadBack r = ReadDocument(PathOf("headonly.t2s"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.voicename, "untouched");
    EXPECT_EQ(r.enginetype, 99);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_FALSE(ReadDocument(PathOf("missing.t2s")).ok);
}

// An existing file passes its permission bits on to the new contents, while a new file gets the
// usual ones from the umask. The listing at the end shows that neither save left a temporary file.
TEST_F(NarrixDocumentFiles, ReplacesAFileKeepingItsPermissionBits)
{
    const std::string old = m_dir + "/kept.t2s";
    std::ofstream(old) << "old contents";
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    NarrixDocument doc;
    ASSERT_TRUE(doc.SaveDocument(2, "", "v", 1, 2, 3, "new", true, true, PathOf("kept.t2s")));
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    // The mask 07777 removes the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(ReadDocument(PathOf("kept.t2s")).ok);

    // A new file asks for 0666, and a umask of 027 takes away group write and everything for
    // others: 0666 becomes 0640.
    const mode_t previous = umask(027);
    NarrixDocument fresh;
    const bool saved = fresh.SaveDocument(2, "", "v", 1, 2, 3, "new", true, true, PathOf("fresh.t2s"));
    // The umask belongs to the whole process, so it is put back before the assertion, which could
    // leave the test early.
    umask(previous);
    ASSERT_TRUE(saved);
    ASSERT_EQ(stat((m_dir + "/fresh.t2s").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(m_dir), (std::set<std::string>{"fresh.t2s", "kept.t2s"}));
}

TEST_F(NarrixDocumentFiles, HandlesNonAsciiFileNamesInTheCLocale)
{
    // The program runs in the C locale, where the local multibyte encoding is ASCII.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    // The literal is split because the e after 9F would be read as one more hex digit.
    const wxString path = PathOf("Gr\xC3\xBC\xC3\x9F"
                                 "e \xC3\xBC.t2s");
    NarrixDocument doc;
    const bool saved = doc.SaveDocument(2, "", "v", 1, 2, 3, "text", true, true, path);
    const bool read = ReadDocument(path).ok;
    // The locale is restored before the checks, so that no outcome can carry the C locale into
    // other tests. The old name was copied into a string because a later setlocale call may
    // overwrite what the first one returned.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(saved);
    EXPECT_TRUE(read);
    EXPECT_EQ(Listing(m_dir),
              (std::set<std::string>{"Gr\xC3\xBC\xC3\x9F"
                                     "e \xC3\xBC.t2s"}));
}

// Replacing the link itself would leave the real file with its old contents. The save has to
// follow the link, write the target and keep the link in place.
TEST_F(NarrixDocumentFiles, SavesThroughASymbolicLinkIntoItsTarget)
{
    std::ofstream(m_dir + "/real.t2s") << "old";
    std::filesystem::create_symlink("real.t2s", m_dir + "/link.t2s");
    NarrixDocument doc;
    ASSERT_TRUE(doc.SaveDocument(2, "", "v", 1, 2, 3, "via link", true, true, PathOf("link.t2s")));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir + "/link.t2s"));
    const ReadBack r = ReadDocument(PathOf("real.t2s"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.calls.at(0).second, L"via link");
    EXPECT_EQ(Listing(m_dir), (std::set<std::string>{"link.t2s", "real.t2s"}));
}

TEST_F(NarrixDocumentFiles, FailedSaveKeepsTheOldFileAndLeavesNothingBehind)
{
    // Run as root, permission bits stop nothing; these fail for root too. Each save runs in
    // a child process so that a file size limit stays there.
    std::filesystem::create_directory(m_dir + "/folder.t2s");
    // A full, valid document, so the later comparison covers head, separator, text and end.
    const std::string oldBytes = std::string(kGoldenHead) + '\0' + U32(U"old text") + std::string(4, '\0');
    std::ofstream(m_dir + "/old.t2s", std::ios::binary) << oldBytes;
    // A read-only file in a folder anyone may write to, for a save by an ordinary user.
    std::ofstream(m_dir + "/readonly.t2s", std::ios::binary) << oldBytes;
    ASSERT_EQ(chmod((m_dir + "/readonly.t2s").c_str(), 0444), 0);
    // mkdtemp makes the folder open to its owner alone. Opened to everyone, it would let an
    // ordinary user replace the read-only file by renaming over it, so the refusal has to come
    // from the file's own permission bits.
    ASSERT_EQ(chmod(m_dir.c_str(), 0777), 0);

    const struct {
        const char* what;
        std::string target;
        rlim_t fileSizeLimit; // 0: none
        bool asOrdinaryUser;
    } cases[] = {
        {"folder does not exist", m_dir + "/no/such/folder/doc.t2s", 0, false},
        {"target is a folder", m_dir + "/folder.t2s", 0, false},
        {"file size limit reached midway", m_dir + "/old.t2s", 2048, false},
        {"no file name", "", 0, false},
        {"read-only file", m_dir + "/readonly.t2s", 0, true},
    };
    // At four bytes a character the text is 16384 bytes, well past the limit of 2048, while the
    // head fits below it. The write therefore breaks off inside the text.
    const wxString bigText(L'\u00E9', 4096);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = Listing(m_dir);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.fileSizeLimit) {
                // By default this signal kills the process. When it is ignored, the write fails
                // with an error instead, and the save has to notice it.
                signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit = {c.fileSizeLimit, c.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Root becomes nobody; any other user is an ordinary user already.
            if (c.asOrdinaryUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            NarrixDocument doc;
            const bool saved = doc.SaveDocument(2, "", "v", 1, 2, 3, bigText, true, true, wxString::FromUTF8(c.target));
            // The exit code carries the result to the parent: 0 for a save that failed as
            // expected, 1 for one that succeeded, 2 if the user could not be changed. _exit skips
            // the exit handlers and buffers inherited from the test program.
            _exit(saved ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that crashed has no exit code and must not pass for a save that failed in an
        // orderly way.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should have failed";
        // All files are checked after every case, not just the target of that case, so damage to a
        // neighbour or a leftover temporary file is tied to the save that caused it.
        EXPECT_EQ(Listing(m_dir), before);
        EXPECT_EQ(Bytes(m_dir + "/old.t2s"), oldBytes);
        EXPECT_EQ(Bytes(m_dir + "/readonly.t2s"), oldBytes);
        EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/folder.t2s"));
    }
}

} // namespace
