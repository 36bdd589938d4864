// Sound files through libsndfile; see SpeechSoundFileSink.h. Also the service's
// operations on sound file formats and SpeechRenderTextToFile.
#include "speech/service/SpeechSoundFileSink.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechLibrary.h"
#include "speech/service/SpeechRenderer.h"

namespace {

// The functions of libsndfile that the sink calls.
// clang-format off
#define NARRIX_SNDFILE_FUNCTIONS(X) \
    X(sf_open_virtual) \
    X(sf_write_short) \
    X(sf_close)
// clang-format on

// libsndfile's functions, from the library opened at the first export (with its
// codecs, it is a dozen libraries the program's start need not load); null when it
// cannot be opened.
NARRIX_LIBRARY_FUNCTIONS(SndfileFunctions, Sndfile, "libsndfile.so.1", NARRIX_SNDFILE_FUNCTIONS)

struct FormatEntry {
    SpeechSoundFileFormatInfo info;
    int sndfileFormat;
    int sampleRate;     // 0: the engine's own
    bool holdsNoFrames; // a stream of no frames reads back
};

const FormatEntry kFormats[kSpeechFileFormatCount] = {
    {{"wav", "wav", "WAV audio"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, true},
    {{"flac", "flac", "FLAC audio"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, false},
    {{"ogg", "ogg", "Ogg Vorbis audio"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, true},
    {{"opus", "opus", "Opus audio"}, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false},
    {{"mp3", "mp3", "MP3 audio"}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0, false},
};

OSErr ErrorOf(int error)
{
    switch (error) {
    case 0: return noErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG: return wrPermErr;
    default: return ioErr;
    }
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

const SpeechSoundFileFormatInfo* SpeechGetSoundFileFormat(int format)
{
    return format >= 0 && format < kSpeechFileFormatCount ? &kFormats[format].info : nullptr;
}

int SpeechFindSoundFileFormat(const char* nameOrExtension)
{
    if (!nameOrExtension)
        return -1;
    for (int i = 0; i < kSpeechFileFormatCount; ++i)
        if (strcasecmp(nameOrExtension, kFormats[i].info.name) == 0 ||
            strcasecmp(nameOrExtension, kFormats[i].info.extension) == 0)
            return i;
    return -1;
}

SpeechSoundFileSink::SpeechSoundFileSink(std::string target, int format) : m_target(std::move(target)), m_format(format)
{
}

SpeechSoundFileSink::~SpeechSoundFileSink()
{
    Discard();
}

void SpeechSoundFileSink::Discard()
{
    if (m_file) {
        Sndfile()->sf_close(m_file);
        m_file = nullptr;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        unlinkat(m_folder, m_temp.c_str(), 0);
        m_temp.clear();
    }
    if (m_folder >= 0) {
        close(m_folder);
        m_folder = -1;
    }
}

OSErr SpeechSoundFileSink::WriteError() const
{
    const OSErr err = ErrorOf(m_errno);
    return err == noErr ? static_cast<OSErr>(ioErr) : err;
}

OSErr SpeechSoundFileSink::Create()
{
    if (!SpeechGetSoundFileFormat(m_format))
        return paramErr;
    if (m_target.empty())
        return wrPermErr;
    struct stat existing;
    const bool exists = stat(m_target.c_str(), &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || access(m_target.c_str(), W_OK) != 0))
        return wrPermErr;
    // A name of our own beside the target (the target's name may be as long as a name
    // can be); the mode 0666 is narrowed by the umask.
    static std::atomic<unsigned> counter{0};
    m_folder = open(FolderOf(m_target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return ErrorOf(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long stamp =
            static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFF);
        const std::string temp = ".narrix-export-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(stamp);
        const int fd = openat(m_folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return ErrorOf(errno);
        }
        m_fd = fd;
        m_temp = temp;
        if (exists)
            fchmod(m_fd, existing.st_mode & 07777);
        return noErr;
    }
    return ioErr;
}

bool SpeechSoundFileSink::Begin(int sampleRate)
{
    if (m_fd < 0 || m_file)
        return false;
    const FormatEntry& entry = kFormats[m_format];
    SF_INFO info = {};
    info.samplerate = entry.sampleRate ? entry.sampleRate : sampleRate;
    info.channels = 1;
    info.format = entry.sndfileFormat;
    if (entry.sampleRate && entry.sampleRate != sampleRate)
        m_resampler.reset(new SpeechResampler(sampleRate, entry.sampleRate));
    static SF_VIRTUAL_IO io = {&VioLength, &VioSeek, &VioRead, &VioWrite, &VioTell};
    if (!Sndfile())
        return false;
    m_file = Sndfile()->sf_open_virtual(&io, SFM_WRITE, &info, this);
    return m_file != nullptr && m_errno == 0;
}

bool SpeechSoundFileSink::Encode(const int16_t* samples, size_t count)
{
    const sf_count_t n = static_cast<sf_count_t>(count);
    m_frames += n;
    return Sndfile()->sf_write_short(m_file, samples, n) == n && m_errno == 0;
}

bool SpeechSoundFileSink::Write(const int16_t* samples, size_t count)
{
    if (!m_file)
        return false;
    if (!m_resampler)
        return Encode(samples, count);
    m_resampled.clear();
    m_resampler->Process(samples, count, m_resampled);
    return Encode(m_resampled.data(), m_resampled.size());
}

OSErr SpeechSoundFileSink::Commit(const std::function<bool()>& stillWanted)
{
    if (!m_file)
        return ioErr;
    bool ok = true;
    if (m_resampler) {
        m_resampled.clear();
        m_resampler->Flush(m_resampled);
        ok = Encode(m_resampled.data(), m_resampled.size());
    }
    // A text with nothing to say (punctuation alone, to some voices) gives no samples;
    // a format that cannot hold an empty stream gets one silent frame instead, so that
    // the file still reads back.
    if (ok && m_frames == 0 && !kFormats[m_format].holdsNoFrames) {
        const int16_t silence = 0;
        ok = Encode(&silence, 1);
    }
    // Closing writes what the encoder still holds and the header's final sizes.
    ok = Sndfile()->sf_close(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok && m_errno == 0 && fsync(m_fd) != 0)
        m_errno = errno;
    if (close(m_fd) != 0 && m_errno == 0)
        m_errno = errno;
    m_fd = -1;
    if (!ok || m_errno != 0) {
        const OSErr err = WriteError();
        Discard();
        return err;
    }
    if (stillWanted && !stillWanted()) {
        Discard();
        return userCanceledErr;
    }
    if (renameat(m_folder, m_temp.c_str(), AT_FDCWD, m_target.c_str()) != 0) {
        m_errno = errno;
        const OSErr err = WriteError();
        Discard();
        return err;
    }
    m_temp.clear();
    Discard();
    return noErr;
}

sf_count_t SpeechSoundFileSink::VioLength(void* self)
{
    struct stat st;
    return fstat(static_cast<SpeechSoundFileSink*>(self)->m_fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t SpeechSoundFileSink::VioSeek(sf_count_t offset, int whence, void* self)
{
    return lseek(static_cast<SpeechSoundFileSink*>(self)->m_fd, offset, whence);
}

sf_count_t SpeechSoundFileSink::VioRead(void* buffer, sf_count_t count, void* self)
{
    SpeechSoundFileSink* sink = static_cast<SpeechSoundFileSink*>(self);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = read(sink->m_fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

sf_count_t SpeechSoundFileSink::VioWrite(const void* buffer, sf_count_t count, void* self)
{
    SpeechSoundFileSink* sink = static_cast<SpeechSoundFileSink*>(self);
    if (sink->m_errno != 0)
        return 0;
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = write(sink->m_fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sink->m_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t SpeechSoundFileSink::VioTell(void* self)
{
    return lseek(static_cast<SpeechSoundFileSink*>(self)->m_fd, 0, SEEK_CUR);
}

OSErr SpeechRenderTextToFile(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                             const char* path, int format, const SpeechRenderProgress& progress)
{
    if ((!textBuf && textBytes) || !path || !SpeechGetSoundFileFormat(format))
        return paramErr;
    SpeechEngines* engines = SpeechEngines::Instance();
    if (!engines)
        return noSynthFound;
    SpeechEngineSettings resolved;
    std::unique_ptr<SpeechEngine> engine;
    OSErr err = SpeechRenderer::ResolveSettings(*engines, settings, resolved, engine);
    if (err != noErr)
        return err;
    SpeechSoundFileSink sink(path, format);
    err = sink.Create();
    if (err != noErr)
        return err;
    err = SpeechRenderer(*engine, resolved, settings.markup)
              .Render(static_cast<const char*>(textBuf), textBytes, sink, progress);
    if (err == ioErr)
        return sink.WriteError();
    if (err != noErr)
        return err;
    // A stop asked for after the last piece, while the encoder finished, still counts.
    return sink.Commit([&] { return !progress || progress(textBytes, textBytes); });
}
