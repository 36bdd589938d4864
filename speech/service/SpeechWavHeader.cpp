// A WAV file's header and tags chunk; see SpeechWavHeader.h.
#include "speech/service/SpeechWavHeader.h"

#include <cstring>
#include <utility>

// Builds the fixed 80-byte header of a 16-bit mono WAV file and the optional LIST chunk with its
// tags. Write fills the caller's buffer at fixed offsets through the Put functions, which store
// the lowest byte first whatever the machine's own byte order. InfoChunk returns finished bytes,
// whose length a caller can count in Write's trailer. No state is kept between calls.
void SpeechWavHeader::Put16(unsigned char* at, uint16_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void SpeechWavHeader::Put32(unsigned char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void SpeechWavHeader::Put64(unsigned char* at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void SpeechWavHeader::Write(unsigned char* h, int rate, uint64_t frames, uint64_t limit, uint64_t trailer)
{
    const uint64_t data = frames * 2;
    // The RIFF size leaves out its own first eight bytes: 1000 frames and no trailer give 72 +
    // 2000 = 2072. The 32-bit casts below lose nothing as long as limit is at most 0xFFFFFFFF.
    const uint64_t riff = kBytes - 8 + data + trailer;
    const bool rf64 = riff > limit;
    std::memset(h, 0, kBytes);
    std::memcpy(h, rf64 ? "RF64" : "RIFF", 4);
    Put32(h + 4, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(riff));
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, rf64 ? "ds64" : "JUNK", 4);
    // Three 64-bit sizes and one 32-bit count make 28 bytes in either form, so "fmt " starts at
    // byte 48 both ways.
    Put32(h + 16, 28);
    if (rf64) {
        Put64(h + 20, riff);
        Put64(h + 28, data);
        Put64(h + 36, frames);
        Put32(h + 44, 0); // no table of other chunks' sizes
    }
    std::memcpy(h + 48, "fmt ", 4);
    Put32(h + 52, 16);
    Put16(h + 56, 1); // PCM
    Put16(h + 58, 1); // mono
    Put32(h + 60, static_cast<uint32_t>(rate));
    Put32(h + 64, static_cast<uint32_t>(rate) * 2);
    Put16(h + 68, 2);
    Put16(h + 70, 16);
    std::memcpy(h + 72, "data", 4);
    // In RF64 all ones sends the reader to the ds64 chunk for the real size.
    Put32(h + 76, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(data));
}

std::string SpeechWavHeader::InfoChunk(const SpeechSoundFileTags& tags)
{
    std::string info;
    const std::string track = tags.track > 0 ? std::to_string(tags.track) : std::string();
    const std::pair<const char*, const std::string*> fields[] = {
        {"INAM", &tags.title}, {"IPRD", &tags.album}, {"IART", &tags.artist}, {"ICMT", &tags.comment}, {"ITRK", &track}};
    for (const auto& f : fields) {
        if (f.second->empty())
            continue;
        // A zero-ended string, padded to an even size.
        std::string value = *f.second + '\0';
        unsigned char size[4];
        // The size counts the closing zero but not the padding: "Hi" is stored as size 3 in 4
        // bytes.
        Put32(size, static_cast<uint32_t>(value.size()));
        if (value.size() % 2)
            value += '\0';
        info.append(f.first, 4).append(reinterpret_cast<const char*>(size), 4).append(value);
    }
    if (info.empty())
        return info;
    unsigned char size[4];
    // The added 4 is the "INFO" mark, which belongs to the chunk's contents.
    Put32(size, static_cast<uint32_t>(info.size() + 4));
    return std::string("LIST", 4) + std::string(reinterpret_cast<const char*>(size), 4) + "INFO" + info;
}
