// Sound files through libsndfile; see SpeechSoundFileSink.h. Also the service's
// operations on sound file formats.
#include "speech/service/SpeechSoundFileSink.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "base/TranslatableText.h"
#include "speech/service/SpeechLibrary.h"
#include "speech/service/SpeechWavHeader.h"

namespace {

// The functions of libsndfile that the sink calls.
// clang-format off
#define NARRIX_SNDFILE_FUNCTIONS(X) \
    X(sf_open_virtual) \
    X(sf_format_check) \
    X(sf_write_short) \
    X(sf_set_string) \
    X(sf_command) \
    X(sf_close)
// clang-format on

// libsndfile's functions, from the library opened at the first export (with its
// codecs, it is a dozen libraries the program's start need not load); null when it
// cannot be opened.
const char kSndfileLibrary[] = "libsndfile.so.1";
NARRIX_LIBRARY_FUNCTIONS(SndfileFunctions, Sndfile, kSndfileLibrary, NARRIX_SNDFILE_FUNCTIONS)

// The hidden name of a file being written: the prefix, the writing process's id, then
// what makes it unique.
const char kTemporaryPrefix[] = ".narrix-export-";

struct FormatEntry {
    SpeechSoundFileFormatInfo info;
    int sndfileFormat;   // 0: written by the sink itself (WAV)
    int sampleRate;      // 0: the engine's own
    bool holdsNoFrames;  // a stream of no frames reads back
    const char* encoder; // what libsndfile needs for the format, as a person would look for it
};

const FormatEntry kFormats[kSpeechFileFormatCount] = {
    {{"wav", "wav", N_("WAV audio")}, 0, 0, true, nullptr},
    {{"flac", "flac", N_("FLAC audio")}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, false, N_("the FLAC encoder (libFLAC)")},
    {{"ogg", "ogg", N_("Ogg Vorbis audio")}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, true,
     N_("the Vorbis encoder (libvorbisenc)")},
    {{"opus", "opus", N_("Opus audio")}, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false, N_("the Opus encoder (libopus)")},
    {{"mp3", "mp3", N_("MP3 audio")}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0, false,
     N_("the MP3 encoder (libmp3lame)")},
};

SF_INFO InfoFor(const FormatEntry& entry, int sampleRate)
{
    SF_INFO info = {};
    info.samplerate = entry.sampleRate ? entry.sampleRate : sampleRate;
    info.channels = 1;
    info.format = entry.sndfileFormat;
    return info;
}

// libsndfile's compression level for MP3 (0 best quality .. 1 smallest; variable bit
// rate): 0.75 is lame's -V 7, about 47 kbit/s for a voice of 22 kHz mono, whose sound
// lies well below its low-pass; the encoder takes less time than at the default
// (bench_audiobook prints each level's time and bit rate).
const double kMp3CompressionLevel = 0.75;

// The library the dynamic loader could not open, from its message
// ("libmp3lame.so.0: cannot open shared object file: ..."), or `otherwise`.
std::string MissingLibrary(const char* message, const char* otherwise)
{
    if (!message)
        return otherwise;
    std::string name(message);
    name.erase(std::min(name.size(), name.find(": ")));
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return name.empty() ? std::string(otherwise) : name;
}

// The process id in the name of a file being written, or 0.
pid_t WriterOf(const char* name)
{
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(name + prefix, &end, 10);
    return end && *end == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Removes from the folder the files that exports of processes now gone were writing
// when they ended without a chance to remove them (killed, or the machine went down).
// A file still locked, or of a process that runs, is somebody's export under way.
void RemoveStaleTemporaries(int folder)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        const pid_t writer = WriterOf(e->d_name);
        if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const int fd = openat(folder, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(folder, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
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

std::string SpeechSoundFileMissing(int format)
{
    if (!SpeechGetSoundFileFormat(format) || !kFormats[format].sndfileFormat)
        return std::string(); // WAV needs no library
    if (!Sndfile()) {
        // Opened once more, for the loader's reason (it names the library it lacks).
        void* library = dlopen(kSndfileLibrary, RTLD_NOW | RTLD_LOCAL);
        return library ? std::string(kSndfileLibrary) : MissingLibrary(dlerror(), kSndfileLibrary);
    }
    const FormatEntry& entry = kFormats[format];
    SF_INFO probe = InfoFor(entry, 22050);
    return Sndfile()->sf_format_check(&probe) ? std::string() : std::string(entry.encoder);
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

OSErr SpeechSoundFileSink::FailureOf(int error)
{
    switch (error) {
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

int SpeechSoundFileSink::OpenScratch(const std::string& target)
{
    const std::string folder = FolderOf(target);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: a hidden name of ours, removed at once (or,
    // should the process be killed in between, by the next export into the folder).
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/" + kTemporaryPrefix + std::to_string(getpid()) + "-scratch" +
            std::to_string(counter++);
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unlink(name.c_str());
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

SpeechSoundFileSink::SpeechSoundFileSink(std::string target, int format, uint64_t plainWavLimit)
    : m_target(std::move(target)), m_format(format), m_plainWavLimit(plainWavLimit)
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
    return FailureOf(m_errno);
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
        return FailureOf(errno);
    RemoveStaleTemporaries(m_folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long stamp =
            static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFF);
        const std::string temp = kTemporaryPrefix + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(stamp);
        const int fd = openat(m_folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FailureOf(errno);
        }
        // Held while it is written: another export into the folder leaves it alone.
        flock(fd, LOCK_EX | LOCK_NB);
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
    if (m_fd < 0 || m_file || m_wavRate)
        return false;
    const FormatEntry& entry = kFormats[m_format];
    if (entry.sampleRate && entry.sampleRate != sampleRate)
        m_resampler.reset(new SpeechResampler(sampleRate, entry.sampleRate));
    if (!entry.sndfileFormat) {
        // The header's room, written in full at the end; the tags go before "data", where
        // every reader looks for them.
        m_wavRate = sampleRate;
        m_wavInfo = SpeechWavHeader::InfoChunk(m_tags);
        unsigned char header[SpeechWavHeader::kBytes];
        SpeechWavHeader::Write(header, sampleRate, 0, m_plainWavLimit, m_wavInfo.size());
        return WriteWavHeader(header) && m_errno == 0;
    }
    SF_INFO info = InfoFor(entry, sampleRate);
    static SF_VIRTUAL_IO io = {&VioLength, &VioSeek, &VioRead, &VioWrite, &VioTell};
    if (!Sndfile())
        return false;
    m_file = Sndfile()->sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!m_file)
        return false;
    // MP3 of speech: see kMp3CompressionLevel.
    if (m_format == kSpeechFileMp3) {
        double level = kMp3CompressionLevel;
        Sndfile()->sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // The tags go before the first sample: the encoders write them at its start.
    const std::string track = m_tags.track > 0 ? std::to_string(m_tags.track) +
            (m_tags.trackCount > 0 ? "/" + std::to_string(m_tags.trackCount) : std::string())
                                               : std::string();
    const std::pair<int, const std::string*> strings[] = {{SF_STR_TITLE, &m_tags.title},
                                                          {SF_STR_ALBUM, &m_tags.album},
                                                          {SF_STR_ARTIST, &m_tags.artist},
                                                          {SF_STR_COMMENT, &m_tags.comment},
                                                          {SF_STR_TRACKNUMBER, &track}};
    for (const auto& s : strings)
        if (!s.second->empty())
            Sndfile()->sf_set_string(m_file, s.first, s.second->c_str());
    return m_errno == 0;
}

bool SpeechSoundFileSink::WriteWavHeader(const unsigned char* header)
{
    // The header up to "data", the tags, then the "data" chunk's own header.
    const sf_count_t head = SpeechWavHeader::kBytes - 8;
    const sf_count_t info = static_cast<sf_count_t>(m_wavInfo.size());
    return VioWrite(header, head, this) == head && VioWrite(m_wavInfo.data(), info, this) == info &&
        VioWrite(header + head, 8, this) == 8;
}

bool SpeechSoundFileSink::Encode(const int16_t* samples, size_t count)
{
    const sf_count_t n = static_cast<sf_count_t>(count);
    m_frames += n;
    if (m_file)
        return Sndfile()->sf_write_short(m_file, samples, n) == n && m_errno == 0;
    // WAV: little-endian samples.
    const sf_count_t bytes = n * 2;
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        return VioWrite(samples, bytes, this) == bytes && m_errno == 0;
    std::vector<unsigned char> le(static_cast<size_t>(bytes));
    for (size_t i = 0; i < count; ++i)
        SpeechWavHeader::Put16(&le[2 * i], static_cast<uint16_t>(samples[i]));
    return VioWrite(le.data(), bytes, this) == bytes && m_errno == 0;
}

bool SpeechSoundFileSink::Write(const int16_t* samples, size_t count)
{
    if (!m_file && !m_wavRate)
        return false;
    if (!m_resampler)
        return Encode(samples, count);
    m_resampled.clear();
    m_resampler->Process(samples, count, m_resampled);
    return Encode(m_resampled.data(), m_resampled.size());
}

OSErr SpeechSoundFileSink::Commit(const std::function<bool()>& stillWanted)
{
    if (!m_file && !m_wavRate)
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
    if (m_file) {
        ok = Sndfile()->sf_close(m_file) == 0 && ok;
        m_file = nullptr;
    } else if (ok) {
        unsigned char header[SpeechWavHeader::kBytes];
        SpeechWavHeader::Write(header, m_wavRate, static_cast<uint64_t>(m_frames), m_plainWavLimit, m_wavInfo.size());
        ok = VioSeek(0, SEEK_SET, this) == 0 && WriteWavHeader(header);
    }
    m_wavRate = 0;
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
