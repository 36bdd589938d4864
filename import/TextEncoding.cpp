// TextEncoding: byte order marks, the encoding guess and the conversion to UTF-8; see
// TextEncoding.h.
#include "import/TextEncoding.h"

#include <cerrno>
#include <cstring>

#include <iconv.h>
#include <uchardet/uchardet.h>

#include "base/Utf8.h"

namespace {

// Utf16Pattern and LooksBinary share this bound, so a NUL that LooksBinary finds lies in the
// stretch whose pattern is counted, save for an odd last byte.
const size_t kBinaryProbe = 8192;
// How much of a text uchardet is shown: the lines that hold bytes outside ASCII, up to this.
const size_t kGuessSample = 256 * 1024;

// The length is passed along because two of the marks contain NUL bytes, where strlen would stop.
// Testing the size first keeps memcmp inside a short input.
bool StartsWith(const char* bytes, size_t size, const char* mark, size_t markSize)
{
    return size >= markSize && std::memcmp(bytes, mark, markSize) == 0;
}

// Every other byte NUL in the first part of the text: UTF-16 without a mark. Returns
// "UTF-16LE", "UTF-16BE" or empty.
std::string Utf16Pattern(const char* bytes, size_t size)
{
    // Rounded down to an even count so that bytes[i + 1] stays in range: 7 bytes are examined as
    // 6.
    const size_t n = std::min(size, kBinaryProbe) & ~size_t(1);
    if (n < 4)
        return std::string();
    size_t evenZero = 0, oddZero = 0;
    for (size_t i = 0; i < n; i += 2) {
        evenZero += bytes[i] == 0;
        oddZero += bytes[i + 1] == 0;
    }
    // The thresholds are shares of the units: at least 40% NUL on one side and at most 5% on the
    // other. Of 100 units, 40 NULs at odd positions and 5 at even ones still pass as
    // little-endian.
    const size_t units = n / 2;
    // Latin text has a NUL in most units' high byte and almost never in the low one.
    if (oddZero * 10 >= units * 4 && evenZero * 20 <= units)
        return "UTF-16LE";
    if (evenZero * 10 >= units * 4 && oddZero * 20 <= units)
        return "UTF-16BE";
    return std::string();
}

void AppendUtf16(const unsigned char* p, size_t size, bool bigEndian, std::string* out)
{
    // A two-byte unit gives at most three bytes of UTF-8, and a surrogate pair turns four bytes
    // into four.
    out->reserve(out->size() + size + size / 2);
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[i]) << 8 | p[i + 1]) : (uint32_t(p[i + 1]) << 8 | p[i]);
    };
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        uint32_t cp = unit(i);
        // The second unit is read only if both its bytes are there. If it is no low surrogate it
        // is not consumed, and the next round reads it on its own.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < size) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        Utf8::Append(*out, cp); // a lone surrogate becomes U+FFFD
    }
    if (i < size)
        Utf8::Append(*out, Utf8::kReplacementCharacter);
}

void AppendUtf32(const unsigned char* p, size_t size, bool bigEndian, std::string* out)
{
    // A starting size, not a bound: four bytes of input become one to four of output, and the
    // string grows if needed.
    out->reserve(out->size() + size / 2);
    size_t i = 0;
    for (; i + 3 < size; i += 4) {
        // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an
        // int, would not fit.
        const uint32_t cp = bigEndian ? (uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3])
                                      : (uint32_t(p[i + 3]) << 24 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 1]) << 8 | p[i]);
        Utf8::Append(*out, cp);
    }
    if (i < size)
        Utf8::Append(*out, Utf8::kReplacementCharacter);
}

// The conversion through iconv; the number of bytes that did not convert in `*errors`.
bool Iconv(const char* bytes, size_t size, const std::string& encoding, std::string* out, size_t* errors)
{
    *errors = 0;
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char buffer[65536];
    while (inLeft > 0) {
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        // Appended before the result is looked at, since iconv may have converted a good stretch
        // before it stopped.
        out->append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1)) {
            // The buffer is merely full. iconv has already moved `in` and `inLeft` forward, so the
            // next round goes on from there with an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (cut short at the end): one byte that does not belong.
            out->append("\xEF\xBF\xBD");
            // Stepping over the byte guarantees progress; without it iconv would stop at the same
            // place forever.
            ++in;
            --inLeft;
            ++*errors;
            // Puts the converter back into its initial state, so that the bytes after the bad one
            // are read afresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush a shift state (stateful encodings).
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &outLeft);
    out->append(buffer, static_cast<size_t>(o - buffer));
    iconv_close(cd);
    // True even if many bytes failed; the caller has to judge `*errors`.
    return true;
}

// Indexed by byte minus 0x80. The five bytes Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D)
// map to the control code of the same number, so no byte is without a character.
const uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::string TextEncoding::FromByteOrderMark(const char* bytes, size_t size, size_t* markSize)
{
    struct Mark {
        const char* bytes;
        size_t size;
        const char* name;
    };
    // UTF-32LE's mark begins with UTF-16LE's: it is looked at first.
    static const Mark marks[] = {
        {"\xFF\xFE\x00\x00", 4, "UTF-32LE"}, {"\x00\x00\xFE\xFF", 4, "UTF-32BE"}, {"\xEF\xBB\xBF", 3, "UTF-8"},
        {"\xFF\xFE", 2, "UTF-16LE"},         {"\xFE\xFF", 2, "UTF-16BE"},
    };
    for (const Mark& m : marks) {
        if (StartsWith(bytes, size, m.bytes, m.size)) {
            *markSize = m.size;
            return m.name;
        }
    }
    *markSize = 0;
    return std::string();
}

bool TextEncoding::LooksBinary(const char* bytes, size_t size)
{
    size_t mark = 0;
    if (!FromByteOrderMark(bytes, size, &mark).empty())
        return false;
    if (!std::memchr(bytes, 0, std::min(size, kBinaryProbe)))
        return false;
    return Utf16Pattern(bytes, size).empty();
}

// ToUtf8 and DecodeText compare names exactly and in upper case, so a name from outside should
// pass through here first. Only ASCII letters are changed, whatever the locale.
std::string TextEncoding::Canonical(const std::string& name)
{
    std::string upper;
    for (char c : name)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "LATIN1" || upper == "LATIN-1" ||
        upper == "US-ASCII" || upper == "ASCII" || upper == "CP1252" || upper == "ISO_8859-1")
        return "WINDOWS-1252";
    return upper;
}

std::string TextEncoding::Guess(const char* bytes, size_t size)
{
    if (Utf8::IsValid(bytes, size))
        return "UTF-8";
    const std::string utf16 = Utf16Pattern(bytes, size);
    if (!utf16.empty())
        return utf16;
    // uchardet is shown the lines that hold bytes outside ASCII: a long text whose first
    // part is ASCII still gets a guess from the rest.
    std::string sample;
    // Each round takes the line around the next high byte, at most 512 bytes to either side, and
    // never reaches back before `i`, so nothing is sampled twice. With a high byte at 2000 in a
    // line from 1900 to a line end at 2050, it takes 150 bytes and resumes at 2051.
    for (size_t i = 0; i < size && sample.size() < kGuessSample;) {
        const void* high = nullptr;
        for (size_t k = i; k < size; ++k) {
            if (static_cast<unsigned char>(bytes[k]) >= 0x80) {
                high = bytes + k;
                break;
            }
        }
        if (!high)
            break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(high) - bytes);
        size_t begin = at, end = at;
        while (begin > i && bytes[begin - 1] != '\n' && at - begin < 512)
            --begin;
        while (end < size && bytes[end] != '\n' && end - at < 512)
            ++end;
        sample.append(bytes + begin, end - begin);
        sample += '\n';
        i = end + 1;
    }
    std::string guess;
    if (uchardet_t ud = uchardet_new()) {
        if (uchardet_handle_data(ud, sample.data(), sample.size()) == 0) {
            uchardet_data_end(ud);
            // The name belongs to the detector, so it is copied before uchardet_delete.
            if (const char* charset = uchardet_get_charset(ud))
                guess = charset;
        }
        uchardet_delete(ud);
    }
    // The validity test above has already ruled UTF-8 out, so that answer counts as no guess.
    if (guess.empty() || Canonical(guess) == "UTF-8")
        return "WINDOWS-1252";
    return Canonical(guess);
}

void TextEncoding::Windows1252ToUtf8(const char* bytes, size_t size, std::string* out)
{
    out->reserve(out->size() + size + size / 8);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80)
            *out += static_cast<char>(c);
        else
            Utf8::Append(*out, c < 0xA0 ? kWindows1252High[c - 0x80] : c);
    }
}

bool TextEncoding::ToUtf8(const char* bytes, size_t size, const std::string& encoding, std::string* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    if (encoding == "UTF-8") {
        if (Utf8::IsValid(bytes, size)) {
            out->append(bytes, size);
            return true;
        }
        for (size_t i = 0; i < size;) {
            uint32_t cp = 0;
            const size_t n = Utf8::Decode(p + i, size - i, &cp);
            if (n) {
                out->append(bytes + i, n);
                i += n;
            } else {
                out->append("\xEF\xBF\xBD");
                // Moving on by one byte only keeps an intact character that follows directly after
                // a broken one.
                ++i;
            }
        }
        return true;
    }
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        AppendUtf16(p, size, encoding == "UTF-16BE", out);
        return true;
    }
    if (encoding == "UTF-32LE" || encoding == "UTF-32BE") {
        AppendUtf32(p, size, encoding == "UTF-32BE", out);
        return true;
    }
    if (encoding == "WINDOWS-1252") {
        Windows1252ToUtf8(bytes, size, out);
        return true;
    }
    size_t errors = 0;
    // The error count is dropped: failed bytes are already U+FFFD in `out`, and false means only
    // that iconv_open refused the name.
    return Iconv(bytes, size, encoding, out, &errors);
}

void TextEncoding::DecodeText(const char* bytes, size_t size, std::string* out)
{
    size_t mark = 0;
    std::string encoding = FromByteOrderMark(bytes, size, &mark);
    // The mark is cut off before conversion, or it would appear in the text as U+FEFF.
    bytes += mark;
    size -= mark;
    if (encoding.empty())
        encoding = Guess(bytes, size);
    if (encoding == "UTF-8" || encoding == "UTF-16LE" || encoding == "UTF-16BE" || encoding == "UTF-32LE" ||
        encoding == "UTF-32BE" || encoding == "WINDOWS-1252") {
        ToUtf8(bytes, size, encoding, out);
        return;
    }
    // A guess that leaves more than a few bytes unconverted was wrong.
    std::string converted;
    size_t errors = 0;
    // The trial goes to a string of its own, so a rejected one leaves `out` untouched. 50,000
    // bytes may have up to 58 errors.
    if (Iconv(bytes, size, encoding, &converted, &errors) && errors <= 8 + size / 1000) {
        out->append(converted);
        return;
    }
    // Reached when iconv does not know the guessed name or too many bytes failed; this conversion
    // has a result for every byte.
    Windows1252ToUtf8(bytes, size, out);
}
