// SpeechWorkerLink: the framed messages between the speech service and its engine
// worker process (see SpeechWorker.h), over one end of a socket pair. Both sides use it.
//
// A frame is a header of two 32-bit numbers in the machine's own order (the two ends
// always run on the same machine, from the same build) — the message type and the
// payload's length — followed by the payload. Payloads are built and read with Writer
// and Reader: 32-bit numbers, 64-bit numbers, strings (length and bytes) and raw
// arrays. A frame longer than kMaxPayload is refused: a peer that sends one is broken.
//
// The conversation (service -> worker, worker -> service):
//   at start               kReady {protocol version, engines: creator, sample rate, version}
//   kListVoices            kVoices {voices: creator, identifier, name, languages, gender, age, id}
//   kSynthesize {...}      kAudio {events, samples}... then kDone {result}
//   kAbort (while synthesizing: the worker ends the call early; kDone follows as always)
//   kPing                  kPong
// Reading never blocks past its deadline; writing blocks only as long as the peer's
// buffer is full, which a worker that has stopped reading makes forever: the service's
// side writes only small requests, well below the socket's buffer.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHWORKERLINK_H
#define NARRIX_SPEECH_SERVICE_SPEECHWORKERLINK_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SpeechWorkerLink {
public:
    static const uint32_t kProtocolVersion = 1;
    static const uint32_t kMaxPayload = 16u << 20;

    enum Type : uint32_t {
        kReady = 1,
        kListVoices,
        kVoices,
        kSynthesize,
        kAbort,
        kAudio,
        kDone,
        kPing,
        kPong,
    };

    // kSynthesize's flags.
    enum SynthesizeFlags : uint32_t {
        kEndPause = 1,
        kMarkup = 2,
        // The engine gets the text exactly as given, without its own preparation (the
        // spaces and stand-ins espeak-ng needs): for tests that probe the engine itself.
        kAsGiven = 4,
    };

    // kDone's result.
    enum Result : uint32_t {
        kCompleted = 0,
        kAborted = 1,      // the service asked (kAbort)
        kEngineFailed = 2, // the voice could not be loaded, or the engine reported an error
    };

    enum Status {
        kOk,
        kTimedOut, // nothing came before the deadline
        kClosed,   // the peer has gone (end of file, or the connection broke)
        kBroken    // a malformed frame
    };

    explicit SpeechWorkerLink(int fd) : m_fd(fd) { }
    ~SpeechWorkerLink();
    SpeechWorkerLink(const SpeechWorkerLink&) = delete;
    SpeechWorkerLink& operator=(const SpeechWorkerLink&) = delete;

    int Fd() const { return m_fd; }

    // Sends one frame; false when the peer has gone.
    bool Send(Type type, const std::string& payload = std::string());
    // The next frame, waiting at most until `deadline`.
    Status Receive(Type& type, std::string& payload, std::chrono::steady_clock::time_point deadline);
    // The next frame if one has come already (does not wait); kTimedOut when none has.
    Status Poll(Type& type, std::string& payload);

    // Builds a payload.
    class Writer {
    public:
        Writer& U32(uint32_t v) { return Raw(&v, sizeof v); }
        Writer& I32(int32_t v) { return Raw(&v, sizeof v); }
        Writer& I64(int64_t v) { return Raw(&v, sizeof v); }
        Writer& String(const std::string& s)
        {
            U32(static_cast<uint32_t>(s.size()));
            m_bytes.append(s);
            return *this;
        }
        Writer& Raw(const void* data, size_t size)
        {
            m_bytes.append(static_cast<const char*>(data), size);
            return *this;
        }
        const std::string& Bytes() const { return m_bytes; }
        std::string& Bytes() { return m_bytes; }

    private:
        std::string m_bytes;
    };

    // Reads a payload; every read past its end fails and leaves Ok() false for good.
    class Reader {
    public:
        explicit Reader(const std::string& bytes) : m_bytes(bytes) { }
        uint32_t U32() { return Value<uint32_t>(); }
        int32_t I32() { return Value<int32_t>(); }
        int64_t I64() { return Value<int64_t>(); }
        std::string String()
        {
            const uint32_t n = U32();
            if (!m_ok || n > m_bytes.size() - m_at) {
                m_ok = false;
                return std::string();
            }
            std::string s = m_bytes.substr(m_at, n);
            m_at += n;
            return s;
        }
        // `size` bytes in place, or null.
        const char* Raw(size_t size)
        {
            if (!m_ok || size > m_bytes.size() - m_at) {
                m_ok = false;
                return nullptr;
            }
            const char* p = m_bytes.data() + m_at;
            m_at += size;
            return p;
        }
        size_t Left() const { return m_bytes.size() - m_at; }
        bool Ok() const { return m_ok; }

    private:
        template <typename T> T Value()
        {
            T v = T();
            if (const char* p = Raw(sizeof v))
                std::copy(p, p + sizeof v, reinterpret_cast<char*>(&v));
            return v;
        }
        const std::string& m_bytes;
        size_t m_at = 0;
        bool m_ok = true;
    };

private:
    // A whole frame from the buffer, if one is there.
    Status Take(Type& type, std::string& payload);
    // Reads what the socket has into the buffer; kTimedOut when it has nothing yet.
    Status Fill(int timeoutMs);

    int m_fd;
    std::vector<char> m_in; // received, not yet taken
    size_t m_inStart = 0;
};

#endif
