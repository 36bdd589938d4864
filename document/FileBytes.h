// FileBytes: reading and writing whole byte ranges of an open file, retrying what the
// system call leaves undone (short transfers, EINTR). The document reader and writer
// use it for every transfer.
#ifndef NARRIX_DOCUMENT_FILEBYTES_H
#define NARRIX_DOCUMENT_FILEBYTES_H

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

class FileBytes {
public:
    // Reads up to `size` bytes at `offset`; returns how many arrived (fewer only at the
    // end of the file) or -1 on an error.
    static ssize_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
    // Writes all `size` bytes at the file position; false on an error.
    static bool WriteAll(int fd, const void* data, size_t size);
};

#endif
