// SafeFileWriter: a temporary file beside the target, synced and renamed over it.
#include "document/SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t CurrentUmask()
{
    // Read without changing it where the kernel tells; umask() itself can only be read by
    // setting it.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The temporary file's path template: ".<name>.XXXXXX" in the target's folder, the name
// shortened so that the whole stays within the usual 255-byte limit of a file name.
std::string TemporaryPathTemplate(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t maxName = 255 - std::strlen("..XXXXXX");
    if (name.size() > maxName)
        name.resize(maxName);
    return folder + "." + name + ".XXXXXX";
}

void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Makes `path` and the folders above it, each for the owner only where it is new.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// A whole copy of the content in `folder`, synced, under the target's name with the
// time added ("notes 2024-05-01 14.03.07.t2s"); its path, or empty when it could not
// be made whole.
std::string WriteRescueCopy(const std::string& folder, const std::string& target,
                            const std::function<bool(int fd)>& content)
{
    if (folder.empty() || folder[0] != '/' || !MakeFolders(folder))
        return std::string();
    const size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    name.erase(name.size() - extension.size());
    name = name.substr(0, 200);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, " %Y-%m-%d %H.%M.%S", &local);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "/" + name + stamp +
            (attempt ? " (" + std::to_string(attempt + 1) + ")" : std::string()) + extension;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return std::string();
        bool ok = content(fd);
        ok = ok && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
        if (!ok) {
            unlink(path.c_str());
            return std::string();
        }
        SyncFolderOf(path);
        return path;
    }
    return std::string();
}

bool WriteInPlace(const std::string& target, const std::function<bool(int fd)>& content,
                  const std::string& rescueFolder, std::string* keptAt)
{
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // The new content whole elsewhere before the only copy of the old one is cut.
    const std::string rescue = WriteRescueCopy(rescueFolder, target, content);
    if (rescue.empty()) {
        close(fd);
        return false;
    }
    // Truncated only once it is open for writing: a file we cannot open stays whole.
    bool ok = ftruncate(fd, 0) == 0;
    ok = ok && content(fd);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok) {
        unlink(rescue.c_str());
    } else if (keptAt) {
        *keptAt = rescue;
    }
    return ok;
}

} // namespace

bool SafeFileWriter::Write(const std::string& path, const std::function<bool(int fd)>& content,
                           const std::string& rescueFolder, std::string* keptAt)
{
    if (keptAt)
        keptAt->clear();
    std::string target = path;
    if (target.empty())
        return false;

    // Replace the file a symbolic link points to rather than the link itself.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(target.c_str(), nullptr);
        if (!real)
            return false;
        target = real;
        std::free(real);
    }

    bool exists = false;
    mode_t mode = 0;
    if (stat(target.c_str(), &st) == 0) {
        // A file we may not write to stays as it is, although the folder would let us
        // replace it.
        if (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0)
            return false;
        exists = true;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = 0666 & ~CurrentUmask();
    } else {
        return false;
    }

    std::string temporary = TemporaryPathTemplate(target);
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        // A folder that lets us write the file but not create one beside it: the file
        // itself is rewritten, as the only way left to save it.
        if (exists && (errno == EACCES || errno == EPERM))
            return WriteInPlace(target, content, rescueFolder, keptAt);
        return false;
    }

    if (exists) {
        // Keep the owner where allowed (root saving another user's file); only the
        // permission bits below are required.
        const int ignored = fchown(fd, st.st_uid, st.st_gid);
        (void)ignored;
    }
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && content(fd);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}
