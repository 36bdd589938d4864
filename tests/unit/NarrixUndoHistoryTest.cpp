// The editor's undo history: typing grouped into words, deletions kept with their text,
// and the bound on what it holds.
#include <gtest/gtest.h>

#include "editor/NarrixUndoHistory.h"

namespace {

TEST(NarrixUndoHistory, TypingIsGroupedUpToABlankAndUndoneNewestFirst)
{
    NarrixUndoHistory h;
    const wxString typed = "ab cd";
    for (size_t i = 0; i < typed.length(); ++i)
        h.Inserted(long(i), wxString(typed[i]));
    h.Deleted(1, "b");

    struct Step {
        bool inserted;
        long pos;
        const char* text;
    } expected[] = {{false, 1, "b"}, {true, 3, "cd"}, {true, 0, "ab "}};
    for (const Step& step : expected) {
        ASSERT_TRUE(h.CanUndo());
        const NarrixUndoHistory::Edit e = h.PopForUndo();
        EXPECT_EQ(e.inserted, step.inserted);
        EXPECT_EQ(e.pos, step.pos);
        EXPECT_EQ(e.text, step.text);
    }
    EXPECT_FALSE(h.CanUndo());
}

TEST(NarrixUndoHistory, ABreakOrAJumpStartsANewStep)
{
    NarrixUndoHistory h;
    h.Inserted(0, "a");
    h.Break();
    h.Inserted(1, "b");
    h.Inserted(5, "c"); // typed elsewhere
    EXPECT_EQ(h.PopForUndo().text, "c");
    EXPECT_EQ(h.PopForUndo().text, "b");
    EXPECT_EQ(h.PopForUndo().text, "a");
}

TEST(NarrixUndoHistory, HoldsABoundedAmountOfText)
{
    NarrixUndoHistory h(10);
    h.Inserted(0, "12345");
    h.Inserted(5, "6789");
    h.Inserted(9, "abcd"); // the oldest step goes
    EXPECT_EQ(h.HeldChars(), 8u);
    h.Inserted(0, wxString('x', 11)); // too large: nothing before it can be replayed
    EXPECT_FALSE(h.CanUndo());
    EXPECT_EQ(h.HeldChars(), 0u);
}

} // namespace
