// SpeechWavHeader: the bytes of a WAV file's header as the sound file sink writes it —
// 16-bit mono PCM, with room to become RF64 in place past 4 GiB — and of the LIST INFO
// chunk that carries a WAV file's tags.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWAVHEADER_H
#define NARRIX_SPEECH_SERVICE_SPEECHWAVHEADER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "speech/service/SpeechSynthesis.h"

class SpeechWavHeader {
public:
    // "RIFF", "WAVE", a "JUNK" chunk that keeps the room of an RF64 "ds64" chunk, "fmt "
    // and "data". A file that ends up past what a plain WAV header can describe (4 GiB,
    // about 27 hours of speech) becomes RF64 in place: the JUNK chunk turns into the
    // ds64 chunk with the 64-bit sizes, as the RF64 standard (EBU Tech 3306) has it; a
    // plain WAV reader skips the JUNK chunk.
    static constexpr size_t kBytes = 80;

    // The header of a WAV of `frames` frames at `rate` followed by `trailer` bytes of
    // other chunks, into `h` (kBytes): RF64 when the file passes `limit` bytes (past its
    // first eight, which a RIFF size does not count).
    static void Write(unsigned char* h, int rate, uint64_t frames, uint64_t limit, uint64_t trailer = 0);

    // The LIST INFO chunk of `tags` (title, album, artist, comment, track), empty when
    // there are none.
    static std::string InfoChunk(const SpeechSoundFileTags& tags);

    // Little-endian numbers.
    static void Put16(unsigned char* at, uint16_t v);
    static void Put32(unsigned char* at, uint32_t v);
    static void Put64(unsigned char* at, uint64_t v);
};

#endif
