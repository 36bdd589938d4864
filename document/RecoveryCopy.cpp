// RecoveryCopy: the policy of the copy and the thread that writes it.
#include "document/RecoveryCopy.h"

#include <pthread.h>

// Hands the newest text and voice from the window to one writing thread through a single slot of
// work guarded by m_lock. Changed, Keep and Clean set the dirty and awaited flags without that
// lock, so they belong on one thread; Keep and Clean then fill the slot and wake Run, which copies
// it out and calls the store with the lock released. Start has to succeed first: without the
// thread, Ask drops the wish.
RecoveryCopy::RecoveryCopy(std::unique_ptr<RecoveryStore> store) : m_store(std::move(store))
{
}

RecoveryCopy::~RecoveryCopy()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool RecoveryCopy::Start()
{
    if (m_thread.joinable())
        return true;
    if (!m_store->Open())
        return false;
    m_thread = std::thread([this] {
        // Not "narrix-...": that names the speech service's threads, which come and go
        // with speech; this one lives as long as the window.
        pthread_setname_np(pthread_self(), "recovery-copy");
        Run();
    });
    return true;
}

bool RecoveryCopy::Changed()
{
    m_dirty = true;
    if (m_awaited)
        return false;
    m_awaited = true;
    return true;
}

void RecoveryCopy::Keep(const DocumentHead::Values& voice, const std::string& source, ChunkedText::Chunks text)
{
    m_awaited = false;
    // A Keep that comes after Clean finds nothing dirty and asks for nothing, so a late call
    // cannot bring back a copy just given up.
    if (!m_dirty)
        return;
    bool empty = true;
    for (const auto& chunk : text)
        empty = empty && chunk->bytes.empty();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_voice = voice;
        m_source = source;
        m_text = empty ? ChunkedText::Chunks() : std::move(text);
    }
    Ask(empty ? Work::Remove : Work::Save);
}

void RecoveryCopy::Clean()
{
    m_dirty = false;
    m_awaited = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_text.clear();
    }
    Ask(Work::Remove);
}

void RecoveryCopy::Ask(Work work)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_work = work; // the newest wish replaces one not yet begun
    }
    m_wake.notify_all();
}

void RecoveryCopy::Flush()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_idle.wait(hold, [this] { return !m_thread.joinable() || (m_work == Work::None && !m_busy); });
}

unsigned RecoveryCopy::Written() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_written;
}

void RecoveryCopy::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || m_work != Work::None; });
        // Stopping waits until the slot is empty: a Save asked for just before the destructor is
        // still carried out, then the loop comes round and ends.
        if (m_work == Work::None && m_stop)
            return;
        const Work work = m_work;
        m_work = Work::None;
        m_busy = true;
        const DocumentHead::Values voice = m_voice;
        const std::string source = m_source;
        const ChunkedText::Chunks text = m_text;
        // The disk is used without the lock, so Keep can fill the slot meanwhile; m_busy lets
        // Flush tell work under way from an empty slot.
        hold.unlock();
        bool saved = false;
        if (work == Work::Save)
            saved = m_store->Save(voice, source, text);
        else
            m_store->Remove();
        hold.lock();
        m_written += saved;
        m_busy = false;
        m_idle.notify_all();
    }
}
