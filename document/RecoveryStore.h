// RecoveryStore: the folder that keeps a copy of the text a user has not saved, so that
// a crash (or a kill) never takes it away: $XDG_STATE_HOME/narrix, else
// ~/.local/state/narrix.
//
// Each running Narrix is a session with an id of its own; it holds a lock on the file
// "<id>.lock" for as long as it runs, and keeps its copy in "<id>.recovery": the voice
// settings as a document's head, a zero byte, then the text as UTF-8. A copy is replaced
// as a whole (written beside it, synced, renamed over it). A copy whose session's lock
// is free belongs to a Narrix that ended without removing it: an orphan, which the next
// start offers back. The lock goes with the process, however it ends.
#ifndef NARRIX_DOCUMENT_RECOVERYSTORE_H
#define NARRIX_DOCUMENT_RECOVERYSTORE_H

#include <ctime>
#include <string>
#include <vector>

#include "document/DocumentHead.h"
#include "editor/ChunkedText.h"

class RecoveryStore {
public:
    struct Contents {
        DocumentHead::Values voice;
        std::string source; // the path (bytes) of the document the text came from, or empty
        std::string text;   // UTF-8
    };
    // A copy left by a session that has ended.
    struct Orphan {
        std::string id;
        std::string path;
        std::time_t written = 0;
    };

    explicit RecoveryStore(std::string folder = DefaultFolder());
    // Ends the session: its lock goes, its copy (if any) stays.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // $XDG_STATE_HOME/narrix when XDG_STATE_HOME is an absolute path, else
    // $HOME/.local/state/narrix; empty when neither can be found.
    static std::string DefaultFolder();
    const std::string& Folder() const { return m_folder; }

    // Starts the session: makes the folder (owner only) and takes the session's lock.
    bool Open();
    bool IsOpen() const { return m_lockFd >= 0; }
    // This session's copy.
    std::string CopyPath() const;

    // Replaces this session's copy by one of `text` and `voice`; the old copy stays
    // when writing fails.
    bool Save(const DocumentHead::Values& voice, const std::string& source, const ChunkedText::Chunks& text);
    // Removes this session's copy (true when none is left).
    bool Remove();

    // The copies of sessions that have ended, newest first. Also clears away what such
    // sessions left besides (locks without copies, copies half written).
    std::vector<Orphan> FindOrphans() const;
    // Reads a copy; false when it cannot be read or is none.
    static bool Read(const std::string& path, Contents* contents);
    // The orphan's copy becomes this session's (restored: it is kept until the text is
    // saved or given up, as if this session had written it).
    bool Adopt(const Orphan& orphan);
    // Removes the orphan's copy.
    void Discard(const Orphan& orphan) const;

private:
    std::string PathOf(const std::string& id, const char* suffix) const;
    // True when the session `id` has ended (its lock is free, or gone).
    bool Ended(const std::string& id) const;

    std::string m_folder;
    std::string m_id;
    int m_lockFd = -1;
};

#endif
