// RecoveryStore: the session's lock, its copy, and the copies of ended sessions.
#include "document/RecoveryStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/FileBytes.h"

namespace {

// Names each file of a session by its id plus a suffix, and tells running sessions from ended ones
// by trying to lock their lock files. Open picks the id and keeps the locked descriptor in
// m_lockFd, without which Save and Adopt refuse to work. FindOrphans lists the copies of ended
// sessions; Read takes such a copy apart, and Adopt or Discard settles what becomes of it. Save
// writes a side file and renames it, so a failed write leaves the earlier copy in place.
const char kLockSuffix[] = ".lock";
const char kCopySuffix[] = ".recovery";
const char kNewSuffix[] = ".recovery.new";

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // Strictly longer, so that a bare ".lock" with no id in front does not count.
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Makes `path` and the folders above it, each for the owner only where it is new.
bool MakeFolders(const std::string& path)
{
    // For "/a/b" the first slash found is at 2, which gives "/a"; the next search finds none, and
    // substr with npos gives the whole path for the last round.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    // EEXIST also comes back for a plain file of that name, so the result still has to be checked
    // to be a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a rename in the folder last through a power loss. A failure is not reported, as the file
// already stands under its new name.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

RecoveryStore::RecoveryStore(std::string folder) : m_folder(std::move(folder))
{
}

RecoveryStore::~RecoveryStore()
{
    if (m_lockFd < 0)
        return;
    // Ended in order: the lock file goes; a copy that is still there (a text the user
    // was not asked about) is an orphan from now on.
    unlink(PathOf(m_id, kLockSuffix).c_str());
    close(m_lockFd);
}

std::string RecoveryStore::DefaultFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/narrix";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/.local/state/narrix";
}

std::string RecoveryStore::PathOf(const std::string& id, const char* suffix) const
{
    return m_folder + "/" + id + suffix;
}

std::string RecoveryStore::CopyPath() const
{
    return PathOf(m_id, kCopySuffix);
}

bool RecoveryStore::Open()
{
    if (m_lockFd >= 0)
        return true;
    if (m_folder.empty() || m_folder[0] != '/' || !MakeFolders(m_folder))
        return false;
    const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Process numbers are used again in time; the microseconds tell a new session from an old one
    // that had the same number.
    m_id = std::to_string(getpid()) + "-" + std::to_string(now);
    // The lock file appears under its name already locked, so that no other start can
    // take it for the lock of an ended session.
    const std::string taking = PathOf(m_id, ".taking");
    const int fd = open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The lock belongs to the open file, not to its name, so it survives the rename. FindOrphans
    // looks for no ".taking" suffix and passes over the file until then.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(taking.c_str(), PathOf(m_id, kLockSuffix).c_str()) != 0) {
        close(fd);
        unlink(taking.c_str());
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool RecoveryStore::Save(const DocumentHead::Values& voice, const std::string& source,
                         const ChunkedText::Chunks& text)
{
    if (m_lockFd < 0)
        return false;
    TiXmlDocument doc;
    DocumentHead::BuildTree(doc, voice);
    TiXmlElement* root = doc.RootElement();
    root->SetValue("NarrixRecovery");
    root->SetAttribute("source", DocumentHead::ValidVoiceNameBytes(source).c_str());
    root->SetAttribute("text", "UTF-8");
    const std::string head = DocumentHead::Print(doc);

    const std::string fresh = PathOf(m_id, kNewSuffix);
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char separator = '\0';
    bool ok = FileBytes::WriteAll(fd, head.data(), head.size()) && FileBytes::WriteAll(fd, &separator, 1);
    for (size_t i = 0; ok && i < text.size(); ++i)
        ok = FileBytes::WriteAll(fd, text[i]->bytes.data(), text[i]->bytes.size());
    // The data has to reach the disk before the rename; otherwise a power loss could leave the
    // copy's name on a file with missing content.
    ok = ok && fdatasync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(fresh.c_str(), CopyPath().c_str()) == 0;
    if (!ok) {
        unlink(fresh.c_str());
        return false;
    }
    SyncFolder(m_folder);
    return true;
}

bool RecoveryStore::Remove()
{
    if (m_lockFd < 0)
        return true;
    return unlink(CopyPath().c_str()) == 0 || errno == ENOENT;
}

bool RecoveryStore::Ended(const std::string& id) const
{
    if (id == m_id)
        return false;
    const int fd = open(PathOf(id, kLockSuffix).c_str(), O_RDONLY | O_CLOEXEC);
    // An error other than a missing file, such as no permission, counts as a running session, so
    // that its files are left alone.
    if (fd < 0)
        return errno == ENOENT;
    // The session's own descriptor holds the lock while it runs, so a lock through this separate
    // one is refused; LOCK_NB makes the call return instead of waiting.
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd); // also lets go of the lock just taken
    return free;
}

std::vector<RecoveryStore::Orphan> RecoveryStore::FindOrphans() const
{
    std::vector<Orphan> orphans;
    DIR* dir = m_folder.empty() ? nullptr : opendir(m_folder.c_str());
    if (!dir)
        return orphans;
    std::vector<std::string> names;
    // The names are collected before any file is removed, because what readdir returns for a
    // folder that changes meanwhile is not settled.
    while (const dirent* e = readdir(dir))
        names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        const char* suffix = EndsWith(name, kNewSuffix) ? kNewSuffix
            : EndsWith(name, kCopySuffix)              ? kCopySuffix
            : EndsWith(name, kLockSuffix)              ? kLockSuffix
                                                       : nullptr;
        if (!suffix)
            continue;
        const std::string id = name.substr(0, name.size() - std::strlen(suffix));
        if (!Ended(id))
            continue;
        const std::string path = m_folder + "/" + name;
        struct stat st;
        // Suffixes are compared as pointers, which works because suffix was set to one of these
        // very arrays.
        if (suffix == kCopySuffix && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            orphans.push_back(Orphan{id, path, st.st_mtime});
        } else if (suffix == kNewSuffix) {
            unlink(path.c_str()); // a copy that was being written when its session ended
        } else if (suffix == kLockSuffix && access(PathOf(id, kCopySuffix).c_str(), F_OK) != 0) {
            unlink(path.c_str()); // a session that left no copy
        }
    }
    std::sort(orphans.begin(), orphans.end(), [](const Orphan& a, const Orphan& b) {
        return a.written != b.written ? a.written > b.written : a.id > b.id;
    });
    return orphans;
}

bool RecoveryStore::Read(const std::string& path, Contents* contents)
{
    // O_NONBLOCK keeps open from waiting when the path is a FIFO; the check for a regular file
    // then turns it away.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    std::string bytes;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        ok = FileBytes::ReadAt(fd, &bytes[0], bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }
    close(fd);
    // The first zero byte ends the head; later ones belong to the text. With a head of 200 bytes
    // and the text "Hi" the file has 203 bytes: zero is 200 and the text starts at 201.
    const size_t zero = bytes.find('\0');
    if (!ok || zero == std::string::npos)
        return false;
    const std::string head = bytes.substr(0, zero);
    if (DocumentHead::Parse(head, &contents->voice) != DocumentHead::ParseStatus::Ok)
        return false;
    TiXmlDocument doc;
    doc.Parse(head.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Value(), "NarrixRecovery") != 0)
        return false;
    const char* source = root->Attribute("source");
    contents->source = source ? source : "";
    contents->text = bytes.substr(zero + 1);
    return true;
}

bool RecoveryStore::Adopt(const Orphan& orphan)
{
    if (m_lockFd < 0 || rename(orphan.path.c_str(), CopyPath().c_str()) != 0)
        return false;
    // The lock file goes only after the copy has moved. Ending between the two steps leaves a lock
    // without a copy, which a later FindOrphans clears away.
    unlink(PathOf(orphan.id, kLockSuffix).c_str());
    SyncFolder(m_folder);
    return true;
}

void RecoveryStore::Discard(const Orphan& orphan) const
{
    unlink(orphan.path.c_str());
    unlink(PathOf(orphan.id, kLockSuffix).c_str());
}
