// NarrixAudioExport: one running audio export — a text rendered into a sound file by
// the speech service on a thread of its own, so that the window stays responsive.
// The window reads how far it has come, may cancel it and waits for its end; the
// rendering thread only stores plain values (the share done, the result).
#ifndef NARRIX_SPEECH_NARRIXAUDIOEXPORT_H
#define NARRIX_SPEECH_NARRIXAUDIOEXPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "speech/service/SpeechSynthesis.h"

class NarrixAudioExport {
public:
    // Starts rendering `bytes` (as SpeakText takes them) to the file `path` (path bytes).
    NarrixAudioExport(std::string bytes, std::string path, int format, const SpeechRenderSettings& settings);
    // Cancels a rendering that still runs and waits for it.
    ~NarrixAudioExport();
    NarrixAudioExport(const NarrixAudioExport&) = delete;
    NarrixAudioExport& operator=(const NarrixAudioExport&) = delete;

    // True once the rendering has ended (Result is then valid); waits at most `limit`.
    bool WaitFor(std::chrono::milliseconds limit);
    // Asks the rendering to stop after the current piece; it ends with userCanceledErr
    // and leaves no file.
    void Cancel() { m_cancel.store(true); }
    // The share of the text rendered, 0 to 1.
    double Share() const;
    OSErr Result() const;

private:
    void Run();

    const std::string m_bytes;
    const std::string m_path;
    const int m_format;
    const SpeechRenderSettings m_settings;
    std::atomic<bool> m_cancel{false};
    std::atomic<uint64_t> m_done{0};
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_finished = false;
    OSErr m_result = noErr;
    std::thread m_thread;
};

#endif
