// Framed messages between the service and its engine worker; see SpeechWorkerLink.h.
#include "speech/service/SpeechWorkerLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Sends and receives frames over a stream socket, which may split or join them at any byte. Send
// writes the header and payload together and goes on after partial writes. On the way in, Fill
// appends raw bytes to m_in and Take cuts whole frames from it, starting at m_inStart. Receive
// repeats the two until a frame is whole or the deadline passes, while Poll tries once without
// waiting. Bytes of an unfinished frame stay in m_in for the next call.
const size_t kHeader = 2 * sizeof(uint32_t);
const size_t kReadChunk = 64 * 1024;

} // namespace

SpeechWorkerLink::~SpeechWorkerLink()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool SpeechWorkerLink::Send(Type type, const std::string& payload)
{
    if (payload.size() > kMaxPayload)
        return false;
    uint32_t header[2] = {static_cast<uint32_t>(type), static_cast<uint32_t>(payload.size())};
    iovec parts[2] = {{header, kHeader}, {const_cast<char*>(payload.data()), payload.size()}};
    msghdr message = {};
    message.msg_iov = parts;
    // An empty payload leaves its part out, so the loop below ends with the header.
    message.msg_iovlen = payload.empty() ? 1 : 2;
    size_t left = kHeader + payload.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        const ssize_t n = sendmsg(m_fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        left -= static_cast<size_t>(n);
        // Skips what went out.
        size_t sent = static_cast<size_t>(n);
        // A partial write may end inside either part. If 50 bytes of a 108-byte frame went out,
        // the 8 of the header are dropped and the payload part moves on by 42, leaving 58.
        while (sent > 0 && message.msg_iovlen > 0) {
            iovec& first = message.msg_iov[0];
            const size_t step = std::min(sent, first.iov_len);
            first.iov_base = static_cast<char*>(first.iov_base) + step;
            first.iov_len -= step;
            sent -= step;
            if (first.iov_len == 0) {
                ++message.msg_iov;
                --message.msg_iovlen;
            }
        }
    }
    return true;
}

// kTimedOut here means only that the frame is not complete yet; nothing is consumed then, so the
// caller can fill and try again.
SpeechWorkerLink::Status SpeechWorkerLink::Take(Type& type, std::string& payload)
{
    const size_t have = m_in.size() - m_inStart;
    if (have < kHeader)
        return kTimedOut;
    uint32_t header[2];
    // Copied out, because a frame may start at an offset that is not aligned for uint32_t.
    std::memcpy(header, m_in.data() + m_inStart, kHeader);
    // Checked before waiting for the payload, or a wrong length would have the buffer grow towards
    // it.
    if (header[1] > kMaxPayload)
        return kBroken;
    if (have < kHeader + header[1])
        return kTimedOut;
    type = static_cast<Type>(header[0]);
    payload.assign(m_in.data() + m_inStart + kHeader, header[1]);
    m_inStart += kHeader + header[1];
    if (m_inStart == m_in.size()) {
        m_in.clear();
        m_inStart = 0;
    }
    return kOk;
}

SpeechWorkerLink::Status SpeechWorkerLink::Fill(int timeoutMs)
{
    pollfd p = {m_fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? kTimedOut : kClosed;
    if (ready == 0)
        return kTimedOut;
    // Moves the untaken bytes to the front only when at least half the buffer has been taken, so
    // no more bytes are moved than were taken: with 40000 of 70000 taken, 30000 move.
    if (m_inStart > 0 && m_inStart * 2 >= m_in.size()) {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inStart));
        m_inStart = 0;
    }
    const size_t old = m_in.size();
    m_in.resize(old + kReadChunk);
    // MSG_DONTWAIT keeps this from blocking if the socket turns out to have nothing after poll
    // reported it ready.
    const ssize_t n = recv(m_fd, m_in.data() + old, kReadChunk, MSG_DONTWAIT);
    m_in.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0)
        return kOk;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return kTimedOut;
    return kClosed;
}

SpeechWorkerLink::Status SpeechWorkerLink::Receive(Type& type, std::string& payload,
                                                   std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        Status s = Take(type, payload);
        if (s != kTimedOut)
            return s;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast rounds down, so 1.6 ms left gives 1, and the added 1 makes poll wait 2 rather
        // than wake early. The cap keeps a far deadline such as time_point::max() within an int;
        // the loop then simply waits again.
        const int timeout = left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
        s = Fill(timeout);
        if (s == kClosed)
            return kClosed;
        // Fill can also time out early, after a signal or at the cap, so the clock decides.
        if (s == kTimedOut && std::chrono::steady_clock::now() >= deadline)
            return kTimedOut;
    }
}

SpeechWorkerLink::Status SpeechWorkerLink::Poll(Type& type, std::string& payload)
{
    Status s = Take(type, payload);
    if (s != kTimedOut)
        return s;
    s = Fill(0);
    if (s != kOk)
        return s;
    return Take(type, payload);
}
