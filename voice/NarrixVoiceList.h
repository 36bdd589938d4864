// NarrixVoiceList: the installed voices as the voice choosers list them, each with its
// name and the pitch base, rate and volume a channel on it starts with, and which one
// is the speech service's default. Gathering them starts the speech engines and opens a
// channel on every voice, some milliseconds in all: Start() has it done on a thread of
// its own while the main window is built, and the first chooser to fill waits only for
// what is left. The list is gathered once per process and never changes.
#ifndef NARRIX_VOICE_NARRIXVOICELIST_H
#define NARRIX_VOICE_NARRIXVOICELIST_H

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

    // Starts gathering on a thread of its own, once; returns at once. Call it on the
    // main thread: the part of the engines' start that changes the whole process is
    // done here first.
    static void Start();
    // The voices in the service's order; gathered on the calling thread when Start was
    // not called, else waits for the thread.
    static const std::vector<Entry>& Entries();
    // The index in Entries() of the service's default voice, or -1.
    static int DefaultIndex();
};

#endif
