// AudiobookPlan: the parts an audiobook export cuts a text into, their file names and
// the sentences the cuts and the timed text follow.
#include "export/AudiobookPlan.h"

#include <gtest/gtest.h>

namespace {

std::string Slice(const std::string& text, const AudiobookPart& p)
{
    return text.substr(p.begin, p.end - p.begin);
}

TEST(AudiobookPlanTest, SplitOptions)
{
    const struct {
        const char* name;
        bool ok;
        AudiobookSplit split;
        int minutes;
    } cases[] = {{"none", true, AudiobookSplit::None, 0},       {"chapters", true, AudiobookSplit::Chapters, 0},
                 {"minutes=30", true, AudiobookSplit::Minutes, 30}, {"minutes=0", false, AudiobookSplit::None, 0},
                 {"minutes=", false, AudiobookSplit::None, 0},     {"minutes=5x", false, AudiobookSplit::None, 0},
                 {"Chapters", false, AudiobookSplit::None, 0},     {"minutes=1441", false, AudiobookSplit::None, 0}};
    for (const auto& c : cases) {
        AudiobookSplit split = AudiobookSplit::None;
        int minutes = 0;
        EXPECT_EQ(c.ok, AudiobookPlan::ParseSplit(c.name, split, minutes)) << c.name;
        if (c.ok) {
            EXPECT_EQ(c.split, split) << c.name;
            EXPECT_EQ(c.minutes, minutes) << c.name;
        }
    }
}

TEST(AudiobookPlanTest, FileNamesAreSafeAndNumberedInOrder)
{
    const struct {
        std::string title, safe;
    } cases[] = {{"Rain/Shine: A Walk?", "Rain-Shine- A Walk"},
                 {"  .Hidden Door.  ", "Hidden Door"},
                 {"a\tb\n\nc", "a b c"},
                 {"<*>", "Untitled"},
                 {"", "Untitled"},
                 {"...", "Untitled"},
                 {"back\\slash|pipe", "back-slash-pipe"},
                 {"Caf\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1", "Caf\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.safe, AudiobookPlan::SafeFileName(c.title)) << c.title;
    // A long title is cut to whole characters.
    std::string longTitle;
    for (int i = 0; i < 60; ++i)
        longTitle += "\xC3\xA9";
    const std::string cut = AudiobookPlan::SafeFileName(longTitle);
    EXPECT_LE(cut.size(), 100u);
    EXPECT_EQ(0u, cut.size() % 2);

    EXPECT_EQ("01 - One.mp3", AudiobookPlan::PartFileName(0, 9, "One", "mp3"));
    EXPECT_EQ("10 - Ten.ogg", AudiobookPlan::PartFileName(9, 10, "Ten", "ogg"));
    EXPECT_EQ("005 - Five.wav", AudiobookPlan::PartFileName(4, 120, "Five", "wav"));
    // The numbers sort as the parts run.
    EXPECT_LT(AudiobookPlan::PartFileName(8, 12, "Zed", "wav"), AudiobookPlan::PartFileName(9, 12, "Able", "wav"));
}

TEST(AudiobookPlanTest, ChaptersFollowTheOutlineInCharacters)
{
    // Offsets count characters: the accents before a chapter must not shift its cut.
    const std::string text = "Pr\xC3\xA9" "face \xC3\xA9t\xC3\xA9.\n\nOne\nIt begins.\n\n\n\nTwo\nIt ends.\n";
    BookOutline outline;
    outline.title = "Book";
    // Characters before "One", before a chapter of blank lines, before "Two".
    outline.chapters = {{14, "One"}, {29, "Nothing"}, {32, "Two"}};
    const auto parts = AudiobookPlan::Parts(text, outline, AudiobookSplit::Chapters, 0, 175, "Book");
    ASSERT_EQ(2u, parts.size());
    // What comes before the first chapter goes with it; the blank chapter is left out.
    EXPECT_EQ(0u, parts[0].begin);
    EXPECT_EQ("One", parts[0].title);
    EXPECT_NE(std::string::npos, Slice(text, parts[0]).find("It begins."));
    EXPECT_EQ("Two\nIt ends.\n", Slice(text, parts[1]));
    EXPECT_EQ(text.size(), parts[1].end);

    // No chapters, or no split: one part of the whole text.
    for (AudiobookSplit split : {AudiobookSplit::None, AudiobookSplit::Chapters}) {
        const auto whole = AudiobookPlan::Parts(text, split == AudiobookSplit::None ? outline : BookOutline(), split, 0,
                                                175, "Book");
        ASSERT_EQ(1u, whole.size());
        EXPECT_EQ(0u, whole[0].begin);
        EXPECT_EQ(text.size(), whole[0].end);
        EXPECT_EQ("Book", whole[0].title);
    }
}

TEST(AudiobookPlanTest, MinutesCutAtSentenceEnds)
{
    // 30 sentences of 10 words; 100 words a minute: a file every 10 sentences.
    std::string text;
    for (int s = 0; s < 30; ++s) {
        text += "Word word word word word word word word word " + std::to_string(s) + ".";
        text += s % 4 == 3 ? "\n\n" : " ";
    }
    const auto parts = AudiobookPlan::Parts(text, BookOutline(), AudiobookSplit::Minutes, 1, 100, "Talk");
    ASSERT_EQ(3u, parts.size());
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(at, parts[i].begin);
        const std::string piece = Slice(text, parts[i]);
        EXPECT_EQ('W', piece[0]) << i;
        EXPECT_NE(std::string::npos, piece.find_last_of('.')) << i;
        EXPECT_EQ("Talk (part " + std::to_string(i + 1) + ")", parts[i].title);
        at = parts[i].end;
    }
    EXPECT_EQ(text.size(), at);
    EXPECT_NE(std::string::npos, Slice(text, parts[0]).find(" 9."));
    EXPECT_EQ(std::string::npos, Slice(text, parts[0]).find(" 10."));
}

TEST(AudiobookPlanTest, SentencesStayOnTheirLine)
{
    const std::string text = "  Dr. Smith came home. He left!\nA line without an end\n\nLast one.  ";
    const auto sentences = AudiobookPlan::Sentences(text, 0, text.size());
    std::vector<std::string> got;
    for (const auto& s : sentences)
        got.push_back(text.substr(s.first, s.second - s.first));
    EXPECT_EQ((std::vector<std::string>{"Dr. Smith came home.", "He left!", "A line without an end", "Last one."}),
              got);
}

} // namespace
