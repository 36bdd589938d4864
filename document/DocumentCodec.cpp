// DocumentCodec: a document file as a whole — written through the safe writer, read by
// finding the zero byte with buffered reads, parsing only the head and decoding the text.
#include "document/DocumentCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/DocumentText.h"
#include "document/FileBytes.h"
#include "document/RecoveryStore.h"
#include "document/SafeFileWriter.h"

namespace {

// Size of the blocks read while looking for the zero byte, and how much of the head is
// kept from that scan before it is read again in one piece once its length is known.
constexpr size_t kScanBlock = 64 * 1024;
constexpr size_t kHeadKeptWhileScanning = 1024 * 1024;
// A head is a few hundred bytes. One past this size is not taken for a head at all, so
// that a large file whose first zero byte comes late is not read into memory whole.
constexpr uint64_t kLongestHead = 16 * 1024 * 1024;

DocumentCodec::ReadStatus FromParseStatus(DocumentHead::ParseStatus status)
{
    switch (status) {
    case DocumentHead::ParseStatus::Ok: return DocumentCodec::ReadStatus::Ok;
    case DocumentHead::ParseStatus::NotXml: return DocumentCodec::ReadStatus::NotXml;
    case DocumentHead::ParseStatus::NoRootElement: return DocumentCodec::ReadStatus::NoRootElement;
    case DocumentHead::ParseStatus::NoVoiceElement: return DocumentCodec::ReadStatus::NoVoiceElement;
    case DocumentHead::ParseStatus::NoContentElement: return DocumentCodec::ReadStatus::NoContentElement;
    case DocumentHead::ParseStatus::BadInteger: return DocumentCodec::ReadStatus::BadInteger;
    case DocumentHead::ParseStatus::NoVoiceName: return DocumentCodec::ReadStatus::NoVoiceName;
    }
    return DocumentCodec::ReadStatus::NotXml;
}

} // namespace

void DocumentCodec::BuildHeadTree(TiXmlDocument& doc, const VoiceValues& values)
{
    DocumentHead::BuildTree(doc, values);
}

std::string DocumentCodec::PrintHead(const TiXmlDocument& doc)
{
    return DocumentHead::Print(doc);
}

std::string DocumentCodec::HeadText(const VoiceValues& values)
{
    return DocumentHead::Text(values);
}

std::string DocumentCodec::VoiceNameBytes(const wxString& voicename)
{
    return DocumentHead::VoiceNameBytes(voicename);
}

std::string DocumentCodec::ValidVoiceNameBytes(const std::string& bytes)
{
    return DocumentHead::ValidVoiceNameBytes(bytes);
}

wxString DocumentCodec::DecodeVoiceName(const std::string& bytes)
{
    return DocumentHead::DecodeVoiceName(bytes);
}

DocumentCodec::ReadStatus DocumentCodec::ParseHead(const std::string& head, VoiceValues* values)
{
    return FromParseStatus(DocumentHead::Parse(head, values));
}

wxString DocumentCodec::DecodeText(const unsigned char* bytes, size_t size)
{
    return DocumentText::Decode(bytes, size);
}

std::string DocumentCodec::EncodeText(const wxString& text)
{
    return DocumentText::Encode(text);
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

std::string DocumentCodec::RescueFolder()
{
    const std::string folder = RecoveryStore::DefaultFolder();
    return folder.empty() ? folder : folder + "/saved";
}

bool DocumentCodec::WriteFile(const wxString& filename, const std::string& head, const wxString& text,
                              std::string* keptAt)
{
    return SafeFileWriter::Write(
        FileNameBytes(filename),
        [&](int fd) {
            const char separator = '\0';
            return FileBytes::WriteAll(fd, head.data(), head.size()) && FileBytes::WriteAll(fd, &separator, 1) &&
                DocumentText::Write(fd, text);
        },
        RescueFolder(), keptAt);
}

DocumentCodec::ReadStatus DocumentCodec::ReadFile(const wxString& filename, VoiceValues* values, const TextSink& sink,
                                                  size_t singleReadLimit, int* systemError)
{
    if (systemError)
        *systemError = 0;
    const std::string path = FileNameBytes(filename);
    if (path.empty()) {
        if (systemError)
            *systemError = ENOENT;
        return ReadStatus::Unreadable;
    }
    // Non-blocking, so that a FIFO given by mistake cannot hang the open; it is refused
    // below as not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (systemError)
            *systemError = errno;
        return ReadStatus::Unreadable;
    }
    const ReadStatus status = ReadFd(fd, values, sink, singleReadLimit, systemError);
    close(fd);
    return status;
}

DocumentCodec::ReadStatus DocumentCodec::ReadFd(int fd, VoiceValues* values, const TextSink& sink,
                                                size_t singleReadLimit, int* systemError)
{
    int ignored = 0;
    int& error = systemError ? *systemError : ignored;
    error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
        return ReadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        return ReadStatus::Unreadable;
    }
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
        for (uint64_t pos = 0;;) {
            const ssize_t got = FileBytes::ReadAt(fd, block.get(), kScanBlock, pos);
            if (got < 0) {
                error = errno;
                return ReadStatus::Unreadable;
            }
            if (got == 0)
                break;
            const char* zero = static_cast<const char*>(std::memchr(block.get(), 0, static_cast<size_t>(got)));
            const size_t take = zero ? static_cast<size_t>(zero - block.get()) : static_cast<size_t>(got);
            if (headKept && head.size() + take <= kHeadKeptWhileScanning)
                head.append(block.get(), take);
            else if (headKept) {
                headKept = false;
                std::string().swap(head);
            }
            if (zero) {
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
    if (!headKept) {
        head.resize(static_cast<size_t>(separator));
        const ssize_t got = FileBytes::ReadAt(fd, &head[0], head.size(), 0);
        if (got != static_cast<ssize_t>(head.size())) {
            error = got < 0 ? errno : EIO;
            return ReadStatus::Unreadable;
        }
    }

    const ReadStatus headStatus = ParseHead(head, values);
    if (headStatus != ReadStatus::Ok)
        return headStatus;
    std::string().swap(head);

    const uint64_t offset = separator + 1;
    if (offset >= filesize)
        return ReadStatus::NoText;
    const uint64_t contentLength = filesize - offset;

    std::unique_ptr<wchar_t[]> block(new wchar_t[DocumentText::kBlock / 4]);
    if (contentLength <= limit) {
        wxString text;
        if (!DocumentText::ReadPart(fd, offset, contentLength, block.get(), &text))
            return ReadStatus::ShortRead;
        sink.replace(text);
        return ReadStatus::Ok;
    }

    sink.replace(wxString());
    for (uint64_t done = 0; done < contentLength;) {
        const uint64_t chunk = std::min<uint64_t>(contentLength - done, limit);
        wxString text;
        if (!DocumentText::ReadPart(fd, offset + done, chunk, block.get(), &text))
            return ReadStatus::ShortRead;
        sink.append(text);
        done += chunk;
    }
    return ReadStatus::Ok;
}

const char* DocumentCodec::StatusName(ReadStatus status)
{
    switch (status) {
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
