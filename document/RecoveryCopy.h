// RecoveryCopy: keeps the copy of an unsaved text in the recovery folder (see
// RecoveryStore) while the text differs from what was last opened or saved.
//
// The window tells it of every change (Changed) and, when it asks, hands it the text
// as it is then (Keep): a snapshot of the editor's ChunkedText, which costs nothing to
// take, with the voice settings. A thread of its own writes the copy, so that the
// window never waits for the disk, however long the text; it writes only the newest
// state asked for. When the text is saved, or given up by the user, the copy goes
// (Clean). The copy is written at most kDelay plus the time of one write after the last
// change.
#ifndef NARRIX_DOCUMENT_RECOVERYCOPY_H
#define NARRIX_DOCUMENT_RECOVERYCOPY_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "document/RecoveryStore.h"

class RecoveryCopy {
public:
    // How long after a change the window asks for the copy (Keep).
    static constexpr std::chrono::milliseconds kDelay{1500};

    // Works in `store`'s folder.
    explicit RecoveryCopy(std::unique_ptr<RecoveryStore> store);
    // Finishes what was asked, then ends the writing thread (the store's session ends
    // with it; a copy that is still there stays for the next start).
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Opens the store's session and starts the writing thread; false when the folder
    // cannot be used (nothing is then kept).
    bool Start();
    RecoveryStore& Store() { return *m_store; }

    // The text has changed. True when the window is to call Keep within kDelay (no call
    // is awaited yet).
    bool Changed();
    // True while the text differs from what was last opened or saved.
    bool IsDirty() const { return m_dirty; }
    // Has the copy written with this text and voice (an empty text: no copy).
    void Keep(const DocumentHead::Values& voice, const std::string& source, ChunkedText::Chunks text);
    // The text is as it was last opened or saved, or the user gave it up: no copy.
    void Clean();
    // Waits until what was asked is written.
    void Flush();
    // How many copies have been written (tests and benchmarks look).
    unsigned Written() const;

private:
    enum class Work {
        None,
        Save,
        Remove
    };
    void Run();
    void Ask(Work work);

    std::unique_ptr<RecoveryStore> m_store;
    bool m_dirty = false;
    bool m_awaited = false;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    Work m_work = Work::None;
    bool m_busy = false;
    bool m_stop = false;
    unsigned m_written = 0;
    DocumentHead::Values m_voice;
    std::string m_source;
    ChunkedText::Chunks m_text;
    std::thread m_thread;
};

#endif
