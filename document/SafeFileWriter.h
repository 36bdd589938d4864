// SafeFileWriter: replaces a file as a whole or not at all. The content goes to a
// temporary file in the target's folder, which is synced and then renamed over the
// target, so on failure the old file is untouched and no temporary file is left. A
// symbolic link is followed (the file it points to is replaced, not the link); an
// existing file's permission bits (and owner, where allowed) are kept; a new file gets
// 0666 less the umask. A file that exists but may not be written, or is no regular
// file, is refused. The one exception to all-or-nothing: a writable file in a folder
// where no file may be created (a shared folder, read-only for us) is rewritten in
// place — truncated, written and synced — since it could not be saved at all otherwise.
#ifndef NARRIX_DOCUMENT_SAFEFILEWRITER_H
#define NARRIX_DOCUMENT_SAFEFILEWRITER_H

#include <functional>
#include <string>

class SafeFileWriter {
public:
    // Writes the file `target` (path bytes): `content` writes the whole content to the
    // descriptor it is given and returns false on any failure. False when anything failed.
    static bool Write(const std::string& target, const std::function<bool(int fd)>& content);
};

#endif
