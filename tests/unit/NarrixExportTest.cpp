// The speech controller's Export: it renders with the voice record's values (a faster
// speed gives a shorter file, volume 0 a silent one), takes the format as a number or
// from the extension, and refuses an engine that has no voices.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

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
    EXPECT_EQ(mute.find_first_not_of('\0', 44), std::string::npos) << "volume 0 is silence";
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

} // namespace
