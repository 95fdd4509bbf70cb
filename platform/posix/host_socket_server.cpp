/*
 * Serves host connections from event loop callbacks: accepted peers are read in bounded shares,
 * each message goes to the handler, and its answer joins a queue kept per connection. An answer is
 * sent as soon as it is known, those before it are gone and the socket takes it; otherwise it
 * waits for Answer or for POLLOUT. Helpers that work on a Connection return false instead of
 * removing it, and the caller then calls Drop, which destroys the object. All connections share
 * one message budget, refilled by the loop's prepare hook. There is no locking, so calls belong on
 * the loop's thread.
 */
#include "platform/posix/host_socket_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"
#include "platform/posix/host_protocol.h"

namespace platform {

namespace {

// Per wake-up limits, so that one busy peer cannot keep the others waiting.
constexpr int kAcceptsPerWake = 16;
constexpr int kReadsPerWake = 16;

}  // namespace

HostSocketServer::HostSocketServer(EventLoop& loop, Handler handler)
    : HostSocketServer(loop, std::move(handler), Limits{}) {}

// Wraps a plain handler so that its message is answered 0 once it returns; the rest of the class
// knows only the deferring form.
HostSocketServer::HostSocketServer(EventLoop& loop, Handler handler, Limits limits)
    : HostSocketServer(
          loop,
          DeferringHandler([handler = std::move(handler)](std::uint32_t wParam, std::uint32_t dwData,
                                                          const std::uint8_t* data, std::size_t size,
                                                          ReplyTicket) -> std::optional<Reply> {
              handler(wParam, dwData, data, size);
              return Reply(0u);
          }),
          limits) {}

HostSocketServer::HostSocketServer(EventLoop& loop, DeferringHandler handler)
    : HostSocketServer(loop, std::move(handler), Limits{}) {}

// m_buffer fits the largest allowed message and is shared by all connections, so the data pointer
// a handler gets is good only during that call.
HostSocketServer::HostSocketServer(EventLoop& loop, DeferringHandler handler, Limits limits)
    : m_loop(loop),
      m_handler(std::move(handler)),
      m_limits(limits),
      m_budget(limits.messagesPerCycle),
      m_buffer(kHostHeaderSize + kHostMaxData),
      m_self(std::make_shared<HostSocketServer*>(this)) {
    // The hook must hold a weak reference: a shared one would keep the pointer alive after the
    // server is gone, and the hook would call through it.
    std::weak_ptr<HostSocketServer*> weak = m_self;
    m_loop.AddPrepareHook([weak] {
        if (auto self = weak.lock()) (*self)->OnLoopIdle();
    });
}

// Leaves the socket file in place unless it was unlinked before; the next Listen on that path
// removes it.
HostSocketServer::~HostSocketServer() { Close(false); }

bool HostSocketServer::Listen(const std::string& path, std::string* error) {
    Close(false);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        if (error) *error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is refused as a non-socket rather than
    // followed.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            if (error) *error = path + ": exists and is not a socket";
            return false;
        }
        ::unlink(path.c_str());  // left by an instance that died
    }

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // chmod comes before listen: until listen succeeds connects are refused, so no peer gets in
    // under the mode bind gave the file.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Members are set only after every step succeeded, so a non-negative m_listenFd means a bound,
    // listening socket.
    m_path = path;
    m_listenFd = fd;
    m_acceptStalled = false;
    m_listenWatch = m_loop.AddWatch(fd, POLLIN, [this](short) { OnListenerReady(); });
    return true;
}

void HostSocketServer::Close(bool unlinkPath) {
    while (!m_conns.empty()) Drop(m_conns.begin()->first);
    StopListening(unlinkPath);
}

// Does nothing the second time, so a Close(true) after StopListening(true) can't unlink a socket
// that another instance has since bound at the same path.
void HostSocketServer::StopListening(bool unlinkPath) {
    if (m_listenFd < 0) return;
    // Unwatched before closing, since the kernel may give the same descriptor number to the next
    // file opened.
    m_loop.RemoveWatch(m_listenWatch);
    ::close(m_listenFd);
    m_listenFd = -1;
    if (unlinkPath) ::unlink(m_path.c_str());
}

// Only an entry still open is filled in, so a second answer to one ticket changes nothing. With
// messages 5 and 6 both open, answering 6 just stores it; answering 5 then sends 5 and 6 together.
void HostSocketServer::Answer(ReplyTicket ticket, std::uint32_t result) {
    auto it = m_conns.find(ticket.connection);
    if (it == m_conns.end()) return;
    Connection& conn = it->second;
    for (Owed& r : conn.replies) {
        if (r.serial == ticket.serial && !r.reply) {
            r.reply = Reply(result);
            break;
        }
    }
    // A peer that has finished sending is kept only for the answers it is owed; once the last has
    // gone out, the connection ends.
    if (!FlushReplies(conn) || (conn.readClosed && conn.replies.empty())) {
        Drop(ticket.connection);
        return;
    }
    UpdateWatch(conn);
}

void HostSocketServer::AnswerAll(std::uint32_t result) {
    // Tickets are collected first because Answer removes queue entries and may drop whole
    // connections, which would upset a walk over either.
    std::vector<ReplyTicket> open;
    for (const auto& [id, conn] : m_conns) {
        for (const Owed& r : conn.replies) {
            if (!r.reply) open.push_back(ReplyTicket{id, r.serial});
        }
    }
    for (const ReplyTicket& t : open) Answer(t, result);
    // Messages still unread: answered without being handed to anyone.
    const DeferringHandler handler = m_handler;
    // ReadMessages hands each message to m_handler, so swapping it lets the normal path answer the
    // unread ones.
    m_handler = [result](std::uint32_t, std::uint32_t, const std::uint8_t*, std::size_t,
                         ReplyTicket) -> std::optional<Reply> { return Reply(result); };
    // Ids are copied because Drop erases from m_conns.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, conn] : m_conns) ids.push_back(id);
    for (std::uint64_t id : ids) {
        // Bounded: a peer can't keep the instance from ending by sending without pause.
        for (int round = 0; round < 64; ++round) {
            // Looked up anew each round. 64 rounds of at most 16 reads bound the work at 1024
            // messages per peer.
            auto it = m_conns.find(id);
            if (it == m_conns.end() || it->second.readClosed) break;
            // The largest size_t value: the per-cycle budget must not pause the reading here, as
            // no later loop cycle is waited for.
            m_budget = static_cast<std::size_t>(-1);
            if (!ReadMessages(id, it->second)) {
                Drop(id);
                break;
            }
        }
    }
    m_budget = m_limits.messagesPerCycle;
    m_handler = handler;
}

void HostSocketServer::OnListenerReady() {
    for (int i = 0; i < kAcceptsPerWake && m_conns.size() < m_limits.maxConnections; ++i) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: wait for a connection to end instead of spinning.
                Log("refused source=socket reason=accept-failed error=%s", std::strerror(errno));
                // Turns off the listener's POLLIN through UpdateListenerWatch below; Drop clears
                // the flag when a descriptor has been freed.
                m_acceptStalled = true;
            }
            break;
        }
        // Zeroed so that the log line prints defined values when getsockopt fails.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            Log("refused source=socket reason=peer-uid uid=%u pid=%d", cred.uid, cred.pid);
            ::close(fd);
            continue;
        }
        // Ids are not reused the way descriptors are, so a late ticket or callback for an ended
        // connection finds nothing instead of a newer peer.
        const std::uint64_t id = m_nextId++;
        Connection& conn = m_conns[id];
        conn.fd = fd;
        // A peer accepted during a pause starts without POLLIN; OnLoopIdle turns it on with the
        // others.
        conn.watch = m_loop.AddWatch(fd, m_paused ? 0 : POLLIN,
                                     [this, id](short revents) { OnConnectionReady(id, revents); });
    }
    UpdateListenerWatch();
}

void HostSocketServer::OnConnectionReady(std::uint64_t id, short revents) {
    auto it = m_conns.find(id);
    if (it == m_conns.end()) return;
    Connection& conn = it->second;
    // Sending first frees queue places before new messages are counted against maxPendingReplies.
    if ((revents & POLLOUT) && !FlushReplies(conn)) {
        Drop(id);
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        // poll reports POLLHUP and POLLERR even when not asked for. During a pause they are passed
        // over while input is still open, since unread messages may remain and are taken after the
        // pause.
        if (!conn.readClosed && !m_paused) {
            if (!ReadMessages(id, conn)) {
                Drop(id);
                return;
            }
        } else if (conn.readClosed && (revents & (POLLHUP | POLLERR))) {
            Drop(id);  // gone for good: its pending replies can never be read
            return;
        }
    }
    if (conn.readClosed && conn.replies.empty()) {
        Drop(id);
        return;
    }
    UpdateWatch(conn);
}

// Stopping at the read limit, at an empty budget or at an empty socket returns true: what is
// unread stays in the kernel's buffer for a later wake-up.
bool HostSocketServer::ReadMessages(std::uint64_t id, Connection& conn) {
    for (int i = 0; i < kReadsPerWake; ++i) {
        // The budget is shared, so every connection stops reading, not just this one. With a
        // budget of 64 and ten peers holding ten messages each, the seventh peer is cut off after
        // its fourth; the other 36 wait for the next cycle.
        if (m_budget == 0) {
            m_paused = true;
            for (auto& [cid, c] : m_conns) UpdateWatch(c);
            return true;
        }
        iovec iov{m_buffer.data(), m_buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // MSG_TRUNC makes recvmsg report the record's real length when it did not fit.
        const ssize_t n = ::recvmsg(conn.fd, &msg, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            Log("refused source=socket reason=receive-failed error=%s", std::strerror(errno));
            return false;
        }
        if (n == 0) {
            // End of input (an empty record reads the same way and ends the connection too).
            conn.readClosed = true;
            return true;
        }
        const auto size = static_cast<std::size_t>(n);
        if ((msg.msg_flags & MSG_TRUNC) || size > m_buffer.size()) {
            Log("refused source=socket reason=oversized bytes=%zu", size);
            return false;
        }
        // Exactly 8 bytes is valid: a message without data.
        if (size < kHostHeaderSize) {
            Log("refused source=socket reason=short bytes=%zu", size);
            return false;
        }
        --m_budget;
        const std::uint8_t* p = m_buffer.data();
        // The entry for this serial is queued only after the handler returns, which is why an
        // Answer from within the handler would find nothing to fill in.
        const std::uint64_t serial = conn.nextSerial++;
        std::optional<Reply> reply = m_handler(GetLe32(p), GetLe32(p + 4), p + kHostHeaderSize,
                                               size - kHostHeaderSize, ReplyTicket{id, serial});
        if (!QueueReply(conn, serial, std::move(reply))) return false;
    }
    return true;
}

bool HostSocketServer::QueueReply(Connection& conn, std::uint64_t serial, std::optional<Reply> reply) {
    // True keeps the connection reading: the peer's messages still count though its answers have
    // nowhere to go.
    if (conn.repliesBroken) return true;
    // Deferred answers not given yet count too, not just those the kernel refused. By default a
    // message that finds 1024 owed ends the connection.
    if (conn.replies.size() >= m_limits.maxPendingReplies) {
        Log("refused source=socket reason=replies-not-read pending=%zu", conn.replies.size());
        return false;
    }
    conn.replies.push_back(Owed{serial, std::move(reply)});
    return FlushReplies(conn);
}

bool HostSocketServer::FlushOne(Connection& conn, const Reply& reply) {
    // The result and what follows it, one record from two buffers.
    std::uint8_t result[kHostReplySize];
    PutLe32(result, reply.result);
    iovec parts[2] = {{result, sizeof result}, {const_cast<std::uint8_t*>(reply.more.data()), reply.more.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = reply.more.empty() ? 1 : 2;
    // With 12 bytes in more, the record must go out as 16.
    const auto size = static_cast<ssize_t>(sizeof result + reply.more.size());
    for (;;) {
        const ssize_t n = ::sendmsg(conn.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == size) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            // The peer went away after sending: its remaining messages are still delivered.
            conn.repliesBroken = true;
            // This destroys the reply passed in by reference, so neither the code after it nor
            // FlushReplies may touch it again.
            conn.replies.clear();
            return false;
        }
        Log("refused source=socket reason=reply-failed error=%s", std::strerror(errno));
        conn.replyFailed = true;
        return false;
    }
}

bool HostSocketServer::FlushReplies(Connection& conn) {
    // Answers go out in message order: one not known yet holds back those behind it.
    while (!conn.replies.empty() && conn.replies.front().reply) {
        // A full socket or a vanished reader still returns true; only replyFailed makes the caller
        // drop the connection. The unsent entry stays at the front for the next POLLOUT.
        if (!FlushOne(conn, *conn.replies.front().reply)) return !conn.replyFailed;
        conn.replies.pop_front();
    }
    return true;
}

// Ends any reference to the connection, so callers return or look the id up again afterwards.
void HostSocketServer::Drop(std::uint64_t id) {
    auto it = m_conns.find(id);
    if (it == m_conns.end()) return;
    m_loop.RemoveWatch(it->second.watch);
    ::close(it->second.fd);
    m_conns.erase(it);
    // A descriptor has just been freed, so accepting is worth another try.
    m_acceptStalled = false;
    UpdateListenerWatch();
}

void HostSocketServer::UpdateWatch(Connection& conn) {
    // Even with no events wanted, poll still reports a hang-up, so an idle or paused peer that
    // vanishes is noticed.
    short events = 0;
    if (!conn.readClosed && !m_paused) events = static_cast<short>(events | POLLIN);
    // Only answers ready to go need the socket to be writable.
    if (!conn.replies.empty() && conn.replies.front().reply) events = static_cast<short>(events | POLLOUT);
    m_loop.ModifyWatch(conn.watch, events);
}

void HostSocketServer::UpdateListenerWatch() {
    if (m_listenFd < 0) return;
    const bool room = m_conns.size() < m_limits.maxConnections && !m_acceptStalled;
    // Peers beyond the limit wait in the listen backlog until a connection ends.
    m_loop.ModifyWatch(m_listenWatch, room ? POLLIN : 0);
}

void HostSocketServer::OnLoopIdle() {
    // Everything the last intake posted has been delivered: take in the next share.
    m_budget = m_limits.messagesPerCycle;
    // The watches are touched only after a pause; otherwise refilling the budget is enough.
    if (m_paused) {
        m_paused = false;
        for (auto& [id, c] : m_conns) UpdateWatch(c);
    }
}

}  // namespace platform
