// FileBytes: whole transfers over pread and write.
#include "document/FileBytes.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

// Both transfers repeat the system call, moving on by what it transferred and trying again after a
// signal. ReadAt works at an absolute offset and leaves the file position alone, while WriteAll
// advances it, so successive writes follow one another.
ssize_t FileBytes::ReadAt(int fd, void* buffer, size_t size, uint64_t offset)
{
    size_t done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < size) {
        // Linux moves at most about 2 GiB in one call.
        const size_t ask = std::min<size_t>(size - done, 1u << 30);
        const ssize_t got = pread(fd, out + done, ask, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool FileBytes::WriteAll(int fd, const void* data, size_t size)
{
    const char* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = write(fd, in, std::min<size_t>(size, 1u << 30));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Bytes written in earlier rounds stay in the file, so false can mean a partly written
            // range.
            return false;
        }
        in += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}
