#pragma once
// The instance's end of the host socket: a non-blocking SOCK_SEQPACKET listener served on the
// event loop's thread. Each complete message goes to the handler, and the peer gets a 4-byte
// answer for it, in the order of its messages: the handler's own, or one given later through
// Answer (the outcome of work the message started). Misbehaving peers (wrong user, short or oversized messages, never reading
// their replies, flooding) lose their own connection and nothing else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_loop.h"

namespace platform {

class HostSocketServer {
public:
    /// Runs on the loop thread for each message; it must not close or destroy the server. The
    /// message is answered 0.
    using Handler = std::function<void(std::uint32_t wParam, std::uint32_t dwData,
                                       const std::uint8_t* data, std::size_t size)>;

    /// Names one message's answer still to be given.
    struct ReplyTicket {
        std::uint64_t connection = 0;
        std::uint64_t serial = 0;
    };
    /// An answer given at once: its 4-byte result, and for a request that asks for more (the
    /// status) the bytes that follow it in the same record.
    struct Reply {
        Reply(std::uint32_t r) : result(r) {}  // a plain result converts
        Reply(std::uint32_t r, std::vector<std::uint8_t> after) : result(r), more(std::move(after)) {}
        std::uint32_t result = 0;
        std::vector<std::uint8_t> more;
    };
    /// As Handler, but returns the answer, or nothing when it will be given later with Answer.
    using DeferringHandler = std::function<std::optional<Reply>(
        std::uint32_t wParam, std::uint32_t dwData, const std::uint8_t* data, std::size_t size, ReplyTicket ticket)>;

    struct Limits {
        std::size_t maxConnections = 64;
        /// Replies the kernel would not take yet; a peer that lets more pile up is dropped.
        std::size_t maxPendingReplies = 1024;
        /// Messages handled per loop cycle across all peers. Every message posts work to the
        /// window, so an unbounded intake would keep posted messages ahead of paint and timers
        /// for as long as a flood lasts.
        std::size_t messagesPerCycle = 64;
    };

    HostSocketServer(EventLoop& loop, Handler handler);
    HostSocketServer(EventLoop& loop, Handler handler, Limits limits);
    HostSocketServer(EventLoop& loop, DeferringHandler handler);
    HostSocketServer(EventLoop& loop, DeferringHandler handler, Limits limits);
    ~HostSocketServer();
    HostSocketServer(const HostSocketServer&) = delete;
    HostSocketServer& operator=(const HostSocketServer&) = delete;

    /// Binds path (mode 0600) and starts serving. A file already at path is removed first: the
    /// caller must hold the single-instance lock, so no live instance can own it.
    bool Listen(const std::string& path, std::string* error);
    /// Closes every connection and the listener; unlinks the socket file when asked. Answers
    /// already given are still readable by their peers.
    void Close(bool unlinkPath);
    /// Stops taking connections and removes the socket file (when asked); the connections stay
    /// until their answers are given.
    void StopListening(bool unlinkPath);
    /// Gives a deferred answer (not from within the handler); later answers of the same peer that
    /// were ready go out behind it.
    /// A ticket whose peer is gone is ignored.
    void Answer(ReplyTicket ticket, std::uint32_t result);
    /// Answers every deferred message still waiting with result, then reads what the peers have
    /// sent and not yet had handled and answers each of those with result too, unhandled (the
    /// last step before Close, so no peer waits for an answer that never comes).
    void AnswerAll(std::uint32_t result);

    bool Listening() const { return m_listenFd >= 0; }
    std::size_t ConnectionCount() const { return m_conns.size(); }

private:
    struct Owed {
        std::uint64_t serial = 0;
        std::optional<Reply> reply;  ///< not known yet while empty
    };
    struct Connection {
        int fd = -1;
        EventLoop::WatchId watch = 0;
        std::deque<Owed> replies;  ///< answers owed, in message order
        std::uint64_t nextSerial = 1;
        bool readClosed = false;     // the peer sent its last message
        bool repliesBroken = false;  // the peer stopped reading; replies are dropped
        bool replyFailed = false;    // sending failed for another reason: drop the peer
    };

    void OnListenerReady();
    void OnConnectionReady(std::uint64_t id, short revents);
    /// False when the connection must be dropped.
    bool ReadMessages(std::uint64_t id, Connection& conn);
    bool FlushReplies(Connection& conn);
    /// Sends one reply; false when it was not sent (see the connection's flags for why).
    bool FlushOne(Connection& conn, const Reply& reply);
    bool QueueReply(Connection& conn, std::uint64_t serial, std::optional<Reply> reply);
    void Drop(std::uint64_t id);
    void UpdateWatch(Connection& conn);
    void UpdateListenerWatch();
    void OnLoopIdle();

    EventLoop& m_loop;
    DeferringHandler m_handler;
    Limits m_limits;
    std::string m_path;
    int m_listenFd = -1;
    EventLoop::WatchId m_listenWatch = 0;
    std::map<std::uint64_t, Connection> m_conns;
    std::uint64_t m_nextId = 1;
    std::size_t m_budget = 0;
    bool m_paused = false;
    bool m_acceptStalled = false;
    std::vector<std::uint8_t> m_buffer;
    // The loop keeps prepare hooks for its whole life; this lets ours outlive the server safely.
    std::shared_ptr<HostSocketServer*> m_self;
};

}  // namespace platform
