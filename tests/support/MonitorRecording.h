// A recording of what the sound server plays: the null sink's monitor (the sink that
// tests/with-services.sh sets up) recorded into a WAV file with parecord for as long as
// this object lives, then measured with sox.
#ifndef NARRIX_TESTS_SUPPORT_MONITORRECORDING_H
#define NARRIX_TESTS_SUPPORT_MONITORRECORDING_H

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

class MonitorRecording {
public:
    // Starts recording into `path`; returns once data flows into the file (or after
    // ten seconds).
    explicit MonitorRecording(const std::string& path);

    // Stops recording and returns the RMS amplitude (0..1) of what was recorded,
    // or -1 when nothing was recorded.
    double Finish();

private:
    std::string m_path;
    std::unique_ptr<ChildProcess> m_tool;
};

#endif
