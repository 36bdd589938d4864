// NarrixVoiceList: the installed voices as the voice choosers list them, each with its
// name and the pitch base, rate and volume a channel on it starts with, and which one
// is the speech service's default. Gathering them starts the speech engines and opens a
// channel on every voice, some milliseconds in all: Start() has it done on a thread of
// its own, which the main window starts once it is shown (its voice controls fill
// themselves when WhenReady tells it); anyone else who asks waits only for what is
// left. The list is gathered once per process and never changes.
#ifndef NARRIX_VOICE_NARRIXVOICELIST_H
#define NARRIX_VOICE_NARRIXVOICELIST_H

#include <functional>
#include <string>
#include <vector>

#include "speech/service/SpeechSynthesis.h"

class NarrixVoiceList {
public:
    struct Entry {
        std::string name; // UTF-8
        VoiceSpec voice;
        // What a channel on the voice reports, or -1 where no channel could be opened
        // or the query failed.
        Fixed pitch = -1;
        Fixed speed = -1;
        Fixed volume = -1;
        // Why no channel could be opened on the voice, or noErr.
        OSErr channelError = noErr;
    };

    // Makes the one change to the whole process that the engines' start makes (see
    // SpeechPrepareEngines), once. Call it on the main thread before other threads run.
    static void Prepare();
    // Starts gathering on a thread of its own, once; returns at once. Call it on the
    // main thread (it prepares first, where Prepare was not called).
    static void Start();
    // True once the list is gathered: Entries() then returns at once.
    static bool IsReady();
    // Calls `done` once the list is gathered: at once when it is, else on the thread that
    // finishes gathering it (hand anything for a window to the main thread).
    static void WhenReady(std::function<void()> done);
    // The voices in the service's order; gathered on the calling thread when Start was
    // not called, else waits for the thread.
    static const std::vector<Entry>& Entries();
    // The index in Entries() of the service's default voice, or -1.
    static int DefaultIndex();
};

#endif
