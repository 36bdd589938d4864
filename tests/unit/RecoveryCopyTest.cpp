// The recovery copy without a window: where its folder is, a copy written and read back
// with its voice and source, a session's copy never offered while the session runs but
// offered once its process is killed, taken over or discarded, and the keeping policy
// (a copy only while the text differs from the saved one, the newest text written).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/RecoveryCopy.h"
#include "document/RecoveryStore.h"

namespace {

namespace fs = std::filesystem;

// Pitch, speed and volume carry their whole part above the low 16 bits, so a speed of 175 is
// stored as 11468800. A copy has to bring back that full number, not 175.
DocumentHead::Values SomeVoice()
{
    DocumentHead::Values v;
    v.enginetype = 2;
    v.voicename = "English (Great Britain)";
    v.pitch = 50 << 16;
    v.speed = 175 << 16;
    v.volume = 1 << 16;
    v.highlight = true;
    return v;
}

// The ChunkedText is gone when this returns, so callers work from the snapshot alone, which has to
// hold the text without its source.
ChunkedText::Chunks Chunks(const std::string& utf8, size_t chunkBytes = 5)
{
    ChunkedText text(chunkBytes);
    text.Insert(0, utf8);
    return text.Snapshot();
}

class RecoveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/narrix-recovery-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        // Neither level below base exists yet. A test that opens a store therefore also has Open
        // create the folders, and the test of an unusable folder can put a file at this very path.
        folder = base + "/state/narrix";
    }
    void TearDown() override { fs::remove_all(base); }
    size_t Entries() const
    {
        // Counts locks and copies alike, without looking into subfolders. The folder must exist,
        // or the iterator throws.
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    // A session in a process of its own that writes `text` and is then killed.
    void KilledSessionWith(const std::string& text, int signal = SIGKILL)
    {
        // The store is made after the fork, so its hold on the folder belongs to the child and
        // ends with it. The child leaves by signal or by _exit, never by returning, since
        // otherwise it would go on running the parent's remaining tests.
        const pid_t child = fork();
        if (child == 0) {
            // A signal that dumps core would otherwise leave a core file behind on each run.
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            RecoveryStore store(folder);
            if (!store.Open() || !store.Save(SomeVoice(), "/home/a/notes.t2s", Chunks(text)))
                _exit(1);
            // The signal arrives while the store is still alive, so its destructor never runs and
            // the folder stays as a killed session leaves it. Status 2 is reached only if the
            // signal did not end the process.
            raise(signal);
            _exit(2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // An exit with status 1, a copy that could not be saved, fails here too. A failed
        // assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the session did not die by its signal";
    }

    std::string base, folder;
};

TEST_F(RecoveryTest, FolderFollowsTheStateHome)
{
    const char* oldState = std::getenv("XDG_STATE_HOME");
    // setenv may invalidate what getenv returned, so the values are copied before the loop changes
    // them. Afterwards oldState only tells whether the variable was set.
    const std::string keptState = oldState ? oldState : "";
    const std::string keptHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const struct {
        const char* state;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/s", "/h", "/s/narrix"},
        {nullptr, "/h", "/h/.local/state/narrix"},
        {"", "/h", "/h/.local/state/narrix"},
        {"relative", "/h", "/h/.local/state/narrix"},
    };
    // The checks in this loop are EXPECT, not ASSERT: a failing case must still reach the lines
    // below that put the environment back for the tests that follow.
    for (const auto& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(RecoveryStore::DefaultFolder(), c.folder) << (c.state ? c.state : "(unset)");
    }
    if (oldState)
        setenv("XDG_STATE_HOME", keptState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    setenv("HOME", keptHome.c_str(), 1);
}

TEST_F(RecoveryTest, ACopyReadsBackWithItsVoiceAndSource)
{
    RecoveryStore store(folder);
    ASSERT_TRUE(store.Open());
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's alone";
    const std::string text = "Line one\nGr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD & <tags> \"quoted\"\n";
    // Quotes, an ampersand and angle brackets in the path must come back unchanged, whatever form
    // the copy stores them in.
    const std::string source = "/home/a/\"odd\" & <name>.t2s";
    ASSERT_TRUE(store.Save(SomeVoice(), source, Chunks(text)));
    ASSERT_TRUE(store.Save(SomeVoice(), source, Chunks(text + "more"))); // replaced whole
    RecoveryStore::Contents read;
    ASSERT_TRUE(RecoveryStore::Read(store.CopyPath(), &read));
    EXPECT_EQ(read.text, text + "more");
    EXPECT_EQ(read.source, source);
    EXPECT_EQ(read.voice.voicename, "English (Great Britain)");
    EXPECT_EQ(read.voice.speed, 175 << 16);
    EXPECT_TRUE(read.voice.highlight);
    // Two saves still make one copy: a second file, or a leftover from the replacement, would
    // raise the count to 3.
    EXPECT_EQ(Entries(), 2u) << "the lock and the copy";
    EXPECT_TRUE(store.Remove());
    EXPECT_FALSE(RecoveryStore::Read(store.CopyPath(), &read));
    // Remove takes the copy and keeps the lock, as the session itself goes on.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(RecoveryTest, OnlyTheCopiesOfEndedSessionsAreOffered)
{
    // Both stores belong to this one process, so a running session has to be recognised by its
    // store and not merely by a different process.
    RecoveryStore running(folder);
    ASSERT_TRUE(running.Open());
    ASSERT_TRUE(running.Save(SomeVoice(), "", Chunks("still being typed")));
    RecoveryStore next(folder);
    ASSERT_TRUE(next.Open());
    EXPECT_TRUE(next.FindOrphans().empty()) << "a running session's copy is its own";

    // Killed, or ended by a fatal signal it does not handle (SIGSEGV is one, but the
    // sanitizer builds catch that one themselves).
    for (int signal : {SIGKILL, SIGTERM}) {
        KilledSessionWith(std::string("killed by ") + std::to_string(signal), signal);
        const std::vector<RecoveryStore::Orphan> orphans = next.FindOrphans();
        ASSERT_EQ(orphans.size(), 1u);
        RecoveryStore::Contents read;
        ASSERT_TRUE(RecoveryStore::Read(orphans[0].path, &read));
        EXPECT_EQ(read.text, std::string("killed by ") + std::to_string(signal));
        EXPECT_EQ(read.source, "/home/a/notes.t2s");
        // The killed session goes one way per signal: SIGKILL's copy is thrown away, SIGTERM's
        // becomes the copy of next, which had saved none so far. Either way it must not be offered
        // a second time.
        if (signal == SIGKILL) {
            next.Discard(orphans[0]);
        } else {
            ASSERT_TRUE(next.Adopt(orphans[0]));
            ASSERT_TRUE(RecoveryStore::Read(next.CopyPath(), &read)) << "taken over as this session's";
        }
        EXPECT_TRUE(next.FindOrphans().empty());
    }
    // Before the loop there are three entries: the lock and copy of running and the lock of next.
    // Adopting adds the fourth, the copy of next.
    EXPECT_EQ(Entries(), 4u) << "two sessions' locks and copies, nothing of the killed ones";
}

TEST_F(RecoveryTest, AnOrderlyEndLeavesItsCopyAndWhatKilledSessionsLeftBesidesGoes)
{
    {
        // The inner scope ends this session through its destructor, which must leave the copy in
        // place for a later start to offer.
        RecoveryStore closed(folder);
        ASSERT_TRUE(closed.Open());
        ASSERT_TRUE(closed.Save(SomeVoice(), "", Chunks("not asked about")));
    }
    // A session killed before it wrote a copy, and one killed while a copy was being
    // written (its copy only half there, under the name it is written as).
    KilledSessionWith("");
    KilledSessionWith("cut off");
    // The helper does not hand back paths, so the two killed sessions' copies are told apart by
    // their text: the empty one is deleted and "cut off" gets the name of an unfinished write.
    for (const auto& entry : fs::directory_iterator(folder)) {
        RecoveryStore::Contents read;
        if (RecoveryStore::Read(entry.path(), &read) && read.text.empty())
            fs::remove(entry.path()); // the first: no copy at all
        else if (RecoveryStore::Read(entry.path(), &read) && read.text == "cut off")
            fs::rename(entry.path(), entry.path().string() + ".new");
    }
    // This store is never opened, so looking for orphans adds no lock of its own and the count
    // below can be 1. The orphans remain usable after the temporary store is gone.
    const std::vector<RecoveryStore::Orphan> orphans = RecoveryStore(folder).FindOrphans();
    ASSERT_EQ(orphans.size(), 1u);
    RecoveryStore::Contents read;
    ASSERT_TRUE(RecoveryStore::Read(orphans[0].path, &read));
    EXPECT_EQ(read.text, "not asked about");
    EXPECT_EQ(Entries(), 1u) << "the copy alone: locks without copies and half copies are gone";
}

TEST_F(RecoveryTest, TheCopyIsKeptWhileTheTextDiffersAndGoesWhenItIsClean)
{
    RecoveryCopy copy(std::make_unique<RecoveryStore>(folder));
    ASSERT_TRUE(copy.Start());
    const std::string path = copy.Store().CopyPath();
    RecoveryStore::Contents read;

    // Changed answers true once and then false until a copy has been kept, so a caller can take a
    // snapshot on true and need not take one for every keystroke.
    EXPECT_TRUE(copy.Changed()) << "the first change asks for a copy";
    EXPECT_FALSE(copy.Changed()) << "later ones wait for it";
    ChunkedText text(8);
    text.Insert(0, "typed so far");
    copy.Keep(SomeVoice(), "", text.Snapshot());
    text.Insert(0, "edited after the snapshot, ");
    // The file is read only after Flush, by which time the kept text must be on disk. The later
    // insertion must not show in it, because Keep was given the earlier snapshot.
    copy.Flush();
    ASSERT_TRUE(RecoveryStore::Read(path, &read));
    EXPECT_EQ(read.text, "typed so far");
    EXPECT_EQ(copy.Written(), 1u);
    EXPECT_TRUE(copy.Changed()) << "asked again after the copy";

    copy.Clean();
    copy.Flush();
    EXPECT_FALSE(copy.IsDirty());
    EXPECT_FALSE(RecoveryStore::Read(path, &read)) << "saved or given up: no copy";
    // No Changed comes between Clean and this Keep, so the snapshot is dropped although it holds
    // text. This covers a snapshot that arrives after the document was saved.
    copy.Keep(SomeVoice(), "", text.Snapshot());
    copy.Flush();
    EXPECT_FALSE(RecoveryStore::Read(path, &read)) << "a clean text is not copied";

    copy.Changed();
    copy.Keep(SomeVoice(), "", Chunks("something"));
    copy.Changed();
    // No Flush separates the two Keeps, so the empty text follows "something" directly. The newest
    // one decides, and being empty it must leave no file.
    copy.Keep(SomeVoice(), "", ChunkedText::Chunks());
    copy.Flush();
    EXPECT_FALSE(RecoveryStore::Read(path, &read)) << "an emptied text leaves no copy";
}

TEST_F(RecoveryTest, WithoutAUsableFolderNothingIsKept)
{
    ASSERT_TRUE(fs::create_directories(base + "/state"));
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // store tries to use that path as a folder.
    std::ofstream(folder) << "a file where the folder would be";
    RecoveryCopy copy(std::make_unique<RecoveryStore>(folder));
    EXPECT_FALSE(copy.Start());
    copy.Changed();
    copy.Keep(SomeVoice(), "", Chunks("text"));
    copy.Flush(); // returns at once
    EXPECT_EQ(copy.Written(), 0u);
}

} // namespace
