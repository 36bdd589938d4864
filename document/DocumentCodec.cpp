// The byte-level codec of Narrix document files: head building and printing, the safe
// whole-file writer, and the reader that finds the zero byte with buffered reads, parses
// only the head with TinyXML and decodes the UTF-32LE text.
#include "document/DocumentCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(wchar_t) == 4, "the text is held as 32-bit wide characters");
#if !wxUSE_UNICODE_WCHAR
#error "wxString is expected to hold wide characters"
#endif

namespace
{

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Size of the blocks read while looking for the zero byte, and how much of the head is
// kept from that scan before it is read again in one piece once its length is known.
constexpr size_t kScanBlock = 64 * 1024;
constexpr size_t kHeadKeptWhileScanning = 1024 * 1024;
// A head is a few hundred bytes. One past this size is not taken for a head at all, so
// that a large file whose first zero byte comes late is not read into memory whole.
constexpr uint64_t kLongestHead = 16 * 1024 * 1024;

// Size of the blocks in which the text part is read and decoded into the string that is
// handed over (a multiple of 4, so blocks hold whole characters).
constexpr size_t kTextBlock = 1024 * 1024;

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsValidCodePoint(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

uint32_t SwapBytes(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Reads up to `size` bytes at `offset`; returns how many arrived (fewer only at the end of
// the file) or -1 on an error.
ssize_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset)
{
    size_t done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < size)
    {
        // Linux moves at most about 2 GiB in one call.
        const size_t ask = std::min<size_t>(size - done, 1u << 30);
        const ssize_t got = pread(fd, out + done, ask, static_cast<off_t>(offset + done));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* in = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t put = write(fd, in, std::min<size_t>(size, 1u << 30));
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        in += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Turns `count` units read from a file (little-endian) into characters in place: the
// length up to the first zero character is returned; invalid values become U+FFFD.
size_t CleanUnits(wchar_t* units, size_t count)
{
    if (!kHostIsLittleEndian)
        for (size_t i = 0; i < count; ++i)
            units[i] = static_cast<wchar_t>(SwapBytes(static_cast<uint32_t>(units[i])));

    constexpr size_t kRun = 64;
    for (size_t start = 0; start < count; start += kRun)
    {
        const size_t end = std::min(count, start + kRun);
        // Most runs hold only valid non-zero characters; this test of a whole run has a
        // fixed length and no early exit, so the compiler can vectorize it.
        if (end - start == kRun)
        {
            uint32_t unusual = 0;
            for (size_t i = 0; i < kRun; ++i)
            {
                const uint32_t c = static_cast<uint32_t>(units[start + i]);
                unusual |= static_cast<uint32_t>(c - 1 >= 0x10FFFF) | static_cast<uint32_t>(c - 0xD800 < 0x800);
            }
            if (!unusual)
                continue;
        }
        for (size_t i = start; i < end; ++i)
        {
            const uint32_t c = static_cast<uint32_t>(units[i]);
            if (c == 0)
                return i;
            if (!IsValidCodePoint(c))
                units[i] = static_cast<wchar_t>(kReplacementCharacter);
        }
    }
    return count;
}

// Reads `size` bytes of text at `offset`, a block at a time through `block` (room for
// kTextBlock bytes), into `text`: the whole characters up to the first zero character.
// The bytes after that character are still read, so that a file shorter than it claims
// is noticed. False when fewer bytes arrive.
bool ReadTextPart(int fd, uint64_t offset, uint64_t size, wchar_t* block, wxString* text)
{
    text->clear();
    text->reserve(static_cast<size_t>(size / 4));
    bool ended = false;
    for (uint64_t done = 0; done < size;)
    {
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(size - done, kTextBlock));
        if (ReadAt(fd, block, ask, offset + done) != static_cast<ssize_t>(ask))
            return false;
        if (!ended)
        {
            const size_t units = ask / 4;
            const size_t length = CleanUnits(block, units);
            text->append(block, length);
            ended = length < units;
        }
        done += ask;
    }
    return true;
}

// Decodes UTF-8, showing every byte that does not belong to a valid sequence as U+FFFD.
wxString DecodeUtf8Replacing(const std::string& bytes)
{
    wxString out;
    out.reserve(bytes.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        size_t len = 0;
        uint32_t c = 0;
        uint32_t min = 0;
        if (b < 0x80)
        {
            len = 1;
            c = b;
        }
        else if (b >= 0xC2 && b <= 0xDF)
        {
            len = 2;
            c = b & 0x1F;
            min = 0x80;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            len = 3;
            c = b & 0x0F;
            min = 0x800;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            len = 4;
            c = b & 0x07;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (ok && (c < min || !IsValidCodePoint(c)))
            ok = false;
        if (ok)
        {
            out.append(1, static_cast<wchar_t>(c));
            i += len;
        }
        else
        {
            out.append(1, static_cast<wchar_t>(kReplacementCharacter));
            ++i;
        }
    }
    return out;
}

bool HoldsOnlyValidCodePoints(const wxString& s)
{
    const wchar_t* p = s.wx_str();
    for (size_t i = 0, n = s.length(); i < n; ++i)
        if (!IsValidCodePoint(static_cast<uint32_t>(p[i])))
            return false;
    return true;
}

mode_t CurrentUmask()
{
    // Read without changing it where the kernel tells; umask() itself can only be read by
    // setting it.
    if (FILE* status = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The temporary file's path template: ".<name>.XXXXXX" in the target's folder, the name
// shortened so that the whole stays within the usual 255-byte limit of a file name.
std::string TemporaryPathTemplate(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t maxName = 255 - std::strlen("..XXXXXX");
    if (name.size() > maxName)
        name.resize(maxName);
    return folder + "." + name + ".XXXXXX";
}

void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

bool WriteText(int fd, const wxString& text)
{
    const size_t count = text.length() + 1;  // with the terminating zero character
    const wchar_t* chars = text.wx_str();
    if (kHostIsLittleEndian)
        return WriteAll(fd, chars, count * sizeof(wchar_t));

    constexpr size_t kUnits = 16 * 1024;
    std::unique_ptr<uint32_t[]> block(new uint32_t[kUnits]);
    for (size_t done = 0; done < count;)
    {
        const size_t n = std::min(kUnits, count - done);
        for (size_t i = 0; i < n; ++i)
            block[i] = SwapBytes(static_cast<uint32_t>(chars[done + i]));
        if (!WriteAll(fd, block.get(), n * 4))
            return false;
        done += n;
    }
    return true;
}

}  // namespace

void DocumentCodec::BuildHeadTree(TiXmlDocument& doc, const VoiceValues& values)
{
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));

    TiXmlElement* root = new TiXmlElement("NarrixDoc");
    root->SetAttribute("version", "1.0.0");
    doc.LinkEndChild(root);

    TiXmlElement* voice = new TiXmlElement("NarrixVoice");
    root->LinkEndChild(voice);
    voice->SetAttribute("enginetype", static_cast<int>(values.enginetype));
    voice->SetAttribute("voicename", ValidVoiceNameBytes(values.voicename).c_str());
    voice->SetAttribute("pitch", values.pitch);
    voice->SetAttribute("speed", values.speed);
    voice->SetAttribute("volume", values.volume);
    voice->SetAttribute("highlight", values.highlight ? 1 : 0);
    voice->SetAttribute("isxml", values.isxml ? 1 : 0);

    root->LinkEndChild(new TiXmlElement("NarrixContent"));
}

std::string DocumentCodec::PrintHead(const TiXmlDocument& doc)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (!out)
        return std::string();
    doc.Print(out, 0);
    std::fclose(out);
    std::string head(data ? data : "", size);
    std::free(data);
    return head;
}

std::string DocumentCodec::HeadText(const VoiceValues& values)
{
    TiXmlDocument doc;
    BuildHeadTree(doc, values);
    return PrintHead(doc);
}

std::string DocumentCodec::VoiceNameBytes(const wxString& voicename)
{
    std::string out;
    out.reserve(voicename.length());
    const wchar_t* p = voicename.wx_str();
    for (size_t i = 0, n = voicename.length(); i < n; ++i)
    {
        uint32_t c = static_cast<uint32_t>(p[i]);
        if (c == 0)
            break;  // the attribute is a C string
        if (!IsValidCodePoint(c))
            c = kReplacementCharacter;
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string DocumentCodec::ValidVoiceNameBytes(const std::string& bytes)
{
    // Valid UTF-8 decodes and encodes to the same bytes; the attribute ends at a zero byte.
    return VoiceNameBytes(DecodeVoiceName(bytes.substr(0, bytes.find('\0'))));
}

wxString DocumentCodec::DecodeVoiceName(const std::string& bytes)
{
    if (bytes.empty())
        return wxString();
    wxString name = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!name.empty() && HoldsOnlyValidCodePoints(name))
        return name;
    return DecodeUtf8Replacing(bytes);
}

std::string DocumentCodec::FileNameBytes(const wxString& filename)
{
    if (filename.empty())
        return std::string();
    // The file name converter keeps every character in the C locale (UTF-8 unless the
    // environment says otherwise); plain UTF-8 is the fallback should it fail.
    const wxScopedCharBuffer converted = filename.fn_str();
    if (converted.data() && converted.length() > 0)
        return std::string(converted.data(), converted.length());
    const wxScopedCharBuffer utf8 = filename.utf8_str();
    return utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
}

bool DocumentCodec::WriteFile(const wxString& filename, const std::string& head, const wxString& text)
{
    std::string target = FileNameBytes(filename);
    if (target.empty())
        return false;

    // Replace the file a symbolic link points to rather than the link itself.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        char* real = realpath(target.c_str(), nullptr);
        if (!real)
            return false;
        target = real;
        std::free(real);
    }

    bool exists = false;
    mode_t mode = 0;
    if (stat(target.c_str(), &st) == 0)
    {
        // A file we may not write to stays as it is, although the folder would let us
        // replace it.
        if (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0)
            return false;
        exists = true;
        mode = st.st_mode & 07777;
    }
    else if (errno == ENOENT)
    {
        mode = 0666 & ~CurrentUmask();
    }
    else
    {
        return false;
    }

    std::string temporary = TemporaryPathTemplate(target);
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;

    if (exists)
    {
        // Keep the owner where allowed (root saving another user's file); only the
        // permission bits below are required.
        const int ignored = fchown(fd, st.st_uid, st.st_gid);
        (void)ignored;
    }
    bool ok = fchmod(fd, mode) == 0;
    const char separator = '\0';
    ok = ok && WriteAll(fd, head.data(), head.size());
    ok = ok && WriteAll(fd, &separator, 1);
    ok = ok && WriteText(fd, text);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

DocumentCodec::ReadStatus DocumentCodec::ParseHead(const std::string& head, VoiceValues* values)
{
    // TinyXML's LoadFile turns CR LF and lone CR into LF, up to the first zero byte,
    // before it parses; the same is done here so that the same heads give the same values.
    std::string normalized;
    normalized.reserve(head.size());
    for (size_t i = 0; i < head.size() && head[i] != '\0'; ++i)
    {
        if (head[i] == '\r')
        {
            normalized += '\n';
            if (i + 1 < head.size() && head[i + 1] == '\n')
                ++i;
        }
        else
        {
            normalized += head[i];
        }
    }

    // In UTF-8 mode TinyXML steps over a whole multi-byte sequence at once, so a lead byte
    // just before the end would carry it past the terminating zero: keep zeros there for it
    // to land on.
    normalized.append(8, '\0');

    TiXmlDocument doc;
    doc.Parse(normalized.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error())
        return ReadStatus::NotXml;

    const TiXmlElement* root = doc.FirstChildElement();
    if (!root)
        return ReadStatus::NoRootElement;
    const TiXmlNode* voiceNode = root->FirstChild("NarrixVoice");
    const TiXmlElement* voice = voiceNode ? voiceNode->ToElement() : nullptr;
    if (!voice)
        return ReadStatus::NoVoiceElement;
    const TiXmlNode* contentNode = root->FirstChild("NarrixContent");
    if (!contentNode || !contentNode->ToElement())
        return ReadStatus::NoContentElement;

    int value = 0;
    if (voice->QueryIntAttribute("enginetype", &value) != TIXML_SUCCESS)
        return ReadStatus::BadInteger;
    values->enginetype = static_cast<short>(value);
    if (voice->QueryIntAttribute("pitch", &values->pitch) != TIXML_SUCCESS)
        return ReadStatus::BadInteger;
    if (voice->QueryIntAttribute("speed", &values->speed) != TIXML_SUCCESS)
        return ReadStatus::BadInteger;
    if (voice->QueryIntAttribute("volume", &values->volume) != TIXML_SUCCESS)
        return ReadStatus::BadInteger;
    if (voice->QueryIntAttribute("highlight", &value) != TIXML_SUCCESS)
        return ReadStatus::BadInteger;
    values->highlight = value != 0;
    if (voice->QueryIntAttribute("isxml", &value) != TIXML_SUCCESS)
        return ReadStatus::BadInteger;
    values->isxml = value != 0;

    const char* name = voice->Attribute("voicename");
    if (!name)
        return ReadStatus::NoVoiceName;
    values->voicename = name;
    return ReadStatus::Ok;
}

DocumentCodec::ReadStatus DocumentCodec::ReadFile(const wxString& filename, VoiceValues* values,
                                                  const TextSink& sink, size_t singleReadLimit)
{
    const std::string path = FileNameBytes(filename);
    if (path.empty())
        return ReadStatus::Unreadable;
    // Non-blocking, so that a FIFO given by mistake cannot hang the open; it is refused
    // below as not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ReadStatus::Unreadable;
    const ReadStatus status = ReadFd(fd, values, sink, singleReadLimit);
    close(fd);
    return status;
}

DocumentCodec::ReadStatus DocumentCodec::ReadFd(int fd, VoiceValues* values, const TextSink& sink,
                                                size_t singleReadLimit)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadStatus::Unreadable;
    const uint64_t filesize = static_cast<uint64_t>(st.st_size);
    // Whole characters only, so that every chunk starts on a character.
    const size_t limit = std::max<size_t>(4, singleReadLimit & ~static_cast<size_t>(3));

    // Find the zero byte that ends the head, keeping the head as it goes by.
    std::string head;
    bool headKept = true;
    bool found = false;
    uint64_t separator = 0;
    {
        std::unique_ptr<char[]> block(new char[kScanBlock]);
        for (uint64_t pos = 0;;)
        {
            const ssize_t got = ReadAt(fd, block.get(), kScanBlock, pos);
            if (got < 0)
                return ReadStatus::Unreadable;
            if (got == 0)
                break;
            const char* zero = static_cast<const char*>(std::memchr(block.get(), 0, static_cast<size_t>(got)));
            const size_t take = zero ? static_cast<size_t>(zero - block.get()) : static_cast<size_t>(got);
            if (headKept && head.size() + take <= kHeadKeptWhileScanning)
                head.append(block.get(), take);
            else if (headKept)
            {
                headKept = false;
                std::string().swap(head);
            }
            if (zero)
            {
                separator = pos + take;
                found = true;
                break;
            }
            pos += static_cast<uint64_t>(got);
        }
    }
    if (!found)
        return ReadStatus::NoSeparator;
    if (separator > kLongestHead)
        return ReadStatus::NotXml;
    if (!headKept)
    {
        head.resize(static_cast<size_t>(separator));
        if (ReadAt(fd, &head[0], head.size(), 0) != static_cast<ssize_t>(head.size()))
            return ReadStatus::Unreadable;
    }

    const ReadStatus headStatus = ParseHead(head, values);
    if (headStatus != ReadStatus::Ok)
        return headStatus;
    std::string().swap(head);

    const uint64_t offset = separator + 1;
    if (offset >= filesize)
        return ReadStatus::NoText;
    const uint64_t contentLength = filesize - offset;

    std::unique_ptr<wchar_t[]> block(new wchar_t[kTextBlock / 4]);
    if (contentLength <= limit)
    {
        wxString text;
        if (!ReadTextPart(fd, offset, contentLength, block.get(), &text))
            return ReadStatus::ShortRead;
        sink.replace(text);
        return ReadStatus::Ok;
    }

    sink.replace(wxString());
    for (uint64_t done = 0; done < contentLength;)
    {
        const uint64_t chunk = std::min<uint64_t>(contentLength - done, limit);
        wxString text;
        if (!ReadTextPart(fd, offset + done, chunk, block.get(), &text))
            return ReadStatus::ShortRead;
        sink.append(text);
        done += chunk;
    }
    return ReadStatus::Ok;
}

wxString DocumentCodec::DecodeText(const unsigned char* bytes, size_t size)
{
    const size_t count = size / 4;
    std::unique_ptr<wchar_t[]> units(new wchar_t[count ? count : 1]);
    if (count)
        std::memcpy(units.get(), bytes, count * 4);
    const size_t length = CleanUnits(units.get(), count);
    return wxString(units.get(), length);
}

std::string DocumentCodec::EncodeText(const wxString& text)
{
    std::string out;
    out.reserve((text.length() + 1) * 4);
    const wchar_t* p = text.wx_str();
    for (size_t i = 0, n = text.length(); i <= n; ++i)
    {
        const uint32_t c = i < n ? static_cast<uint32_t>(p[i]) : 0;
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>((c >> 16) & 0xFF);
        out += static_cast<char>((c >> 24) & 0xFF);
    }
    return out;
}

const char* DocumentCodec::StatusName(ReadStatus status)
{
    switch (status)
    {
    case ReadStatus::Ok: return "Ok";
    case ReadStatus::Unreadable: return "Unreadable";
    case ReadStatus::NoSeparator: return "NoSeparator";
    case ReadStatus::NotXml: return "NotXml";
    case ReadStatus::NoRootElement: return "NoRootElement";
    case ReadStatus::NoVoiceElement: return "NoVoiceElement";
    case ReadStatus::NoContentElement: return "NoContentElement";
    case ReadStatus::BadInteger: return "BadInteger";
    case ReadStatus::NoVoiceName: return "NoVoiceName";
    case ReadStatus::NoText: return "NoText";
    case ReadStatus::ShortRead: return "ShortRead";
    }
    return "?";
}
