// Tests of how documents meet the file system's permissions: a writable document in a
// folder where no file may be created is still saved (rewritten in place, after a whole
// copy went to the rescue folder, which is all that is left of the new content should
// the rewrite fail part way), while the replace-by-rename path stays in force wherever a
// temporary file can be made; and a
// file that cannot be opened or read reports the system's reason. Permission checks
// do not apply to root, so the locked-folder cases run in a child process that has
// given up root for an ordinary user.
#include "document/DocumentCodec.h"
#include "document/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const uid_t kNobody = 65534;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteText(const std::string& path, const std::string& text, const std::string& rescue = std::string())
{
    return SafeFileWriter::Write(
        path, [&](int fd) { return write(fd, text.data(), text.size()) == ssize_t(text.size()); }, rescue);
}

// Runs `work` as an ordinary user (in a child process when we are root); its result.
bool AsOrdinaryUser(const std::function<bool()>& work)
{
    if (geteuid() != 0)
        return work();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(3);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "could not become an ordinary user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DocumentFileAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-access-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        char rescueTmpl[] = "/tmp/narrix-rescue-XXXXXX";
        ASSERT_NE(mkdtemp(rescueTmpl), nullptr);
        rescueBase = rescueTmpl;
        rescue = rescueBase + "/state/narrix/saved";
        // The folders belong to the ordinary user the locked cases run as.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(rescueBase.c_str(), kNobody, kNobody), 0);
        }
    }
    void TearDown() override
    {
        chmod(folder.c_str(), 0700);
        fs::remove_all(folder);
        fs::remove_all(rescueBase);
    }
    std::vector<std::string> Rescued() const
    {
        std::vector<std::string> paths;
        if (fs::is_directory(rescue))
            for (const auto& e : fs::directory_iterator(rescue))
                paths.push_back(e.path().string());
        return paths;
    }
    // A file of the folder, owned by the ordinary user, with `mode`.
    std::string File(const std::string& name, const std::string& text, mode_t mode)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        if (geteuid() == 0) {
            EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
        chmod(path.c_str(), mode);
        return path;
    }
    size_t Entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    std::string folder, rescueBase, rescue;
};

TEST_F(DocumentFileAccessTest, AWritableFileInALockedFolderIsRewrittenInPlace)
{
    const std::string doc = File("doc.t2s", "the old, longer content of the document", 0640);
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0); // no new file may be made here
    EXPECT_TRUE(AsOrdinaryUser([&] { return WriteText(doc, "new", rescue); }));
    EXPECT_EQ(ReadAll(doc), "new") << "truncated, not overwritten at the front";
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file's permissions are kept";
    EXPECT_EQ(Entries(), 1u) << "nothing else appeared";
    EXPECT_TRUE(Rescued().empty()) << "the rescue copy goes once the file is whole";
}

// The disk fills while the file is rewritten in place: the old content is gone, but the
// new one is whole in the rescue folder, and the writer says where.
TEST_F(DocumentFileAccessTest, ALockedFolderRewriteThatFailsPartWayLeavesAWholeCopyElsewhere)
{
    const std::string doc = File("doc.t2s", "the old content", 0644);
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    const std::string whole = "the whole new content of the document";
    EXPECT_TRUE(AsOrdinaryUser([&] {
        int calls = 0;
        std::string keptAt = "not set";
        const bool written = SafeFileWriter::Write(
            doc,
            [&](int fd) {
                // The first copy is whole; the rewrite of the file stops half way.
                const size_t n = ++calls == 1 ? whole.size() : whole.size() / 2;
                return write(fd, whole.data(), n) == ssize_t(n) && calls == 1;
            },
            rescue, &keptAt);
        return !written && keptAt.rfind(rescue + "/doc ", 0) == 0 && ReadAll(keptAt) == whole;
    })) << "the failure names a whole copy in the rescue folder";
    ASSERT_EQ(Rescued().size(), 1u);
    EXPECT_EQ(ReadAll(Rescued()[0]), whole);
    struct stat st;
    ASSERT_EQ(stat(Rescued()[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Where no whole copy can be made first, the only copy of the old content is not cut.
TEST_F(DocumentFileAccessTest, ALockedFolderWithoutRoomForACopyElsewhereKeepsTheOldFile)
{
    const std::string doc = File("doc.t2s", "the old content", 0644);
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    std::ofstream(rescueBase + "/state") << "a file where the rescue folder's parent would be";
    for (const std::string& nowhere : {std::string(), rescue}) {
        EXPECT_FALSE(AsOrdinaryUser([&] { return WriteText(doc, "new", nowhere); })) << nowhere;
        EXPECT_EQ(ReadAll(doc), "the old content") << nowhere;
    }
}

TEST_F(DocumentFileAccessTest, WithoutTheFileOrItsWritePermissionALockedFolderRefuses)
{
    const std::string readOnly = File("readonly.t2s", "keep me", 0440);
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    EXPECT_FALSE(AsOrdinaryUser([&] { return WriteText(readOnly, "lost"); }));
    EXPECT_FALSE(AsOrdinaryUser([&] { return WriteText(folder + "/new.t2s", "no room"); }));
    EXPECT_EQ(ReadAll(readOnly), "keep me");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(DocumentFileAccessTest, AWritableFolderStillReplacesTheFileWhole)
{
    // A write that fails part way leaves the old file as it was: the in-place path is
    // not taken where a temporary file can be made.
    const std::string doc = File("doc.t2s", "the old content", 0644);
    EXPECT_FALSE(AsOrdinaryUser([&] {
        return SafeFileWriter::Write(doc, [](int fd) {
            const ssize_t written = write(fd, "half", 4);
            return written < 0; // fails after part of the content went out
        });
    }));
    EXPECT_EQ(ReadAll(doc), "the old content");
    EXPECT_EQ(Entries(), 1u) << "no temporary file is left";
    // And a locked folder's in-place write that fails is reported.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    EXPECT_FALSE(AsOrdinaryUser([&] { return SafeFileWriter::Write(doc, [](int) { return false; }, rescue); }));
}

TEST_F(DocumentFileAccessTest, AFileThatCannotBeReadGivesTheSystemsReason)
{
    DocumentCodec::VoiceValues values;
    DocumentCodec::TextSink sink{[](const wxString&) {}, [](const wxString&) {}};
    const std::string notDocument = File("text.t2s", "just words", 0644);
    mkfifo((folder + "/pipe.t2s").c_str(), 0644);
    fs::create_directory(folder + "/sub.t2s");
    struct Case {
        std::string path;
        DocumentCodec::ReadStatus status;
        int error;
    } cases[] = {
        {folder + "/sub.t2s", DocumentCodec::ReadStatus::Unreadable, EISDIR},
        {folder + "/gone.t2s", DocumentCodec::ReadStatus::Unreadable, ENOENT},
        {folder + "/pipe.t2s", DocumentCodec::ReadStatus::Unreadable, DocumentCodec::kNotRegularFile},
        {notDocument, DocumentCodec::ReadStatus::NoSeparator, 0},
    };
    for (const Case& c : cases) {
        int error = 12345;
        EXPECT_EQ(
            DocumentCodec::ReadFile(wxString::FromUTF8(c.path), &values, sink, DocumentCodec::kSingleReadLimit, &error),
            c.status)
            << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    const std::string locked = File("locked.t2s", "secret", 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        int error = 0;
        return DocumentCodec::ReadFile(wxString::FromUTF8(locked), &values, sink, DocumentCodec::kSingleReadLimit,
                                       &error) == DocumentCodec::ReadStatus::Unreadable &&
            error == EACCES;
    }));
}

} // namespace
