// Tests of the document codec at the real 131,072,000-byte boundary of a text part, with
// files built sparsely or by streaming (see DocumentCodecTest.cpp).
#include "DocumentCodecFixture.h"

namespace {

// The real boundary. Each file has a text part of 131,072,000 bytes or a little more; the
// sparse ones cost no disk, the dense one is written once by streaming.
class DocumentCodecBoundary : public DocumentCodecFiles {
protected:
    static constexpr uint64_t kLimit = DocumentCodec::kSingleReadLimit;

    std::string SparseFile(const std::string& name, uint64_t partSize,
                           const std::vector<std::pair<uint64_t, std::string>>& pieces)
    {
        const std::string path = m_dir + "/" + name;
        const std::string head = HeadWith(StandardAttributes()) + '\0';
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        for (const auto& [at, bytes] : pieces)
            EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(head.size() + at)),
                      static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(head.size() + partSize)), 0);
        close(fd);
        return path;
    }
};

TEST_F(DocumentCodecBoundary, ReadsOneLimitInOnePieceAndMoreInChunksWithTheSameText)
{
    // 32,767,999 characters and the zero character: exactly the limit.
    const std::string path = m_dir + "/dense.t2s";
    Digest written;
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string head = HeadWith(StandardAttributes()) + '\0';
        std::fwrite(head.data(), 1, head.size(), f);
        const char32_t alphabet[] = U"abc \u00E9\u00FC\n\u65E5\U0001F600xyz";
        const size_t alphabetSize = sizeof alphabet / sizeof alphabet[0] - 1;
        std::vector<uint32_t> block(1 << 16);
        wxString piece;
        for (uint64_t done = 0, total = kLimit / 4 - 1; done < total;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), total - done));
            piece.clear();
            for (size_t i = 0; i < n; ++i) {
                block[i] = static_cast<uint32_t>(alphabet[(done + i) % alphabetSize]);
                piece.append(1, static_cast<wchar_t>(block[i]));
            }
            written.Add(piece);
            std::fwrite(block.data(), 4, n, f);
            done += n;
        }
        std::fwrite(kZeroChar.data(), 1, 4, f);
        std::fclose(f);
    }

    Digest onePiece;
    Values values;
    ASSERT_EQ(Read(path, &values, onePiece.Sink()), Status::Ok);
    EXPECT_EQ(onePiece.replaces, 1);
    EXPECT_EQ(onePiece.appends, 0);
    EXPECT_EQ(onePiece.length, kLimit / 4 - 1);
    EXPECT_EQ(onePiece.hash, written.hash);

    // One byte more: the first chunk holds the whole text and the zero character, the
    // second a lone byte.
    {
        std::ofstream(path, std::ios::binary | std::ios::app).put('x');
    }
    Digest chunked;
    ASSERT_EQ(Read(path, &values, chunked.Sink()), Status::Ok);
    EXPECT_EQ(chunked.replaces, 1); // emptying the editor first
    EXPECT_EQ(chunked.appends, 2);
    EXPECT_EQ(chunked.length, onePiece.length);
    EXPECT_EQ(chunked.hash, onePiece.hash);
}

TEST_F(DocumentCodecBoundary, CutsAtAZeroWithinItsChunkAndGoesOnWithTheNext)
{
    const std::string path = SparseFile("sparse.t2s", kLimit + 12, {{0, U32(U"abc")}, {kLimit, U32(U"xyz")}});
    Recorder recorder;
    Values values;
    ASSERT_EQ(Read(path, &values, recorder.Sink()), Status::Ok);
    const std::vector<std::pair<char, std::wstring>> expected = {{'R', L""}, {'A', L"abc"}, {'A', L"xyz"}};
    EXPECT_EQ(recorder.calls, expected);

    const std::string exact = SparseFile("exact.t2s", kLimit, {{0, U32(U"abc")}});
    Recorder single;
    ASSERT_EQ(Read(exact, &values, single.Sink()), Status::Ok);
    const std::vector<std::pair<char, std::wstring>> one = {{'R', L"abc"}};
    EXPECT_EQ(single.calls, one);
}

TEST_F(DocumentCodecBoundary, KeepsTheChunksReadBeforeAShortRead)
{
    const std::string path =
        SparseFile("shrinking.t2s", 2 * kLimit + 8, {{0, U32(U"first")}, {kLimit, U32(U"second")}});
    Recorder recorder;
    DocumentCodec::TextSink sink = recorder.Sink();
    const auto append = sink.append;
    sink.append = [&](const wxString& t) {
        append(t);
        // The file loses its end while the first chunk is being shown.
        if (recorder.calls.size() == 2) {
            const off_t shorter = static_cast<off_t>(HeadWith(StandardAttributes()).size() + 1 + kLimit + 100);
            ASSERT_EQ(truncate(path.c_str(), shorter), 0);
        }
    };
    Values values;
    EXPECT_EQ(Read(path, &values, sink), Status::ShortRead);
    const std::vector<std::pair<char, std::wstring>> expected = {{'R', L""}, {'A', L"first"}};
    EXPECT_EQ(recorder.calls, expected);
}

} // namespace
