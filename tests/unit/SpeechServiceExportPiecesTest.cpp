// A long text rendered into one sound file in pieces side by side: where the text is
// cut, the same file (samples and words) whatever the number of jobs and as long as a
// rendering in one go, and a stop or a full disk while the pieces render leaves
// nothing behind. (That the joins leave no trace on one engine: the child-process test
// in SpeechServiceExportTest.cpp.)
#include "SpeechServiceExportFixture.h"

namespace {

TEST_F(SpeechServiceExport, PiecesAreCutAtSentenceEndsOfLongPlainTextsOnly)
{
    const std::string text = SampleText();
    EXPECT_TRUE(SpeechFileRenderer::Cuts(text.data(), text.size(), false, text.size()).empty()) << "one piece";
    EXPECT_TRUE(SpeechFileRenderer::Cuts(text.data(), text.size(), true, kSmallPiece).empty()) << "markup";
    const std::vector<size_t> cuts = SpeechFileRenderer::Cuts(text.data(), text.size(), false, kSmallPiece);
    ASSERT_GE(cuts.size(), 2u);
    size_t last = 0;
    for (size_t cut : cuts) {
        EXPECT_GE(cut - last, kSmallPiece);
        // After a sentence's end mark (and the blank that follows it, if any).
        const std::string before = text.substr(0, cut);
        const size_t mark = before.find_last_not_of(' ');
        EXPECT_TRUE(mark != std::string::npos && (text[mark] == '.' || text[mark] == '?')) << before;
        last = cut;
    }
    EXPECT_GE(text.size() - last, kSmallPiece / 2) << "no short piece at the end";
}

struct Rendered {
    Audio audio;
    std::vector<SpeechRenderedWord> words;
    uint64_t frames = 0;
    std::vector<uint64_t> progress;
};

Rendered RenderInPieces(const std::string& text, const std::string& path, int jobs, size_t pieceBytes)
{
    Rendered r;
    SpeechRenderSettings settings;
    settings.freshEngine = true;
    SpeechFileRenderExtras extras;
    extras.words = &r.words;
    extras.jobs = jobs;
    extras.pieceBytes = pieceBytes;
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_EQ(SpeechRenderTextToFile(settings, text.data(), text.size(), path.c_str(), kSpeechFileWav,
                                     [&](uint64_t done, uint64_t total) {
                                         EXPECT_EQ(std::this_thread::get_id(), caller);
                                         EXPECT_EQ(total, text.size());
                                         r.progress.push_back(done);
                                         return true;
                                     },
                                     extras),
              noErr);
    r.frames = extras.frames;
    r.audio = ReadBack(path);
    return r;
}

TEST_F(SpeechServiceExport, PiecesGiveTheSameFileWhateverTheJobsAndAsLongAsOneGo)
{
    const std::string text = SampleText();
    const Rendered oneGo = RenderInPieces(text, folder + "/one.wav", 1, text.size());
    const Rendered one = RenderInPieces(text, folder + "/jobs1.wav", 1, kSmallPiece);
    ASSERT_GT(one.audio.samples.size(), 22050u);
    EXPECT_EQ(one.frames, one.audio.samples.size());
    for (int jobs : {2, 3}) {
        SCOPED_TRACE(jobs);
        const Rendered more = RenderInPieces(text, folder + "/jobs.wav", jobs, kSmallPiece);
        EXPECT_TRUE(more.audio.samples == one.audio.samples) << "the same samples";
        ASSERT_EQ(more.words.size(), one.words.size());
        for (size_t i = 0; i < one.words.size(); ++i) {
            EXPECT_EQ(more.words[i].sample, one.words[i].sample);
            EXPECT_EQ(more.words[i].offset, one.words[i].offset);
        }
        ASSERT_FALSE(more.progress.empty());
        EXPECT_TRUE(std::is_sorted(more.progress.begin(), more.progress.end()));
        EXPECT_EQ(more.progress.back(), text.size());
    }
    // The words of the whole text, in order, at the samples where they are heard.
    ASSERT_EQ(one.words.size(), oneGo.words.size());
    for (size_t i = 1; i < one.words.size(); ++i) {
        EXPECT_GT(one.words[i].offset, one.words[i - 1].offset);
        EXPECT_GE(one.words[i].sample, one.words[i - 1].sample);
    }
    EXPECT_LT(one.words.back().sample, one.frames);
    const double ratio = static_cast<double>(one.frames) / static_cast<double>(oneGo.frames);
    EXPECT_NEAR(ratio, 1.0, 0.005) << "as long as a rendering in one go";
}

TEST_F(SpeechServiceExport, AStopWhilePiecesRenderLeavesNoFileAndKeepsTheOld)
{
    const std::string text = SampleText();
    const std::string path = folder + "/old.mp3";
    const std::string old = PlaceOld(path);
    SpeechRenderSettings settings;
    settings.freshEngine = true;
    // The stop comes at once, halfway, and at the end, while the encoder finishes.
    for (double share : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(share);
        SpeechFileRenderExtras extras;
        extras.jobs = 2;
        extras.pieceBytes = kSmallPiece;
        EXPECT_EQ(SpeechRenderTextToFile(settings, text.data(), text.size(), path.c_str(), kSpeechFileMp3,
                                         [&](uint64_t done, uint64_t total) { return done < share * total; },
                                         extras),
                  userCanceledErr);
        EXPECT_EQ(Contents(path), old);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old.mp3"});
    }
}

} // namespace
