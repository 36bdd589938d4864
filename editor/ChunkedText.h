// ChunkedText: a copy of the editor's text, kept in step with its edits, from which a
// copy of the whole text at one moment (a snapshot) can be taken for nothing, even when
// the text is tens of millions of characters long.
//
// The text is UTF-8 in chunks of about kChunkBytes, each immutable and shared: an edit
// makes new chunks only where it changes the text, and a snapshot is the list of chunk
// pointers. Another thread may read a snapshot (to write it to a file) while the
// editor's thread goes on editing. Positions count characters (code points), as the
// text view counts them.
#ifndef NARRIX_EDITOR_CHUNKEDTEXT_H
#define NARRIX_EDITOR_CHUNKEDTEXT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ChunkedText {
public:
    struct Chunk {
        std::string bytes; // UTF-8, whole characters
        size_t chars = 0;
    };
    typedef std::vector<std::shared_ptr<const Chunk>> Chunks;

    static constexpr size_t kChunkBytes = 64 * 1024;

    explicit ChunkedText(size_t chunkBytes = kChunkBytes) : m_chunkBytes(chunkBytes) { }

    // Inserts the `size` bytes of valid UTF-8 at `utf8` before the character `pos` (the
    // end when past it).
    void Insert(size_t pos, const char* utf8, size_t size);
    void Insert(size_t pos, const std::string& utf8) { Insert(pos, utf8.data(), utf8.size()); }
    // Erases the characters [from, to).
    void Erase(size_t from, size_t to);
    void Clear();

    size_t Chars() const { return m_chars; }
    size_t Bytes() const { return m_bytes; }
    // The text as it is now; it does not change with later edits.
    Chunks Snapshot() const { return m_chunks; }
    std::string Utf8() const { return Join(m_chunks); }
    static std::string Join(const Chunks& chunks);
    static size_t CountChars(const char* utf8, size_t size);

private:
    // The chunk that holds character `pos` (or ends at it), and `pos` within it.
    size_t Locate(size_t pos, size_t* within) const;
    // Bytes given in pieces (a chunk's head, an inserted text, the chunk's tail), read as
    // one run without first being put together.
    struct Span {
        const char* bytes;
        size_t size;
    };
    // Replaces the chunks [first, last) by the bytes of `spans`, cut into chunks.
    void Replace(size_t first, size_t last, const std::vector<Span>& spans);

    size_t m_chunkBytes;
    Chunks m_chunks;
    size_t m_chars = 0;
    size_t m_bytes = 0;
};

#endif
