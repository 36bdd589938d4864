// The fixture of the tests of rendering texts into samples and sound files
// (SpeechServiceExportTest.cpp, SpeechServiceExportFaultTest.cpp): a sample text, the
// audio of a sound file read back with libsndfile, and an output that captures what a
// channel plays.
#ifndef NARRIX_TESTS_SPEECHSERVICEEXPORTFIXTURE_H
#define NARRIX_TESTS_SPEECHSERVICEEXPORTFIXTURE_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/service/SpeechFileRenderer.h"
#include "speech/service/SpeechResampler.h"
#include "speech/service/SpeechSoundFileSink.h"
#include "speech/service/SpeechSynthesis.h"

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace speech_service_export_test {

typedef std::chrono::steady_clock Clock;

// A text of several segments: sentences, a number, a question, non-ASCII letters.
inline std::string SampleText()
{
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "The caf\xC3\xA9 opened at 7 in the morning, and the na\xC3\xAFve visitors waited outside. "
                "Did anyone really expect the rain to stop? Nobody knew, so they talked about rivers, "
                "mountains and the long road home. ";
    return text;
}

// A piece's length for tests of long texts rendered in pieces: SampleText is several.
const size_t kSmallPiece = 300;

struct Audio {
    int rate = 0;
    std::vector<int16_t> samples;
    int64_t frames = 0;
    int channels = 0;
    double Seconds() const { return rate ? static_cast<double>(frames) / rate : 0; }
    double Rms() const
    {
        double sum = 0;
        for (int16_t s : samples)
            sum += static_cast<double>(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / samples.size());
    }
};

inline Audio ReadBack(const std::string& path)
{
    Audio a;
    SF_INFO info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return a;
    }
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    a.frames = sf_readf_short(f, a.samples.data(), info.frames);
    a.samples.resize(static_cast<size_t>(a.frames * info.channels));
    sf_close(f);
    return a;
}

inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Keeps every sample it is given and hears it at once.
struct Capture {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int16_t> samples;
    Clock::time_point firstWrite = Clock::time_point::max();
    bool done = false;
};
inline Capture* g_capture = nullptr;

class CaptureOutput : public SpeechAudioOutput {
public:
    bool Open(int) override { return true; }
    bool Write(const int16_t* samples, size_t count) override
    {
        std::lock_guard<std::mutex> hold(g_capture->lock);
        if (g_capture->samples.empty())
            g_capture->firstWrite = Clock::now();
        g_capture->samples.insert(g_capture->samples.end(), samples, samples + count);
        return true;
    }
    uint64_t LatencyMicros() override { return 0; }
    void Drain() override { }
    void Flush() override { }
};

inline void OnDone(SpeechChannel, long)
{
    std::lock_guard<std::mutex> hold(g_capture->lock);
    g_capture->done = true;
    g_capture->changed.notify_all();
}

class SpeechServiceExport : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-render-XXXXXX";
        folder = mkdtemp(tmpl);
        g_capture = &capture;
        SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new CaptureOutput); });
    }
    void TearDown() override
    {
        SpeechSetAudioOutputFactory(nullptr);
        for (const std::string& f : {folder, Moved()}) {
            for (const std::string& name : FilesIn(f))
                unlink((f + "/" + name).c_str());
            rmdir(f.c_str());
        }
    }
    // Where a test moves the folder to.
    std::string Moved() const { return folder + ".moved"; }
    // An old file at `path`, and what it holds.
    static std::string PlaceOld(const std::string& path)
    {
        std::ofstream(path) << "the old file";
        return "the old file";
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path);
        std::string kept;
        std::getline(in, kept);
        return kept;
    }
    // What a channel on the same voice with these values plays for `text`.
    std::vector<int16_t> Played(const SpeechRenderSettings& s, const std::string& text)
    {
        SpeechChannel chan = nullptr;
        EXPECT_EQ(NewSpeechChannel(s.hasVoice ? const_cast<VoiceSpec*>(&s.voice) : nullptr, &chan), noErr);
        if (s.pitch >= 0)
            SetSpeechPitch(chan, s.pitch);
        if (s.rate >= 0)
            SetSpeechRate(chan, s.rate);
        if (s.volume >= 0)
            SetSpeechInfo(chan, soVolume, &s.volume);
        SpeechDoneUPP done = NewSpeechDoneUPP(OnDone);
        SetSpeechInfo(chan, soSpeechDoneCallBack, done);
        EXPECT_EQ(SpeakText(chan, text.data(), text.size()), noErr);
        {
            std::unique_lock<std::mutex> lk(capture.lock);
            EXPECT_TRUE(capture.changed.wait_for(lk, std::chrono::seconds(60), [&] { return capture.done; }));
        }
        DisposeSpeechChannel(chan);
        DisposeSpeechDoneUPP(done);
        std::lock_guard<std::mutex> hold(capture.lock);
        return capture.samples;
    }

    std::string folder;
    Capture capture;
};

} // namespace speech_service_export_test

using namespace speech_service_export_test;

#endif
