// NarrixVoiceList: gathering the voices once, on a thread of its own or on the caller's;
// see NarrixVoiceList.h.
#include "voice/NarrixVoiceList.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

struct Gathered {
    std::vector<NarrixVoiceList::Entry> entries;
    int defaultIndex = -1;
};

Gathered Gather()
{
    Gathered out;
    VoiceDescription defaultDesc = {};
    const bool haveDefault = GetVoiceDescription(nullptr, &defaultDesc, sizeof defaultDesc) == noErr;
    short count = 0;
    if (CountVoices(&count) != noErr || count < 1)
        return out;
    out.entries.reserve(static_cast<size_t>(count));
    for (short i = 1; i <= count; ++i) {
        NarrixVoiceList::Entry entry;
        GetIndVoice(i, &entry.voice);
        VoiceDescription desc = {};
        GetVoiceDescription(&entry.voice, &desc, sizeof desc);
        entry.name = SpeechVoiceName(desc);

        SpeechChannel chan = nullptr;
        entry.channelError = NewSpeechChannel(&entry.voice, &chan);
        if (entry.channelError == noErr) {
            GetSpeechInfo(chan, soPitchBase, &entry.pitch);
            GetSpeechInfo(chan, soRate, &entry.speed);
            GetSpeechInfo(chan, soVolume, &entry.volume);
            DisposeSpeechChannel(chan);
        }
        if (haveDefault && out.defaultIndex < 0 && entry.voice.creator == defaultDesc.voice.creator &&
            entry.voice.id == defaultDesc.voice.id)
            out.defaultIndex = static_cast<int>(out.entries.size());
        out.entries.push_back(std::move(entry));
    }
    return out;
}

// The one list of the process, and the thread that gathers it.
struct List {
    std::mutex lock;
    std::thread gatherer;
    bool prepared = false;
    bool started = false;
    std::atomic<bool> ready{false};
    Gathered gathered;
    // Told once the list is ready (under lock until then).
    std::vector<std::function<void()>> waiting;

    // A thread still gathering at exit (a window closed at once) is waited for.
    ~List()
    {
        if (gatherer.joinable())
            gatherer.join();
    }

    const Gathered& Get()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!started) {
            started = true;
            gathered = Gather();
            MarkReady();
        } else if (gatherer.joinable()) {
            gatherer.join();
        }
        return gathered;
    }

    // Once, by whoever has just gathered the list: tells those waiting.
    void MarkReady()
    {
        std::vector<std::function<void()>> told;
        {
            std::unique_lock<std::mutex> hold(waitLock);
            ready = true;
            told.swap(waiting);
        }
        for (std::function<void()>& done : told)
            done();
    }
    std::mutex waitLock; // guards `waiting` and the change of `ready`
};

List& TheList()
{
    static List list;
    return list;
}

} // namespace

void NarrixVoiceList::Prepare()
{
    List& list = TheList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.prepared)
        return;
    list.prepared = true;
    SpeechPrepareEngines();
}

void NarrixVoiceList::Start()
{
    Prepare();
    List& list = TheList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.started)
        return;
    list.started = true;
    list.gatherer = std::thread([&list] {
        // Not "narrix-...": threads the engines start here live on under this name.
        pthread_setname_np(pthread_self(), "voice-list");
        list.gathered = Gather();
        list.MarkReady();
    });
}

bool NarrixVoiceList::IsReady()
{
    return TheList().ready;
}

void NarrixVoiceList::WhenReady(std::function<void()> done)
{
    List& list = TheList();
    {
        std::lock_guard<std::mutex> hold(list.waitLock);
        if (!list.ready) {
            list.waiting.push_back(std::move(done));
            return;
        }
    }
    done();
}

const std::vector<NarrixVoiceList::Entry>& NarrixVoiceList::Entries()
{
    return TheList().Get().entries;
}

int NarrixVoiceList::DefaultIndex()
{
    return TheList().Get().defaultIndex;
}
