// ChunkedText: edits that copy only the chunks they touch.
#include "editor/ChunkedText.h"

#include <algorithm>

namespace {

// Insert and Erase follow the same path: Locate turns a character position into a chunk and a
// place within it, ByteOffset turns that place into a byte offset, and Replace swaps the touched
// chunks for newly built ones. Replace also keeps the running character and byte totals in step,
// so neither caller adjusts them. The chunk list has no lock of its own, so edits and the taking
// of a snapshot belong on one thread.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset of character `chars` in `bytes`.
size_t ByteOffset(const std::string& bytes, size_t chars)
{
    size_t seen = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (IsContinuation(bytes[i]))
            continue;
        // The test is made on a character's first byte. In "aéb" (4 bytes) character 2 gives
        // offset 3, and character 3, past the last, falls through to the size, 4.
        if (seen == chars)
            return i;
        ++seen;
    }
    return bytes.size();
}

} // namespace

// Counts the bytes that start a character, the same rule ByteOffset uses, so the stored counts and
// the offsets agree.
size_t ChunkedText::CountChars(const char* utf8, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i < size; ++i)
        n += !IsContinuation(utf8[i]);
    return n;
}

std::string ChunkedText::Join(const Chunks& chunks)
{
    size_t size = 0;
    for (const auto& c : chunks)
        size += c->bytes.size();
    std::string text;
    text.reserve(size);
    for (const auto& c : chunks)
        text += c->bytes;
    return text;
}

void ChunkedText::Clear()
{
    // Snapshots taken earlier hold their own references, so their chunks outlive this.
    m_chunks.clear();
    m_chars = m_bytes = 0;
}

size_t ChunkedText::Locate(size_t pos, size_t* within) const
{
    size_t start = 0;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const size_t end = start + m_chunks[i]->chars;
        // A position on a border belongs to the later chunk: with two chunks of 10 characters, 10
        // gives chunk 1, place 0. Only the last chunk also takes its own end and anything beyond,
        // so 25 gives chunk 1, place 10.
        if (pos < end || i + 1 == m_chunks.size()) {
            *within = std::min(pos, end) - start;
            return i;
        }
        start = end;
    }
    *within = 0;
    // With no chunks this 0 is no valid index; Insert and Erase both deal with empty text before
    // they call.
    return 0;
}

void ChunkedText::Replace(size_t first, size_t last, const std::vector<Span>& spans)
{
    for (size_t i = first; i < last; ++i) {
        m_chars -= m_chunks[i]->chars;
        m_bytes -= m_chunks[i]->bytes.size();
    }
    size_t total = 0;
    for (const Span& span : spans)
        total += span.size;
    // The byte at `at` of the run, and the run's bytes [from, to) appended to `out`.
    auto byteAt = [&](size_t at) {
        for (const Span& span : spans) {
            if (at < span.size)
                return span.bytes[at];
            at -= span.size;
        }
        return '\0';
    };
    auto append = [&](std::string& out, size_t from, size_t to) {
        size_t start = 0;
        for (const Span& span : spans) {
            const size_t end = start + span.size;
            // Takes the overlap of [from, to) with each span: for spans of 3, 4 and 2 bytes, [2,
            // 8) takes 1, 4 and 1.
            if (to > start && from < end) {
                const size_t a = std::max(from, start), b = std::min(to, end);
                out.append(span.bytes + (a - start), b - a);
            }
            start = end;
        }
    };
    Chunks pieces;
    for (size_t at = 0; at < total;) {
        size_t end = std::min(total, at + m_chunkBytes);
        // Moves the cut back to the start of a character. With a chunk size of 4, "abcé" (5 bytes)
        // would be cut inside the é, so the cut moves from 4 to 3. At the end of the run there is
        // no next byte to test.
        while (end < total && end > at && IsContinuation(byteAt(end)))
            --end;
        // Without this the loop would stay at the same place and add empty chunks for ever.
        if (end == at) // not UTF-8: cut where the size says
            end = std::min(total, at + m_chunkBytes);
        auto chunk = std::make_shared<Chunk>();
        chunk->bytes.reserve(end - at);
        append(chunk->bytes, at, end);
        chunk->chars = CountChars(chunk->bytes.data(), chunk->bytes.size());
        m_chars += chunk->chars;
        m_bytes += chunk->bytes.size();
        pieces.push_back(std::move(chunk));
        at = end;
    }
    // The old chunks go only after the new ones are built, since the spans may point into them. An
    // empty run leaves no pieces, so the chunks are just removed.
    m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(first),
                   m_chunks.begin() + static_cast<std::ptrdiff_t>(last));
    m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(first), pieces.begin(), pieces.end());
}

void ChunkedText::Insert(size_t pos, const char* utf8, size_t size)
{
    if (size == 0)
        return;
    if (m_chunks.empty()) {
        Replace(0, 0, {{utf8, size}});
        return;
    }
    size_t within = 0;
    const size_t i = Locate(pos, &within);
    // The chunk is kept alive by this reference while it is replaced.
    const std::shared_ptr<const Chunk> old = m_chunks[i];
    const size_t at = ByteOffset(old->bytes, within);
    Replace(i, i + 1, {{old->bytes.data(), at}, {utf8, size}, {old->bytes.data() + at, old->bytes.size() - at}});
}

void ChunkedText::Erase(size_t from, size_t to)
{
    to = std::min(to, m_chars);
    // This also covers an empty text, so Locate below has a chunk to find.
    if (from >= to)
        return;
    size_t within = 0;
    const size_t first = Locate(from, &within);
    // The chunks the range touches, from the first: what is left of them, put together.
    size_t start = from - within, last = first;
    std::string kept;
    while (last < m_chunks.size() && start < to) {
        const Chunk& c = *m_chunks[last];
        const size_t end = start + c.chars;
        // Each chunk keeps its bytes before a and from b on. Erasing [5, 25) from three chunks of
        // 10 characters keeps 5 of the first, none of the second and 5 of the third.
        const size_t a = ByteOffset(c.bytes, from > start ? from - start : 0);
        const size_t b = ByteOffset(c.bytes, std::min(to, end) - start);
        kept.append(c.bytes, 0, a).append(c.bytes, b, std::string::npos);
        start = end;
        ++last;
    }
    // A small remainder joins the next chunk, so that many erasures leave no crowd of
    // tiny chunks.
    if (kept.size() < m_chunkBytes / 4 && last < m_chunks.size() &&
        kept.size() + m_chunks[last]->bytes.size() <= m_chunkBytes) {
        kept += m_chunks[last]->bytes;
        ++last;
    }
    Replace(first, last, {{kept.data(), kept.size()}});
}
