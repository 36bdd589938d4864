// SpeechWorkerServer: the engine worker process — the program narrix-speech-worker,
// which the speech service starts (SpeechWorker) so that the engines (espeak-ng, flite)
// run apart from the window: a fault in an engine ends this process and costs the
// text it was speaking, never the program that asked.
//
// It starts the engines, tells the service their sample rates and versions, and then
// answers one request at a time on its socket (SpeechWorkerLink): the voice list, a
// segment to synthesize (audio and word and sentence marks go back as the engine
// delivers them, the first chunk at once and then in batches; an abort ends the call
// early), and pings. It ends when the service closes its end.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWORKERSERVER_H
#define NARRIX_SPEECH_SERVICE_SPEECHWORKERSERVER_H

#include <string>

#include "speech/service/SpeechWorkerLink.h"

class SpeechWorkerServer {
public:
    // Serves on `fd`, a connected stream socket, which it owns.
    explicit SpeechWorkerServer(int fd) : m_link(fd) { }

    // Starts the engines and serves until the service has gone; the exit status.
    int Run();

private:
    class FrameSink;

    bool SendReady();
    bool SendVoices();
    bool Synthesize(const std::string& payload);

    SpeechWorkerLink m_link;
    bool m_closed = false; // the service has gone
};

#endif
