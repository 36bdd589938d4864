// DocumentText: decoding and encoding the UTF-32LE text part of a document file.
#include "document/DocumentText.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Utf8.h"
#include "document/FileBytes.h"

// Converts text between the wide string in memory and the four-byte little-endian units of the
// file. ReadPart and Decode both pass their units through CleanUnits, which settles the byte
// order, finds the ending zero and replaces invalid values. Write and Encode go the other way:
// they add the zero but store the characters unchecked. Units are copied to and from wchar_t as
// raw memory, so the build stops where that type is not four bytes.
static_assert(sizeof(wchar_t) == 4, "the text is held as 32-bit wide characters");
#if !wxUSE_UNICODE_WCHAR
#error "wxString is expected to hold wide characters"
#endif

namespace {

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t SwapBytes(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Turns `count` units read from a file (little-endian) into characters in place: the
// length up to the first zero character is returned; invalid values become U+FFFD.
size_t CleanUnits(wchar_t* units, size_t count)
{
    // The swap has to come first, since the tests below compare character values in the host's
    // order.
    if (!kHostIsLittleEndian)
        for (size_t i = 0; i < count; ++i)
            units[i] = static_cast<wchar_t>(SwapBytes(static_cast<uint32_t>(units[i])));

    constexpr size_t kRun = 64;
    for (size_t start = 0; start < count; start += kRun) {
        const size_t end = std::min(count, start + kRun);
        // Most runs hold only valid non-zero characters; this test of a whole run has a
        // fixed length and no early exit, so the compiler can vectorize it.
        if (end - start == kRun) {
            uint32_t unusual = 0;
            for (size_t i = 0; i < kRun; ++i) {
                const uint32_t c = static_cast<uint32_t>(units[start + i]);
                // Unsigned wraparound lets one comparison catch both ends: 0 - 1 becomes
                // 0xFFFFFFFF and 0x110000 - 1 is 0x10FFFF, so both are flagged, while 0x10FFFF
                // itself passes. The second test flags 0xD800 to 0xDFFF.
                unusual |= static_cast<uint32_t>(c - 1 >= 0x10FFFF) | static_cast<uint32_t>(c - 0xD800 < 0x800);
            }
            if (!unusual)
                continue;
        }
        // Reached for a flagged run or a short last one. Skipped runs hold no zero, so the first
        // zero met here is the first of all; units after it stay uncleaned.
        for (size_t i = start; i < end; ++i) {
            const uint32_t c = static_cast<uint32_t>(units[i]);
            if (c == 0)
                return i;
            if (!Utf8::IsScalarValue(c))
                units[i] = static_cast<wchar_t>(Utf8::kReplacementCharacter);
        }
    }
    return count;
}

} // namespace

bool DocumentText::ReadPart(int fd, uint64_t offset, uint64_t size, wchar_t* block, wxString* text)
{
    text->clear();
    text->reserve(static_cast<size_t>(size / 4));
    bool ended = false;
    for (uint64_t done = 0; done < size;) {
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(size - done, kBlock));
        if (FileBytes::ReadAt(fd, block, ask, offset + done) != static_cast<ssize_t>(ask))
            return false;
        if (!ended) {
            // Only the last block can have a size that is no multiple of 4; its odd bytes are read
            // but dropped, so 10 bytes give 2 characters.
            const size_t units = ask / 4;
            const size_t length = CleanUnits(block, units);
            text->append(block, length);
            ended = length < units;
        }
        done += ask;
    }
    return true;
}

bool DocumentText::Write(int fd, const wxString& text)
{
    // The string's buffer ends with a zero of its own, so reading one unit past the length is
    // valid and supplies the terminator.
    const size_t count = text.length() + 1; // with the terminating zero character
    const wchar_t* chars = text.wx_str();
    if (kHostIsLittleEndian)
        return FileBytes::WriteAll(fd, chars, count * sizeof(wchar_t));

    // On a big-endian host a swapped copy goes out in pieces, leaving the caller's string alone:
    // 20000 characters make 20001 units, written as 16384 and then 3617.
    constexpr size_t kUnits = 16 * 1024;
    std::unique_ptr<uint32_t[]> block(new uint32_t[kUnits]);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kUnits, count - done);
        for (size_t i = 0; i < n; ++i)
            block[i] = SwapBytes(static_cast<uint32_t>(chars[done + i]));
        if (!FileBytes::WriteAll(fd, block.get(), n * 4))
            return false;
        done += n;
    }
    return true;
}

wxString DocumentText::Decode(const unsigned char* bytes, size_t size)
{
    const size_t count = size / 4;
    // The bytes are copied because they need not be aligned for wchar_t.
    std::unique_ptr<wchar_t[]> units(new wchar_t[count ? count : 1]);
    if (count)
        std::memcpy(units.get(), bytes, count * 4);
    const size_t length = CleanUnits(units.get(), count);
    return wxString(units.get(), length);
}

std::string DocumentText::Encode(const wxString& text)
{
    std::string out;
    out.reserve((text.length() + 1) * 4);
    const wchar_t* p = text.wx_str();
    // The extra round at i == n emits the terminating zero. Shifting gives the same bytes on any
    // host: U+20AC becomes AC 20 00 00.
    for (size_t i = 0, n = text.length(); i <= n; ++i) {
        const uint32_t c = i < n ? static_cast<uint32_t>(p[i]) : 0;
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>((c >> 16) & 0xFF);
        out += static_cast<char>((c >> 24) & 0xFF);
    }
    return out;
}
