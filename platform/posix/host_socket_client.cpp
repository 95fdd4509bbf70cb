/*
 * Talks to the instance over one Unix SOCK_SEQPACKET connection, where each message and each
 * answer is a record of its own. Connect comes first: Send and ReadRecord fail while m_fd is
 * negative. Several messages may be sent before their answers are read, since the server answers
 * in message order; Call joins one send with one read. A failed send or read leaves the descriptor
 * open until Disconnect, a new Connect or the destructor closes it.
 */
#include "platform/posix/host_socket_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/host_protocol.h"

namespace platform {

HostSocketClient::~HostSocketClient() { Disconnect(); }

void HostSocketClient::Disconnect() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

HostSocketClient::Result HostSocketClient::Connect(const std::string& path, int timeoutMs,
                                                   std::string* error) {
    // An earlier connection is given up even when the new attempt fails.
    Disconnect();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its NUL: with Linux's 108-byte sun_path, 107 characters fit and
    // 108 are refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        if (error) *error = "socket path too long: " + path;
        return Result::Failed;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return Result::Failed;
    }
    // A Unix-socket connect to a full backlog waits for the send timeout.
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 us. The limit stays on the socket, so it also bounds a later
    // sendmsg that finds the buffer full. Zero in both fields means waiting without limit.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (error) *error = path + ": " + std::strerror(err);
        // No file, a socket file without a listener, or a path part that is not a directory: in
        // each case no instance is there to talk to.
        if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR) return Result::NoInstance;
        if (err == EAGAIN) *error = path + ": the instance did not accept in time";
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Ok;
}

bool HostSocketClient::Send(std::uint32_t wParam, std::uint32_t dwData, const void* data,
                            std::size_t size, std::string* error) {
    if (m_fd < 0) {
        if (error) *error = "not connected";
        return false;
    }
    // Header and text go out as one record from two buffers, without copying the text.
    std::uint8_t header[kHostHeaderSize];
    PutLe32(header, wParam);
    PutLe32(header + 4, dwData);
    // iovec has no const form; sendmsg only reads from the buffers, so the cast does not let the
    // data change.
    iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(data), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = size > 0 ? 2 : 1;
    ssize_t n;
    do {
        n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // A 10-byte text must report 18 bytes sent, header included.
    if (n != static_cast<ssize_t>(kHostHeaderSize + size)) {
        if (error) *error = std::string("send: ") + (n < 0 ? std::strerror(errno) : "short write");
        return false;
    }
    return true;
}

bool HostSocketClient::ReadReply(int timeoutMs, std::uint32_t* result, std::string* error) {
    std::uint8_t reply[kHostReplySize];
    if (!ReadRecord(timeoutMs, reply, sizeof reply, error)) return false;
    *result = GetLe32(reply);
    return true;
}

bool HostSocketClient::ReadRecord(int timeoutMs, std::uint8_t* record, std::size_t size, std::string* error) {
    if (m_fd < 0) {
        if (error) *error = "not connected";
        return false;
    }
    // The wait also ends when the peer hangs up, without POLLIN being set. The recv below tells
    // the cases apart, and its MSG_DONTWAIT keeps it from blocking past the timeout.
    pollfd pfd{m_fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        if (error) *error = "no reply in time";
        return false;
    }
    ssize_t n;
    do {
        // MSG_TRUNC: a longer record reports its whole length, so it is not taken for the expected one.
        n = ::recv(m_fd, record, size, MSG_DONTWAIT | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    // Zero is an orderly close; Linux reports ECONNRESET when the other end closed with records of
    // ours still unread.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) {
        if (error) *error = "the instance closed the connection (message refused)";
        return false;
    }
    if (n != static_cast<ssize_t>(size)) {
        if (error) *error = std::string("reply: ") + (n < 0 ? std::strerror(errno) : "wrong size");
        return false;
    }
    return true;
}

bool HostSocketClient::Call(std::uint32_t wParam, std::uint32_t dwData, const void* data,
                            std::size_t size, int timeoutMs, std::uint32_t* result,
                            std::string* error) {
    // A failed send never waits for an answer. The answer read is the next on the connection, so
    // the replies to earlier Send calls must have been read before.
    return Send(wParam, dwData, data, size, error) && ReadReply(timeoutMs, result, error);
}

}  // namespace platform
