// SafeFileWriter: replaces a file as a whole or not at all. The content goes to a
// temporary file in the target's folder, which is synced and then renamed over the
// target, so on failure the old file is untouched and no temporary file is left. A
// symbolic link is followed (the file it points to is replaced, not the link); an
// existing file's permission bits (and owner, where allowed) are kept; a new file gets
// 0666 less the umask. A file that exists but may not be written, or is no regular
// file, is refused. A writable file in a folder where no file may be created (a shared
// folder, read-only for us) can only be rewritten in place: then the whole new content
// is first written and synced to a file of its own in a rescue folder, and the file is
// truncated and rewritten only after that. So at every moment either the old file is
// whole, or the new content is whole on disk elsewhere; a rewrite that fails part way
// (a disk that fills) leaves the rescue file and says where it is.
#ifndef NARRIX_DOCUMENT_SAFEFILEWRITER_H
#define NARRIX_DOCUMENT_SAFEFILEWRITER_H

#include <functional>
#include <string>

class SafeFileWriter {
public:
    // Writes the file `target` (path bytes): `content` writes the whole content to the
    // descriptor it is given and returns false on any failure; it may be called twice
    // (the rescue file, then the file itself). False when anything failed: the target is
    // then as it was, unless `keptAt` received the path of the rescue file that holds the
    // whole new content (the target was rewritten in place and may be incomplete).
    // `rescueFolder` (made for the owner alone if need be) takes the rescue file; without
    // one a file that can only be rewritten in place is refused.
    static bool Write(const std::string& target, const std::function<bool(int fd)>& content,
                      const std::string& rescueFolder = std::string(), std::string* keptAt = nullptr);
};

#endif
