// An export's parts rendered side by side; see AudiobookExport.h.
#include "export/AudiobookExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "document/SafeFileWriter.h"

namespace {

// A full disk (or a file size limit) is told apart; anything else is the folder's fault.
OSErr WriteErrorOf(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? dskFulErr : error == EIO ? ioErr : wrPermErr;
}

// `path` with its extension replaced by `extension`.
std::string WithExtension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The dot must lie beyond the first character of the last path component, so "/a.b/book" keeps
    // its whole name and gains an extension, "/x/.notes" becomes "/x/.notes.srt" when the
    // extension is "srt", and "/x/book.wav" becomes "/x/book.srt".
    const bool hasOne = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasOne ? path.substr(0, dot) : path) + "." + extension;
}

} // namespace

AudiobookExport::AudiobookExport(AudiobookSource source, AudiobookOptions options)
    : m_source(std::move(source)), m_options(std::move(options))
{
    // With zero jobs Run would start no thread, find nothing running and return noErr without
    // having rendered a part.
    m_options.jobs = std::max(1, m_options.jobs);
}

// Fills m_parts, m_soundFiles and m_textFiles, which share one index: entry i of each describes
// the same part.
void AudiobookExport::Plan()
{
    // The vectors are appended to, so a second pass would list the files twice.
    if (m_planned)
        return;
    m_planned = true;
    const std::string title = !m_source.outline.title.empty() ? m_source.outline.title : m_source.name;
    // A file every N minutes: the length of speech from the voice's rate in words a minute.
    const int wordsPerMinute = m_source.settings.rate > 0 ? std::max(1, m_source.settings.rate / 65536) : 175;
    // The rate is divided in whole numbers: 11796480 / 65536 gives 180 words a minute, and a rate
    // of zero or less counts as 175.
    m_parts = AudiobookPlan::Parts(m_source.text, m_source.outline, m_options.split, m_options.minutes, wordsPerMinute,
                                   m_options.split == AudiobookSplit::None ? m_source.name : title);
    const std::string extension = SpeechGetSoundFileFormat(m_options.format)
        ? SpeechGetSoundFileFormat(m_options.format)->extension
        : "wav";
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // Without a split the output option is the sound file itself; with one it is the folder
        // that receives the parts.
        std::string sound = m_options.split == AudiobookSplit::None
            ? m_options.output
            : m_options.output + "/" + AudiobookPlan::PartFileName(i, m_parts.size(), m_parts[i].title, extension);
        // An empty name keeps the indices in step when no timed text is wanted, and Run's removal
        // skips it. It has to be derived before `sound` is moved from below.
        m_textFiles.push_back(m_options.timedText == TimedTextFormat::None
                                  ? std::string()
                                  : WithExtension(sound, TimedTextWriter::Extension(m_options.timedText)));
        m_soundFiles.push_back(std::move(sound));
    }
}

SpeechSoundFileTags AudiobookExport::TagsOf(size_t index) const
{
    SpeechSoundFileTags tags;
    const BookOutline& outline = m_source.outline;
    const std::string& title = m_parts[index].title;
    tags.title = !title.empty() ? title : m_source.name;
    tags.album = !outline.title.empty() ? outline.title : m_source.name;
    tags.artist = outline.author;
    tags.track = static_cast<int>(index + 1);
    tags.trackCount = static_cast<int>(m_parts.size());
    if (!m_source.voiceName.empty())
        tags.comment = "Read by the voice " + m_source.voiceName;
    return tags;
}

// Runs after the part's sound is rendered, since it needs the spoken words, sample rate and frame
// count from that render.
OSErr AudiobookExport::WriteTimedText(size_t index, const std::vector<SpeechRenderedWord>& words, int rate,
                                      uint64_t frames)
{
    const AudiobookPart& part = m_parts[index];
    const std::string text = m_source.text.substr(part.begin, part.end - part.begin);
    const std::string content =
        TimedTextWriter::Write(m_options.timedText, text, words, rate, frames, TagsOf(index).title);
    // Holds the errno of a failed write from the moment it happens, because later calls inside the
    // writer may change errno. It stays 0 when the failure lies outside the callback, and errno is
    // used then.
    int error = 0;
    const bool written = SafeFileWriter::Write(m_textFiles[index], [&](int fd) {
        for (size_t done = 0; done < content.size();) {
            const ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk rather
                // than with a stale code.
                error = n < 0 ? errno : ENOSPC;
                return false;
            }
            // write may take fewer bytes than asked; the loop goes on from where it stopped.
            done += static_cast<size_t>(n);
        }
        return true;
    });
    return written ? static_cast<OSErr>(noErr) : WriteErrorOf(error ? error : errno);
}

// Called from several threads at once for different indices. It only reads the shared plan and
// source, which must not change until the threads are joined.
OSErr AudiobookExport::RenderPart(size_t index, const std::function<bool(size_t)>& onward)
{
    const AudiobookPart& part = m_parts[index];
    std::vector<SpeechRenderedWord> words;
    SpeechFileRenderExtras extras;
    extras.tags = TagsOf(index);
    if (m_options.timedText != TimedTextFormat::None)
        extras.words = &words;
    // Each part on an engine of its own, so that its samples do not depend on the parts
    // rendered before it on the same engine (nor, then, on how many run at once).
    SpeechRenderSettings settings = m_source.settings;
    settings.freshEngine = true;
    // A single file's pieces share the jobs; parts rendered side by side have them already.
    extras.jobs = m_parts.size() == 1 ? m_options.jobs : 1;
    const OSErr err = SpeechRenderTextToFile(
        settings, m_source.text.data() + part.begin, part.end - part.begin, m_soundFiles[index].c_str(),
        m_options.format, [&](uint64_t done, uint64_t) { return onward(static_cast<size_t>(done)); }, extras);
    if (err != noErr || m_options.timedText == TimedTextFormat::None)
        return err;
    // The sample rate and frame count are read back from `extras`, where the render has left them.
    const OSErr textErr = WriteTimedText(index, words, extras.sampleRate, extras.frames);
    // A part counts as written only with both its files, and Run removes only written parts, so
    // the sound has to be removed here.
    if (textErr != noErr)
        unlink(m_soundFiles[index].c_str());
    return textErr;
}

OSErr AudiobookExport::Run(const std::function<bool(const AudiobookProgress&)>& progress)
{
    Plan();
    if (m_options.split != AudiobookSplit::None) {
        struct stat st;
        // mkdir makes just the last folder of the path: if its parent is missing, the export ends
        // here with wrPermErr, before any thread starts.
        if (stat(m_options.output.c_str(), &st) != 0 && mkdir(m_options.output.c_str(), 0777) != 0) {
            m_failedPath = m_options.output;
            return WriteErrorOf(errno);
        }
    }
    const size_t count = m_parts.size();
    std::vector<std::atomic<size_t>> done(count);    // bytes of each part rendered
    std::vector<std::atomic<bool>> written(count);   // the part's files are there
    for (size_t i = 0; i < count; ++i)
        done[i] = 0, written[i] = false;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    OSErr failure = noErr;
    // Counts the workers that have not ended, guarded by `lock`. Three parts with eight jobs start
    // three threads; no parts start none, and the wait below is skipped.
    size_t running = std::min<size_t>(static_cast<size_t>(m_options.jobs), count);

    auto work = [&] {
        for (;;) {
            // The atomic increment hands each index to one worker only, so parts are begun in
            // order but may finish in any order.
            const size_t i = next++;
            if (i >= count || stop)
                break;
            const OSErr err = RenderPart(i, [&](size_t bytes) {
                done[i] = bytes;
                return !stop;
            });
            if (err == noErr) {
                written[i] = true;
                continue;
            }
            // The first real failure is kept. Once `stop` is set, the other parts end with
            // userCanceledErr, which must not pass for the cause. This guard is released by the
            // `break`, before the same mutex is taken again below.
            std::lock_guard<std::mutex> hold(lock);
            if (failure == noErr && !(err == userCanceledErr && stop)) {
                failure = err;
                m_failedPath = m_soundFiles[i];
            }
            stop = true;
            break;
        }
        std::lock_guard<std::mutex> hold(lock);
        --running;
        finished.notify_all();
    };
    std::vector<std::thread> threads;
    const size_t threadCount = running;
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back(work);

    size_t total = 0;
    for (const AudiobookPart& p : m_parts)
        total += p.end - p.begin;
    const auto start = std::chrono::steady_clock::now();
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        while (running > 0) {
            finished.wait_for(hold, std::chrono::milliseconds(kProgressInterval));
            if (running == 0 || cancelled || !progress)
                continue;
            AudiobookProgress p;
            size_t bytes = 0, complete = 0;
            for (size_t i = 0; i < count; ++i) {
                // A written part counts in full, whatever its last progress call reported.
                bytes += written[i] ? m_parts[i].end - m_parts[i].begin : done[i].load();
                complete += written[i];
            }
            p.parts = count;
            // The part number is one more than the finished parts, capped so that it never passes
            // the count.
            p.part = std::min(count, complete + 1);
            p.done = total ? static_cast<double>(bytes) / total : 1.0;
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Assumes steady speed: 30 seconds for a quarter of the text leave 30 * 0.75 / 0.25 =
            // 90 seconds. Very early figures would be too rough.
            if (p.done > 0.005 && elapsed > 1)
                p.secondsLeft = elapsed * (1 - p.done) / p.done;
            // The callback runs unlocked so that workers can end meanwhile; `running` is tested
            // again once the lock is back.
            hold.unlock();
            const bool go_on = progress(p);
            hold.lock();
            if (!go_on) {
                // The loop keeps waiting for the workers to end but does not call `progress`
                // again.
                cancelled = true;
                stop = true;
            }
        }
    }
    // The workers use this function's locals by reference, so they must be gone before it returns;
    // after this, `failure` can be read without the lock.
    for (std::thread& t : threads)
        t.join();
    // A real failure takes precedence over a cancellation.
    if (cancelled && failure == noErr)
        failure = userCanceledErr;
    if (failure != noErr) {
        // Nothing of this export stays: the finished parts go too.
        for (size_t i = 0; i < count; ++i) {
            if (!written[i])
                continue;
            unlink(m_soundFiles[i].c_str());
            if (!m_textFiles[i].empty())
                unlink(m_textFiles[i].c_str());
        }
    }
    return failure;
}
