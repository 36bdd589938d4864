// ChunkedText: the editor's text kept in step with its edits, in any order and across
// chunk boundaries, with characters of every UTF-8 length; a snapshot keeps the text of
// its moment whatever is edited afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "base/Utf8.h"
#include "editor/ChunkedText.h"

namespace {

// Runs ChunkedText beside a plain std::u32string that takes the same edits and serves as the
// reference. Positions are counted in characters on both sides, while inserted text goes in as
// UTF-8, so this helper converts the reference before each comparison. One test makes long runs of
// random edits with snapshots, the other a short fixed list at the borders.
std::string Utf8Of(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        Utf8::Append(out, c);
    return out;
}

TEST(ChunkedText, FollowsRandomEditsAndKeepsSnapshots)
{
    const char32_t alphabet[] = {U'a', U'b', U' ', U'\n', U'\u00E9', U'\u044F', U'\u4E2D', U'\U0001F600'};
    std::mt19937 random(23);
    // A limit of 7 bytes puts chunk borders almost everywhere, even next to a single 4-byte
    // character.
    for (size_t chunkBytes : {size_t(7), size_t(64), ChunkedText::kChunkBytes}) {
        SCOPED_TRACE(chunkBytes);
        ChunkedText text(chunkBytes);
        std::u32string expected;
        ChunkedText::Chunks snapshot;
        std::string snapshotText;
        for (int step = 0; step < 3000; ++step) {
            const size_t at = expected.empty() ? 0 : random() % (expected.size() + 1);
            // About two steps in three insert, so the text grows over the run and later edits meet
            // many chunks.
            if (random() % 3 != 0 || expected.empty()) {
                std::u32string piece(1 + random() % (random() % 10 == 0 ? 200 : 4), U'a');
                for (char32_t& c : piece)
                    c = alphabet[random() % (sizeof alphabet / sizeof alphabet[0])];
                text.Insert(at, Utf8Of(piece));
                expected.insert(at, piece);
            } else {
                // When `at` is the end of the text, `to` is clamped to `at` and the step erases
                // nothing.
                const size_t to = std::min(expected.size(), at + random() % (random() % 10 == 0 ? 300 : 3) + 1);
                text.Erase(at, to);
                expected.erase(at, to - at);
            }
            // The last snapshot is taken at step 2500, so 499 more edits have to leave it
            // unchanged before it is compared.
            if (step % 500 == 0) {
                snapshot = text.Snapshot();
                snapshotText = Utf8Of(expected);
            }
            ASSERT_EQ(text.Chars(), expected.size()) << step;
        }
        EXPECT_EQ(text.Utf8(), Utf8Of(expected));
        EXPECT_EQ(text.Bytes(), Utf8Of(expected).size());
        EXPECT_EQ(ChunkedText::Join(snapshot), snapshotText) << "a snapshot keeps its moment";
        // A chunk may pass the limit by 3 bytes, since a 4-byte character that starts on its last
        // byte is not split.
        for (const auto& chunk : text.Snapshot())
            EXPECT_LE(chunk->bytes.size(), chunkBytes + 3) << "chunks stay small (whole characters)";
        text.Clear();
        EXPECT_EQ(text.Utf8(), "");
        EXPECT_EQ(ChunkedText::Join(snapshot), snapshotText);
    }
}

TEST(ChunkedText, EditsAtTheEdges)
{
    ChunkedText text(4);
    text.Insert(0, "abcdefgh"); // two chunks
    const struct {
        bool insert;
        size_t at, to;
        const char* bytes;
        const char* expected;
    } steps[] = {
        {true, 4, 0, "X", "abcdXefgh"},   // at a chunk boundary
        {true, 99, 0, "Z", "abcdXefghZ"}, // past the end: at the end
        {false, 3, 6, nullptr, "abcfghZ"},
        {false, 5, 99, nullptr, "abcfg"}, // past the end: to the end
        {false, 4, 4, nullptr, "abcfg"},  // nothing
        {true, 0, 0, "\xC3\xA9", "\xC3\xA9" "abcfg"},
        {false, 0, 1, nullptr, "abcfg"},
    };
    // The steps share one text, so each expected value builds on the step before it; reordering
    // the rows breaks them.
    for (const auto& s : steps) {
        if (s.insert)
            text.Insert(s.at, s.bytes);
        else
            text.Erase(s.at, s.to);
        EXPECT_EQ(text.Utf8(), s.expected);
        EXPECT_EQ(text.Chars(), ChunkedText::CountChars(s.expected, std::strlen(s.expected)));
    }
}

} // namespace
