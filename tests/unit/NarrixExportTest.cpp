// The speech controller's Export: it renders with the voice record's values (a faster
// speed gives a shorter file, volume 0 a silent one), takes the format as a number or
// from the extension, refuses an engine that has no voices, and a cancel at any moment
// of the rendering thread leaves either the old file or the whole new one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <wx/filename.h>

#include "speech/NarrixTTS.h"

namespace {

std::string Head(const std::string& path, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The frames of a sound file as libsndfile reads it; -1 when it is no sound file.
sf_count_t Frames(const std::string& path)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class NarrixExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-tts-export-XXXXXX";
        folder = mkdtemp(tmpl);
    }
    void TearDown() override { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }
    // Exports and waits for the end; the result code.
    OSErr ExportTo(const std::string& name, const int* format)
    {
        const wxString path = wxString::FromUTF8(folder + "/" + name);
        if (!tts.Export(text, path, const_cast<int*>(format)))
            return -1;
        EXPECT_TRUE(tts.Getm_export()->WaitFor(std::chrono::seconds(60)));
        return tts.Getm_export()->Result();
    }
    off_t Size(const std::string& name)
    {
        struct stat st;
        return stat((folder + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
    }

    NarrixTTS tts;
    std::string folder;
    const wxString text = "The controller exports what it would speak. Two sentences of it.";
};

TEST_F(NarrixExportTest, RendersWithTheVoiceRecordsValues)
{
    NarrixVoice& v = tts.m_voice;
    const int wav = kSpeechFileWav;
    v.Setm_speed(120 << 16);
    ASSERT_EQ(ExportTo("slow.wav", &wav), noErr);
    v.Setm_speed(360 << 16);
    ASSERT_EQ(ExportTo("fast.wav", &wav), noErr);
    EXPECT_GT(Size("slow.wav"), 2 * Size("fast.wav")) << "the record's speed is used";

    v.Setm_volume(0);
    ASSERT_EQ(ExportTo("mute.wav", &wav), noErr);
    const std::string mute = Head(folder + "/mute.wav", static_cast<size_t>(Size("mute.wav")));
    ASSERT_GT(mute.size(), 1000u);
    const size_t data = mute.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(mute.find_first_not_of('\0', data + 8), std::string::npos) << "volume 0 is silence";
}

TEST_F(NarrixExportTest, TakesTheFormatAsANumberOrFromTheExtension)
{
    const struct {
        const char* name;
        int format; // -1: from the extension
        const char* magic;
    } cases[] = {
        {"a.flac", -1, "fLaC"},
        {"b.ogg", -1, "OggS"},
        {"c.sound", kSpeechFileFlac, "fLaC"},
        {"d.unknown", -1, "RIFF"}, // no format of that name: WAV
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ExportTo(c.name, c.format >= 0 ? &c.format : nullptr), noErr);
        EXPECT_EQ(Head(folder + "/" + c.name, 4), c.magic);
    }
}

TEST_F(NarrixExportTest, RefusesAnotherEngineAndAnUnknownFormat)
{
    const int wav = kSpeechFileWav, unknown = kSpeechFileFormatCount;
    EXPECT_EQ(ExportTo("x.wav", &unknown), -1);
    tts.m_voice.Setm_VoiceEngineType(CEPSTRAL);
    EXPECT_EQ(ExportTo("x.wav", &wav), -1);
    EXPECT_EQ(tts.Getm_export(), nullptr);
    EXPECT_EQ(Size("x.wav"), -1);
}

TEST_F(NarrixExportTest, ACancelAtAnyMomentLeavesTheOldFileOrTheWholeNewOne)
{
    // A text of several pieces, exported once whole: how long that takes, and its length.
    wxString text;
    for (int i = 0; i < 12; ++i)
        text += "The rivers run down from the hills to the sea, and nobody stops them. Why would anyone try? ";
    const int wav = kSpeechFileWav;
    const std::string whole = folder + "/whole.wav", path = folder + "/speech.wav";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(tts.Export(text, wxString::FromUTF8(whole), const_cast<int*>(&wav)));
    ASSERT_TRUE(tts.Getm_export()->WaitFor(std::chrono::seconds(60)));
    ASSERT_EQ(tts.Getm_export()->Result(), noErr);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const sf_count_t frames = Frames(whole);
    ASSERT_GT(frames, 22050 * 30);

    // The moments of the cancel after the start: at once, near the end, past it, and
    // more drawn from a fixed seed over the whole time.
    std::vector<std::chrono::microseconds> moments = {std::chrono::microseconds(0)};
    for (double share : {0.9, 0.97, 1.0, 1.03, 1.2})
        moments.push_back(std::chrono::microseconds(static_cast<long>(share * took.count())));
    std::mt19937 random(16);
    std::uniform_int_distribution<long> anywhere(0, took.count() * 11 / 10);
    for (int i = 0; i < 40; ++i)
        moments.push_back(std::chrono::microseconds(anywhere(random)));

    int cancelled = 0;
    for (const std::chrono::microseconds& moment : moments) {
        SCOPED_TRACE(moment.count());
        std::ofstream(path) << "the old file";
        ASSERT_TRUE(tts.Export(text, wxString::FromUTF8(path), const_cast<int*>(&wav)));
        NarrixAudioExport* job = tts.Getm_export();
        std::this_thread::sleep_for(moment);
        job->Cancel();
        ASSERT_TRUE(job->WaitFor(std::chrono::seconds(60)));
        if (job->Result() == userCanceledErr) {
            ++cancelled;
            EXPECT_EQ(Head(path, 100), "the old file");
        } else {
            EXPECT_EQ(job->Result(), noErr);
            EXPECT_NEAR(Frames(path), frames, frames / 50) << "the whole text";
        }
        if (moment.count() == 0) {
            EXPECT_EQ(job->Result(), userCanceledErr) << "a cancel at once always stops it";
        }
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"speech.wav", "whole.wav"})) << "no temporary file";
    }
    std::printf("%zu cancels over %.0f ms of exporting: %d stopped the export, %zu came after its end\n",
                moments.size(), took.count() / 1000.0, cancelled, moments.size() - cancelled);
}

} // namespace
