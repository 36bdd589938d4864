// What Narrix remembers between starts: written values read back by a new start,
// values that make no sense read as not remembered, where the file lives, and which
// window places can still be reached on the screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/utils.h>

#include "document/NarrixSettings.h"

namespace {

class NarrixSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/narrix-settings-XXXXXX";
        folder = wxString(mkdtemp(tmpl));
        path = folder + "/not/yet/there/narrix.conf";
    }
    void TearDown() override { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }
    void WriteFile(const std::string& text)
    {
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
        std::ofstream(path.utf8_string(), std::ios::binary) << text;
    }

    wxString folder;
    wxString path;
};

TEST_F(NarrixSettingsTest, WhatIsWrittenIsReadByTheNextStart)
{
    const wxString musik = folder + wxString::FromUTF8("/M\xC3\xBCsik");
    wxFileName::Mkdir(musik);
    {
        NarrixSettings s(path);
        NarrixSettings::Voice v;
        v.name = wxString::FromUTF8("M\xC4\x81ori");
        v.pitch = 60 << 16;
        v.speed = 210 << 16;
        v.volume = 45875;
        v.highlight = false;
        v.isxml = true;
        s.WriteVoice(v);
        s.WriteWindow({{-20, 30, 900, 700}, true});
        s.WriteFolder(NarrixSettings::OpenFolder, musik);
        s.WriteFolder(NarrixSettings::ExportFolder, folder);
        s.WriteRecentFiles({"/b/second.t2s", musik + "/first.txt"});
        EXPECT_TRUE(s.Flush()) << "the file's folders are made";
    }
    struct stat st;
    ASSERT_EQ(stat(path.utf8_string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the recent files are the user's own business";
    NarrixSettings s(path);
    NarrixSettings::Voice v;
    ASSERT_TRUE(s.ReadVoice(v));
    EXPECT_EQ(v.name.utf8_string(), "M\xC4\x81ori");
    EXPECT_EQ(v.pitch, 60 << 16);
    EXPECT_EQ(v.speed, 210 << 16);
    EXPECT_EQ(v.volume, 45875);
    EXPECT_FALSE(v.highlight);
    EXPECT_TRUE(v.isxml);
    NarrixSettings::Window w;
    ASSERT_TRUE(s.ReadWindow(w));
    EXPECT_EQ(w.rect.x, -20);
    EXPECT_EQ(w.rect.y, 30);
    EXPECT_EQ(w.rect.width, 900);
    EXPECT_EQ(w.rect.height, 700);
    EXPECT_TRUE(w.maximized);
    EXPECT_EQ(s.ReadFolder(NarrixSettings::OpenFolder), musik);
    EXPECT_EQ(s.ReadFolder(NarrixSettings::ExportFolder), folder);
    EXPECT_EQ(s.ReadFolder(NarrixSettings::SaveFolder), "") << "never written";
    const std::vector<wxString> recent = {"/b/second.t2s", musik + "/first.txt"};
    EXPECT_EQ(s.ReadRecentFiles(), recent);
    // A shorter list replaces the longer one entirely.
    s.WriteRecentFiles({"/c.t2s"});
    EXPECT_EQ(s.ReadRecentFiles(), std::vector<wxString>{"/c.t2s"});
}

// Each file is complete but for the one value that makes no sense.
TEST_F(NarrixSettingsTest, ValuesThatMakeNoSenseAreNotRemembered)
{
    const std::string voice = "[Voice]\nName=English\nHighlight=1\nXML=0\n";
    const std::string window = "[Window]\nX=10\nY=10\nMaximized=0\n";
    const struct Case {
        std::string text;
        bool voiceOk, windowOk;
    } cases[] = {
        {voice + "Pitch=3276800\nSpeed=11468800\nVolume=65536\n" + window + "Width=800\nHeight=600\n", true, true},
        {voice + "Pitch=3276800\nSpeed=0\nVolume=65536\n", false, false},        // speed below 1
        {voice + "Pitch=3276800\nSpeed=11468800\nVolume=65537\n", false, false}, // volume above 100 %
        {voice + "Pitch=-1\nSpeed=11468800\nVolume=100\n", true, false},         // the voice's own pitch
        {voice + "Pitch=-2\nSpeed=11468800\nVolume=100\n", false, false},
        {voice + "Pitch=65601536\nSpeed=11468800\nVolume=100\n", false, false}, // pitch above 1000
        {voice + "Pitch=abc\nSpeed=11468800\nVolume=100\n", false, false},      // not a number
        {"[Voice]\nName=\nPitch=3276800\nSpeed=11468800\nVolume=65536\nHighlight=1\nXML=0\n", false, false},
        {window + "Width=0\nHeight=600\n", false, false},
        {window + "Width=800\n", false, false}, // no height
        {std::string("\x01\xFF[[=\n\0\0garbage", 14), false, false},
    };
    for (const Case& c : cases) {
        WriteFile(c.text);
        NarrixSettings s(path);
        NarrixSettings::Voice v;
        NarrixSettings::Window w;
        EXPECT_EQ(s.ReadVoice(v), c.voiceOk) << c.text;
        EXPECT_EQ(s.ReadWindow(w), c.windowOk) << c.text;
    }
    // A remembered folder that has gone, and a relative one.
    WriteFile("[Folders]\nOpen=/no/such/folder\nSave=relative/folder\n");
    NarrixSettings s(path);
    EXPECT_EQ(s.ReadFolder(NarrixSettings::OpenFolder), "");
    EXPECT_EQ(s.ReadFolder(NarrixSettings::SaveFolder), "");
    // A damaged file still takes new values.
    WriteFile("\x01\xFF[[=\ngarbage");
    {
        NarrixSettings damaged(path);
        damaged.WriteFolder(NarrixSettings::SaveFolder, folder);
        EXPECT_TRUE(damaged.Flush());
    }
    EXPECT_EQ(NarrixSettings(path).ReadFolder(NarrixSettings::SaveFolder), folder);
}

TEST_F(NarrixSettingsTest, TheFileIsInTheUsersConfigurationFolder)
{
    wxString oldConfig, oldHome;
    const bool hadConfig = wxGetEnv("XDG_CONFIG_HOME", &oldConfig);
    const bool hadHome = wxGetEnv("HOME", &oldHome);
    wxSetEnv("HOME", "/home/reader");
    wxSetEnv("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(NarrixSettings::DefaultPath(), "/elsewhere/config/narrix/narrix.conf");
    wxSetEnv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    EXPECT_EQ(NarrixSettings::DefaultPath(), "/home/reader/.config/narrix/narrix.conf");
    wxUnsetEnv("XDG_CONFIG_HOME");
    EXPECT_EQ(NarrixSettings::DefaultPath(), "/home/reader/.config/narrix/narrix.conf");
    hadConfig ? wxSetEnv("XDG_CONFIG_HOME", oldConfig) : wxUnsetEnv("XDG_CONFIG_HOME");
    hadHome ? wxSetEnv("HOME", oldHome) : wxUnsetEnv("HOME");
}

TEST(NarrixSettings, APlaceIsUsedOnlyWhereItsTitleBarCanBeTaken)
{
    typedef NarrixSettings::Rect R;
    const std::vector<R> screens = {{0, 0, 1440, 900}, {1440, 100, 1280, 800}};
    const struct Case {
        R window;
        bool reachable;
    } cases[] = {
        {{100, 50, 800, 600}, true},     {{1500, 200, 800, 600}, true}, // on the second screen
        {{-700, 10, 800, 600}, true},                                   // 100 pixels of its top edge on the first
        {{-750, 10, 800, 600}, false},                                  // 50 pixels: too little to take
        {{5000, 5000, 800, 600}, false},                                // off every screen
        {{100, -40, 800, 600}, false},                                  // the title bar above the screen
        {{1500, 50, 800, 600}, false},                                  // above the second screen, right of the first
        {{100, 880, 800, 600}, false},                                  // the title bar below the bottom edge
        {{1400, 300, 800, 600}, true},                                  // over both
    };
    for (const Case& c : cases)
        EXPECT_EQ(NarrixSettings::IsReachable(c.window, screens), c.reachable)
            << c.window.x << "," << c.window.y << " " << c.window.width << "x" << c.window.height;
}

} // namespace
