// SpeechSoundFileSink: a rendering's samples encoded into a sound file through
// libsndfile (WAV, FLAC, Ogg Vorbis, Opus, MP3), written whole or not at all.
//
// The file is written under a temporary name in the target's folder, with libsndfile
// writing through our own file routines, so that every failed write is seen (a full
// disk also when the encoder flushes at the end). Commit syncs the file and renames it
// over the target; until then, and whenever anything fails, the target is untouched,
// and the temporary file goes with the sink. The folder is held open from Create on
// and the temporary file is named relative to it, so that it is found and removed
// even when the folder is renamed or removed meanwhile; the file then goes to the
// target's path only if a folder is still there. A new file gets 0666 less the umask,
// a replaced one keeps its permission bits. The temporary file is locked while it is
// written; one whose process has gone (killed before it could remove it) is removed by
// the next export into that folder. WAV is written by the sink itself, with room in
// its header to become RF64 in place should it pass 4 GiB (a plain WAV header cannot
// describe more); libsndfile encodes the others. Opus takes only some rates: the
// samples are resampled to 48 kHz for it. The service's file operations are here too.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSOUNDFILESINK_H
#define NARRIX_SPEECH_SERVICE_SPEECHSOUNDFILESINK_H

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "speech/service/SpeechResampler.h"
#include "speech/service/SpeechSynthesis.h"

class SpeechSoundFileSink : public SpeechRenderSink {
public:
    // The most bytes a plain WAV header describes (past the first eight).
    static constexpr uint64_t kPlainWavLimit = 0xFFFFFFFFu;

    // `target`: path bytes; `format`: a SpeechSoundFileFormat. A WAV larger than
    // `plainWavLimit` is RF64 (tests make the limit small).
    SpeechSoundFileSink(std::string target, int format, uint64_t plainWavLimit = kPlainWavLimit);
    ~SpeechSoundFileSink() override;
    SpeechSoundFileSink(const SpeechSoundFileSink&) = delete;
    SpeechSoundFileSink& operator=(const SpeechSoundFileSink&) = delete;

    // Why a file operation that failed with `error` (an errno value) failed: dskFulErr
    // (no room, a quota or a file size limit), wrPermErr (not allowed there, or no such
    // folder) or ioErr (anything else, 0 too).
    static OSErr FailureOf(int error);

    // An unnamed file in the folder of `target`, for audio on its way into the target
    // (it goes when closed): -1 with errno set when none can be made there.
    static int OpenScratch(const std::string& target);

    // The tags the file carries; before Begin.
    void SetTags(const SpeechSoundFileTags& tags) { m_tags = tags; }

    // Creates the temporary file: noErr, paramErr (no such format), wrPermErr (the
    // target may not be written or is no regular file, or its folder is not writable),
    // dskFulErr, ioErr.
    OSErr Create();

    bool Begin(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;

    // Ends the encoding, syncs and renames the file over the target. `stillWanted`, if
    // given, is asked last before the rename: false discards the file (userCanceledErr),
    // so that a stop asked for while the encoder finishes leaves no file either.
    OSErr Commit(const std::function<bool()>& stillWanted = std::function<bool()>());
    // Why the file could not be written: dskFulErr, wrPermErr or ioErr.
    OSErr WriteError() const;

private:
    static sf_count_t VioLength(void* self);
    static sf_count_t VioSeek(sf_count_t offset, int whence, void* self);
    static sf_count_t VioRead(void* buffer, sf_count_t count, void* self);
    static sf_count_t VioWrite(const void* buffer, sf_count_t count, void* self);
    static sf_count_t VioTell(void* self);
    bool Encode(const int16_t* samples, size_t count);
    // Writes a WAV header (SpeechWavHeader) with the tags inside it, at the file's position.
    bool WriteWavHeader(const unsigned char* header);
    void Discard();

    const std::string m_target;
    const int m_format;
    const uint64_t m_plainWavLimit;
    int m_wavRate = 0; // WAV: the rate, once begun
    int m_folder = -1;  // the target's folder, held open (O_PATH)
    std::string m_temp; // the temporary file's name in it
    int m_fd = -1;
    SNDFILE* m_file = nullptr;
    int m_errno = 0;         // the first failed file operation's error
    sf_count_t m_frames = 0; // frames handed to the encoder
    SpeechSoundFileTags m_tags;
    std::string m_wavInfo; // WAV: the tags' chunk, between the header and the samples
    std::unique_ptr<SpeechResampler> m_resampler;
    std::vector<int16_t> m_resampled;
};

#endif
