// A recording of the null sink's monitor, measured with sox.
#include "tests/support/MonitorRecording.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

MonitorRecording::MonitorRecording(const std::string& path) : m_path(path)
{
    // A short latency: the server hands over the recording in small pieces, so
    // that stopping it early loses nothing.
    const char* argv[] = {"parecord",   "-d",   "nullsink.monitor", "--latency-msec=20", "--file-format=wav",
                          path.c_str(), nullptr};
    m_tool.reset(new ChildProcess(argv));
    // parecord takes about a second before data flows: wait until the file grows.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (std::chrono::steady_clock::now() < end && !(stat(path.c_str(), &st) == 0 && st.st_size > 8192))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

double MonitorRecording::Finish()
{
    m_tool.reset();
    const std::string command = "sox '" + m_path + "' -n stat 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    double rms = -1;
    long samples = 0;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        double value;
        if (std::sscanf(line, "RMS amplitude: %lf", &value) == 1 ||
            std::sscanf(line, "RMS     amplitude: %lf", &value) == 1)
            rms = value;
        std::sscanf(line, "Samples read: %ld", &samples);
    }
    pclose(p);
    return samples > 0 ? rms : -1;
}
