// A text rendered into one sound file, whole or in pieces side by side; see
// SpeechFileRenderer.h. The service's SpeechRenderTextToFile operation is here too.
#include "speech/service/SpeechFileRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "speech/service/SpeechEngines.h"
#include "speech/service/SpeechRenderer.h"
#include "speech/service/SpeechSoundFileSink.h"
#include "speech/service/SpeechTextSegmenter.h"

namespace {

// How often a rendering in pieces reports its progress while it waits for one.
const std::chrono::milliseconds kProgressInterval(100);

} // namespace

// One piece of the text: its bytes, where its audio waits, and how far it has come.
struct SpeechFileRenderer::Piece {
    size_t begin = 0, end = 0;
    // Open only while the piece's audio waits to be copied; -1 means there is nothing to close.
    int scratch = -1;
    int sampleRate = 0;
    uint64_t frames = 0;
    std::vector<SpeechRenderedWord> words; // samples from the piece's start
    // Atomic because the worker stores it in its progress callback while the encoding thread sums
    // it for a report without taking the lock.
    std::atomic<size_t> done{0};           // bytes rendered
    // Set once RenderPiece has returned, so the encoding thread can then read the frames, words
    // and scratch file without the lock.
    bool finished = false;                 // under the rendering's lock
};

// A piece's samples into its scratch file, and its words.
class SpeechFileRenderer::ScratchSink : public SpeechRenderSink {
public:
    ScratchSink(Piece& piece, bool keepWords) : m_piece(piece), m_keepWords(keepWords) { }
    int Error() const { return m_error; }

    // The rate is only noted here; the sound file itself is begun with the rate of the first
    // piece.
    bool Begin(int sampleRate) override
    {
        m_piece.sampleRate = sampleRate;
        return true;
    }
    bool Write(const int16_t* samples, size_t count) override
    {
        const char* bytes = reinterpret_cast<const char*>(samples);
        // write may take only part of the bytes, so the loop moves on by what was taken. A result
        // of 0 is treated as a full disk, since retrying it could loop forever.
        for (size_t left = count * sizeof *samples; left > 0;) {
            const ssize_t n = write(m_piece.scratch, bytes, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                return false;
            }
            bytes += n;
            left -= static_cast<size_t>(n);
        }
        m_piece.frames += count;
        return true;
    }
    void Word(uint64_t sample, size_t offset, size_t length) override
    {
        // The renderer counts offsets from the piece's start, so the piece's own start is added:
        // offset 12 in a piece beginning at byte 5000 becomes 5012.
        if (m_keepWords)
            m_piece.words.push_back(
                {sample, static_cast<uint32_t>(m_piece.begin + offset), static_cast<uint32_t>(length)});
    }

private:
    Piece& m_piece;
    const bool m_keepWords;
    int m_error = 0;
};

// Returns the byte offsets where the text is divided, in rising order; an empty result means it is
// rendered whole. Markup is never cut, which is why RenderPiece can tell its renderer that the
// text is plain.
std::vector<size_t> SpeechFileRenderer::Cuts(const char* text, size_t size, bool markup, size_t pieceBytes)
{
    std::vector<size_t> cuts;
    if (markup || size < 2 * pieceBytes)
        return cuts;
    SpeechTextSegmenter segmenter(text, size);
    SpeechTextSegment segment;
    size_t last = 0;
    while (segmenter.Next(segment)) {
        // A cut needs a sentence end, a full piece behind it and at least half a piece after it.
        // With pieceBytes 1000 and 2600 bytes of text, a sentence ending at 1100 is a cut; one
        // ending at 2150 is not, as only 450 bytes would remain, so the last piece runs from 1100
        // to 2600.
        if (segment.endsSentence && segment.end - last >= pieceBytes && size - segment.end >= pieceBytes / 2) {
            cuts.push_back(segment.end);
            last = segment.end;
        }
    }
    return cuts;
}

SpeechFileRenderer::SpeechFileRenderer(const SpeechRenderSettings& settings, const char* text, size_t size,
                                       const SpeechRenderProgress& progress, SpeechFileRenderExtras& extras)
    : m_settings(settings), m_text(text), m_size(size), m_progress(progress), m_extras(extras)
{
}

// Checks the arguments, the format's encoder and the engine settings before creating the file, so
// that those failures come before any output. Only a rendering that ended without error reaches
// Commit.
OSErr SpeechFileRenderer::Render(const char* path, int format)
{
    if ((!m_text && m_size) || !path || !SpeechGetSoundFileFormat(format))
        return paramErr;
    if (!SpeechSoundFileMissing(format).empty())
        return codecNotFound;
    SpeechEngines* engines = SpeechEngines::Instance();
    if (!engines)
        return noSynthFound;
    const std::vector<size_t> cuts =
        Cuts(m_text, m_size, m_settings.markup, m_extras.pieceBytes ? m_extras.pieceBytes : kPieceBytes);
    // Several workers cannot share one engine, so more than one job forces an engine for each
    // piece. A text without cuts keeps to what the settings ask for.
    m_freshEngines = !cuts.empty() && (m_settings.freshEngine || m_extras.jobs > 1);
    SpeechRenderSettings settings = m_settings;
    settings.freshEngine = settings.freshEngine || m_freshEngines;
    OSErr err = SpeechRenderer::ResolveSettings(*engines, settings, m_resolved, m_engine);
    if (err != noErr)
        return err;
    SpeechSoundFileSink file(path, format);
    file.SetTags(m_extras.tags);
    err = file.Create();
    if (err != noErr)
        return err;
    // Both ways of rendering add to this count, and RenderPieces also uses it as the start of the
    // next piece, so it has to begin at zero. Words are appended to whatever the caller's list
    // already holds.
    m_extras.frames = 0;
    err = cuts.empty() ? RenderWhole(file) : RenderPieces(file, path, cuts);
    if (err != noErr)
        return err;
    // A stop asked for after the last piece, while the encoder finished, still counts.
    return file.Commit([&] { return !m_progress || m_progress(m_size, m_size); });
}

OSErr SpeechFileRenderer::RenderWhole(SpeechSoundFileSink& file)
{
    // The file's sink that also keeps the words and counts the samples.
    class Counting : public SpeechRenderSink {
    public:
        Counting(SpeechSoundFileSink& file, SpeechFileRenderExtras& extras) : m_file(file), m_extras(extras) { }
        bool Begin(int sampleRate) override
        {
            m_extras.sampleRate = sampleRate;
            return m_file.Begin(sampleRate);
        }
        bool Write(const int16_t* samples, size_t count) override
        {
            m_extras.frames += count;
            return m_file.Write(samples, count);
        }
        void Word(uint64_t sample, size_t offset, size_t length) override
        {
            if (m_extras.words)
                m_extras.words->push_back({sample, static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
        }

    private:
        SpeechSoundFileSink& m_file;
        SpeechFileRenderExtras& m_extras;
    } counting(file, m_extras);
    const OSErr err = SpeechRenderer(*m_engine, m_resolved, m_settings.markup).Render(m_text, m_size, counting, m_progress);
    // ioErr only says that the sink refused the samples; the file knows the actual cause.
    return err == ioErr ? file.WriteError() : err;
}

// Runs on a worker thread and fills one piece. The scratch file stays open on return, on failure
// too; RenderPieces closes it.
OSErr SpeechFileRenderer::RenderPiece(Piece& piece, size_t index, const char* path, const std::atomic<bool>& stop)
{
    std::unique_ptr<SpeechEngine> own;
    SpeechEngine* engine = m_engine.get();
    // The first piece uses the engine Render already made. Without fresh engines the later pieces
    // use it too, which works because RenderPieces then runs a single worker.
    if (index > 0 && m_freshEngines) {
        SpeechRenderSettings settings = m_settings;
        settings.freshEngine = true;
        // Needed only for the call; the piece is spoken with m_resolved, so all pieces share the
        // same settings.
        SpeechEngineSettings resolved;
        const OSErr err = SpeechRenderer::ResolveSettings(*SpeechEngines::Instance(), settings, resolved, own);
        if (err != noErr)
            return err;
        engine = own.get();
    }
    piece.scratch = SpeechSoundFileSink::OpenScratch(path);
    if (piece.scratch < 0)
        return SpeechSoundFileSink::FailureOf(errno);
    ScratchSink sink(piece, m_extras.words != nullptr);
    const OSErr err = SpeechRenderer(*engine, m_resolved, false)
                          .Render(m_text + piece.begin, piece.end - piece.begin, sink,
                                  [&](uint64_t done, uint64_t) {
                                      piece.done = static_cast<size_t>(done);
                                      // Ends the rendering of this piece soon after another piece
                                      // has failed or the caller has cancelled.
                                      return !stop;
                                  },
                                  index > 0);
    return err == ioErr ? SpeechSoundFileSink::FailureOf(sink.Error()) : err;
}

// Workers render pieces into scratch files in any order, while the calling thread copies them into
// the sound file strictly in text order. The calling thread alone writes to the file and calls the
// progress function.
OSErr SpeechFileRenderer::RenderPieces(SpeechSoundFileSink& file, const char* path, const std::vector<size_t>& cuts)
{
    // Sized once and not changed afterwards: the workers hold references into it, and a Piece
    // cannot be moved because of its atomic.
    std::vector<Piece> pieces(cuts.size() + 1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].begin = i == 0 ? 0 : cuts[i - 1];
        pieces[i].end = i < cuts.size() ? cuts[i] : m_size;
    }
    const size_t jobs = m_freshEngines ? static_cast<size_t>(std::max(1, m_extras.jobs)) : 1;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;    // the piece the next free worker takes
    size_t encoded = 0; // pieces in the file
    std::atomic<bool> stop{false};
    OSErr failure = noErr;

    // A worker takes a piece only while no more than `jobs` are ahead of the encoder:
    // the scratch files hold a few pieces, never the book.
    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            // With 4 jobs and nothing encoded yet, pieces 0 to 4 may be taken; piece 5 waits until
            // encoded becomes 1. At most jobs + 1 scratch files are thus open at a time.
            changed.wait(hold, [&] { return stop || next >= pieces.size() || next <= encoded + jobs; });
            if (stop || next >= pieces.size())
                return;
            const size_t i = next++;
            hold.unlock();
            const OSErr err = RenderPiece(pieces[i], i, path, stop);
            hold.lock();
            pieces[i].finished = true;
            // Once stop is set, the other pieces end with errors of their own; these must not
            // replace the first cause.
            if (err != noErr && !stop) {
                failure = err;
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (size_t t = 0; t < std::min(jobs, pieces.size()); ++t)
        workers.emplace_back(work);

    auto report = [&] {
        if (!m_progress)
            return true;
        size_t done = 0;
        for (const Piece& p : pieces)
            done += p.done.load();
        return m_progress(std::min(done, m_size), m_size);
    };
    auto lastReport = std::chrono::steady_clock::now();
    std::vector<int16_t> buffer(32768);
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        {
            std::unique_lock<std::mutex> hold(lock);
            while (!piece.finished && !stop) {
                // Wakes on a change or after the interval, whichever is first; the loop then looks
                // at the conditions again. The lock is let go during the report so that the
                // caller's function does not hold up the workers.
                changed.wait_for(hold, kProgressInterval);
                hold.unlock();
                const bool goOn = report();
                hold.lock();
                if (!goOn && !stop) {
                    failure = userCanceledErr;
                    stop = true;
                    changed.notify_all();
                }
            }
            // A failed piece is marked finished as well, but its worker sets stop under the same
            // hold of the lock, so its partial audio is not copied.
            if (stop)
                break;
        }
        if (i == 0) {
            m_extras.sampleRate = piece.sampleRate;
            if (!file.Begin(piece.sampleRate)) {
                failure = file.WriteError();
                break;
            }
        }
        if (m_extras.words)
            for (SpeechRenderedWord w : piece.words) {
                // The frames of the earlier pieces are added: after pieces of 48000 and 24000
                // frames, a word at sample 100 lands at 72100. The piece's own frames must
                // therefore be added only after its words.
                w.sample += m_extras.frames;
                m_extras.words->push_back(w);
            }
        // The piece's audio into the file, from the scratch file's start.
        for (off_t at = 0; failure == noErr;) {
            // Reads at an explicit offset, because the worker's writes left the descriptor's own
            // position at the end.
            const ssize_t n = pread(piece.scratch, buffer.data(), buffer.size() * sizeof buffer[0], at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failure = ioErr;
            if (n <= 0)
                break;
            at += n;
            const size_t count = static_cast<size_t>(n) / sizeof buffer[0];
            if (!file.Write(buffer.data(), count))
                failure = file.WriteError();
            // The encoder may be the slower: progress and a stop are seen while it works too.
            if (failure == noErr && std::chrono::steady_clock::now() - lastReport >= kProgressInterval) {
                lastReport = std::chrono::steady_clock::now();
                if (!report())
                    failure = userCanceledErr;
            }
        }
        m_extras.frames += piece.frames;
        close(piece.scratch);
        // Keeps the closing loop at the end from closing a descriptor number that may by then
        // belong to another file.
        piece.scratch = -1;
        std::lock_guard<std::mutex> hold(lock);
        if (failure != noErr) {
            stop = true;
            changed.notify_all();
            break;
        }
        // Raising this lets a waiting worker take the next piece.
        encoded = i + 1;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        // Reached after a break too, when workers may still be waiting or rendering; without stop
        // the joins below could wait forever.
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
    // Only after the joins, since until then a worker could still be writing to its scratch file.
    // What is left here are pieces that were rendered but not copied.
    for (Piece& p : pieces)
        if (p.scratch >= 0)
            close(p.scratch);
    return failure;
}

OSErr SpeechRenderTextToFile(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                             const char* path, int format, const SpeechRenderProgress& progress,
                             SpeechFileRenderExtras& extras)
{
    return SpeechFileRenderer(settings, static_cast<const char*>(textBuf), textBytes, progress, extras)
        .Render(path, format);
}

OSErr SpeechRenderTextToFile(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                             const char* path, int format, const SpeechRenderProgress& progress)
{
    // Takes the frame count and sample rate, which this caller does not ask for.
    SpeechFileRenderExtras none;
    return SpeechFileRenderer(settings, static_cast<const char*>(textBuf), textBytes, progress, none)
        .Render(path, format);
}
