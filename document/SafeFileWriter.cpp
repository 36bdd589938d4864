// SafeFileWriter: a temporary file beside the target, synced and renamed over it.
#include "document/SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool WriteInPlace(const std::string& target, const std::function<bool(int fd)>& content)
{
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Truncated only once it is open for writing: a file we cannot open stays whole.
    bool ok = ftruncate(fd, 0) == 0;
    ok = ok && content(fd);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    return ok;
}

} // namespace

bool SafeFileWriter::Write(const std::string& path, const std::function<bool(int fd)>& content)
{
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
            return WriteInPlace(target, content);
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
