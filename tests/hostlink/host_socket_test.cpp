// The host socket: delivery and replies, refusals, and peers that misbehave.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/host_socket_server.h"
#include "tests/hostlink/test_util.h"
#include "tests/support/host_replies.h"

using namespace platform;
using hostlink_test::RunFor;
using hostlink_test::TempDir;

namespace {

struct Message {
    std::uint32_t wParam;
    std::uint32_t dwData;
    std::string data;
};

class HostSocketTest : public ::testing::Test {
protected:
    void Start(HostSocketServer::Limits limits = {}) {
        server = std::make_unique<HostSocketServer>(
            loop,
            [this](std::uint32_t w, std::uint32_t d, const std::uint8_t* data, std::size_t size) {
                // Built with an explicit size because the data may contain zero bytes, and copied
                // so that it can be checked after the handler has returned.
                received.push_back(Message{w, d, std::string(reinterpret_cast<const char*>(data), size)});
            },
            limits);
        std::string error;
        ASSERT_TRUE(server->Listen(path, &error)) << error;
    }

    /// Connects a client and waits until the server has accepted it.
    std::unique_ptr<HostSocketClient> Connect() {
        // The loop isn't run in here, so the server's connection count may not include this peer
        // until a later RunFor.
        auto client = std::make_unique<HostSocketClient>();
        std::string error;
        EXPECT_EQ(client->Connect(path, 1000, &error), HostSocketClient::Result::Ok) << error;
        return client;
    }

    /// Sends and runs the loop until the reply arrives.
    bool Call(HostSocketClient& client, std::uint32_t w, std::uint32_t d, const std::string& data,
              std::string* error = nullptr) {
        if (!client.Send(w, d, data.data(), data.size(), error)) return false;
        return AwaitReply(client, error);
    }

    // Server and client share this thread, so the loop has to run until the reply is there; a
    // blocking read would hold up the very server it waits for. The socket also polls readable
    // when the server hangs up, which ends the wait early and makes ReadReply fail. The result
    // starts at 99 so that an unset value can't pass for the expected 0.
    bool AwaitReply(HostSocketClient& client, std::string* error = nullptr) {
        pollfd pfd{client.Fd(), POLLIN, 0};
        RunFor(loop, [&] { return ::poll(&pfd, 1, 0) > 0; }, 3000);
        std::uint32_t result = 99;
        if (!client.ReadReply(0, &result, error)) return false;
        return result == 0;
    }

    // The order of these members matters. The path is made from dir and the loop refers to the
    // clock, so those come first; the server uses the loop and, being declared after it, is
    // destroyed before it.
    TempDir dir;
    std::string path = dir.File("host.sock");
    RealClock clock;
    EventLoop loop{clock};
    std::unique_ptr<HostSocketServer> server;
    std::vector<Message> received;
};

}  // namespace

TEST_F(HostSocketTest, DeliversMessagesInOrderAndRepliesZeroToEach) {
    Start();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Owner only: no other ordinary user may connect.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto a = Connect();
    auto b = Connect();
    const std::string big(kHostMaxData, 'x');  // the largest message allowed
    // The length is given so that the closing zero byte counts: 23 characters and the zero make
    // 24.
    EXPECT_TRUE(Call(*a, 0, 7, std::string("1000020;a;b;c;d;1;2;3;4\0", 24)));
    EXPECT_TRUE(Call(*b, 1, 0, ""));  // the clear command carries no data
    // Both numbers have the top bit set and would come out changed if they passed through a
    // narrower type.
    EXPECT_TRUE(Call(*a, 0xFFFFFFFFu, 0x80000001u, big));
    EXPECT_TRUE(Call(*a, 0, 0, "last"));
    // Each Call waits for its reply before the next one starts, so the order holds across the two
    // connections too.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].wParam, 0u);
    EXPECT_EQ(received[0].dwData, 7u);
    EXPECT_EQ(received[0].data, std::string("1000020;a;b;c;d;1;2;3;4\0", 24));
    EXPECT_EQ(received[1].wParam, 1u);
    EXPECT_EQ(received[1].data, "");
    EXPECT_EQ(received[2].wParam, 0xFFFFFFFFu);
    EXPECT_EQ(received[2].dwData, 0x80000001u);
    EXPECT_EQ(received[2].data.size(), kHostMaxData);
    EXPECT_EQ(received[3].data, "last");
}

TEST_F(HostSocketTest, PipelinedMessagesOfAPeerThatHangsUpAreStillDelivered) {
    Start();
    {
        auto client = Connect();
        std::string error;
        // The loop hasn't run yet, so all five messages are waiting in the socket when the client
        // closes it.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(client->Send(0, 0, "m", 1, &error)) << error;
    }  // closed before any reply was read
    // The count is also 0 before the server has accepted the peer, so the messages have to be
    // waited for as well.
    EXPECT_TRUE(RunFor(loop, [&] { return received.size() == 5 && server->ConnectionCount() == 0; }, 3000));
}

TEST_F(HostSocketTest, RefusesShortAndOversizedMessagesClosingOnlyThatConnection) {
    Start();
    struct Case {
        const char* what;
        // The size of the whole record, header included.
        std::size_t recordSize;
    };
    const Case cases[] = {
        {"half a header", 4},
        {"one byte short of a header", kHostHeaderSize - 1},
        {"one byte over the limit", kHostHeaderSize + kHostMaxData + 1},
        {"far over the limit", kHostHeaderSize + 150 * 1024},
    };
    auto bystander = Connect();
    for (const Case& c : cases) {
        // The bystander's message from the previous round is still in there.
        received.clear();
        auto client = Connect();
        const std::vector<std::uint8_t> record(c.recordSize, 0);
        // Sent straight to the socket, since a record cut short inside its header can't be made
        // with Send. MSG_NOSIGNAL turns a closed connection into an error instead of a signal that
        // would end the test.
        ASSERT_EQ(::send(client->Fd(), record.data(), record.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(record.size()))
            << c.what;
        std::string error;
        EXPECT_FALSE(AwaitReply(*client, &error)) << c.what;
        // A wait that merely ran out would fail as well; the text shows that the server closed the
        // connection.
        EXPECT_NE(error.find("closed"), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(received.empty()) << c.what;
        // The bystander's connection is untouched and still served.
        EXPECT_TRUE(Call(*bystander, 0, 0, "still here")) << c.what;
        // The refused client object still exists here, so a count of 1 means that the server
        // itself let go of it.
        EXPECT_EQ(server->ConnectionCount(), 1u) << c.what;
    }
}

TEST_F(HostSocketTest, RefusesAPeerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    Start();
    // Let the other user reach the socket at all, so that only the peer check stands in the way.
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(path.c_str(), 0666);
    // The child leaves through _exit on every path, so it never runs the destructors or exit
    // handlers it shares with the test, such as those of the temporary folder.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user is no longer root, the group can't be changed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        HostSocketClient client;
        if (client.Connect(path, 1000, nullptr) != HostSocketClient::Result::Ok) ::_exit(11);
        if (!client.Send(0, 0, "intruder", 8, nullptr)) ::_exit(0);  // already closed
        std::uint32_t result = 0;
        ::_exit(client.ReadReply(3000, &result, nullptr) ? 12 : 0);
    }
    int status = -1;
    // Polled with WNOHANG from within the loop, because a blocking wait would stop the server
    // while the child needs it.
    RunFor(loop, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: setup failed, 12: the peer got an answer";
    EXPECT_TRUE(received.empty());
    // The same server still serves its own user after the refusal.
    auto own = Connect();
    EXPECT_TRUE(Call(*own, 0, 0, "mine"));
}

TEST_F(HostSocketTest, DropsAPeerThatNeverReadsItsReplies) {
    HostSocketServer::Limits limits;
    // A low limit, so that the unread replies reach it soon.
    limits.maxPendingReplies = 8;
    Start(limits);
    auto flooder = Connect();
    ::fcntl(flooder->Fd(), F_SETFL, O_NONBLOCK);
    auto polite = Connect();
    std::size_t sent = 0;
    bool both = false;
    bool dropped = false;
    RunFor(loop, [&] {
        // A count of 1 can also mean that the second client hasn't been accepted yet. Only after
        // both have been seen does it mean that one was dropped.
        both = both || server->ConnectionCount() == 2;
        // At most 32 sends a turn, so the loop gets to run in between. The socket doesn't block,
        // so a full buffer or a closed connection just ends the turn.
        for (int i = 0; i < 32; ++i) {
            if (::send(flooder->Fd(), "\0\0\0\0\0\0\0\0", 8, MSG_NOSIGNAL) != 8) break;
            ++sent;
        }
        dropped = both && server->ConnectionCount() == 1;
        return dropped;
    }, 10000);
    EXPECT_TRUE(dropped) << "sent " << sent << ", handled " << received.size();
    EXPECT_TRUE(Call(*polite, 0, 0, "after the flood"));
    // The flood's own messages were recorded too, so just the last entry is looked at.
    EXPECT_EQ(received.back().data, "after the flood");
}

TEST_F(HostSocketTest, AFloodingPeerDoesNotStarveTimersOrPostedWork) {
    // The handler posts work, as the window's copy-data handler does; a timer plays the effects.
    struct Window : MessageTarget {
        int ticks = 0;
        int posted = 0;
        LRESULT DispatchMessage(std::uint32_t msg, WPARAM, LPARAM) override {
            if (msg == WM_TIMER) ++ticks;
            if (msg == WM_USER) ++posted;
            return 0;
        }
    } window;
    constexpr WindowId kWindow = 5;
    loop.RegisterWindow(kWindow, &window);
    // Built here rather than with Start, because this handler must also post to the window.
    server = std::make_unique<HostSocketServer>(
        loop, [&](std::uint32_t, std::uint32_t, const std::uint8_t*, std::size_t) {
            received.push_back(Message{});
            loop.PostMessage(kWindow, WM_USER, 0, 0);
        });
    std::string error;
    ASSERT_TRUE(server->Listen(path, &error)) << error;

    // Several children send as fast as they can and read every reply, so none is dropped.
    constexpr int kFlooders = 4;
    std::vector<pid_t> pids;
    for (int f = 0; f < kFlooders; ++f) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            HostSocketClient client;
            if (client.Connect(path, 1000, nullptr) != HostSocketClient::Result::Ok) ::_exit(1);
            ::fcntl(client.Fd(), F_SETFL, O_NONBLOCK);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
            const std::uint8_t msg[9] = {0, 0, 0, 0, 0, 0, 0, 0, 'x'};
            std::uint8_t reply[4];
            // Sends until the socket is full, takes in the replies that have arrived, then waits
            // up to 10 ms for room or more replies. Reading them keeps this child below the limit
            // on pending replies.
            while (std::chrono::steady_clock::now() < end) {
                while (::send(client.Fd(), msg, sizeof msg, MSG_NOSIGNAL) > 0) {
                }
                while (::recv(client.Fd(), reply, sizeof reply, 0) > 0) {
                }
                pollfd pfd{client.Fd(), POLLIN | POLLOUT, 0};
                ::poll(&pfd, 1, 10);
            }
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    loop.SetTimer(kWindow, 1, 10);
    int done = 0;
    RunFor(loop, [&] {
        for (pid_t& pid : pids) {
            // A finished child is marked -1 so that it is neither waited for nor counted a second
            // time.
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                ++done;
            }
        }
        return done == kFlooders;
    }, 10000);
    ASSERT_EQ(done, kFlooders);
    // About 60 ticks are due in 600 ms; a starved loop delivers none until the flood ends.
    EXPECT_GT(window.ticks, 10) << "handled " << received.size();
    // Shows that there was a flood at all; without one the tick count would prove nothing.
    EXPECT_GT(received.size(), 100u);
    // Work posted by the last messages may still be queued when the children are gone, so the loop
    // runs on until the counts meet.
    RunFor(loop, [&] { return window.posted == static_cast<int>(received.size()); }, 3000);
    EXPECT_EQ(window.posted, static_cast<int>(received.size()));
    // The window is a local of this test while the loop lives in the fixture, so the loop must
    // forget it before it goes.
    loop.UnregisterWindow(kWindow);
}

TEST_F(HostSocketTest, ServesTwoHundredSimultaneousPeersThroughItsConnectionLimit) {
    Start();
    constexpr int kPeers = 200;
    std::vector<std::unique_ptr<HostSocketClient>> clients;
    std::string error;
    // The loop stands still here, so the peers connect and send with nobody serving them yet;
    // their messages wait in the sockets.
    for (int i = 0; i < kPeers; ++i) {
        auto c = std::make_unique<HostSocketClient>();
        ASSERT_EQ(c->Connect(path, 1000, &error), HostSocketClient::Result::Ok) << i << ": " << error;
        const std::string text = "peer " + std::to_string(i);
        ASSERT_TRUE(c->Send(0, static_cast<std::uint32_t>(i), text.data(), text.size(), &error));
        clients.push_back(std::move(c));
    }
    std::size_t peak = 0;
    int answered = 0;
    RunFor(loop, [&] {
        // Sampled on each check of the condition, to catch the highest count while the peers are
        // being served.
        peak = std::max(peak, server->ConnectionCount());
        answered += testing_support::ReadArrivedReplies(clients);
        return answered == kPeers;
    }, 10000);
    EXPECT_EQ(answered, kPeers);
    EXPECT_EQ(received.size(), static_cast<std::size_t>(kPeers));
    // With 64 connections at most, no fewer than 136 of the 200 peers are waiting or finished at a
    // time.
    EXPECT_LE(peak, 64u);
}

TEST_F(HostSocketTest, ReplacesAStaleSocketButNothingElse) {
    {
        // What an instance killed with SIGKILL leaves behind: a socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        // Bound but never listened on. Closing the descriptor doesn't remove the file, so a later
        // connection finds the name with nobody behind it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        HostSocketClient probe;
        EXPECT_EQ(probe.Connect(path, 100, nullptr), HostSocketClient::Result::NoInstance);
    }
    Start();
    auto client = Connect();
    EXPECT_TRUE(Call(*client, 0, 0, "fresh"));
    server->Close(true);
    struct stat st {};
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "Close(true) removes the socket file";

    const std::string file = dir.File("not-a-socket");
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    std::string error;
    EXPECT_FALSE(server->Listen(file, &error));
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << "a file that is not a socket is left alone";
    // A Unix socket address holds 108 bytes of path on Linux, so a name of 120 characters can't
    // fit whatever the folder.
    EXPECT_FALSE(server->Listen(dir.File(std::string(120, 'p')), &error));
    EXPECT_NE(error.find("too long"), std::string::npos);
}

TEST_F(HostSocketTest, DeferredAnswersGoOutInMessageOrderAndStopListeningKeepsThePeers) {
    // Texts answer later (the window's outcome); a clear command ("c") answers at once.
    std::vector<HostSocketServer::ReplyTicket> owed;
    // A handler of this kind returns a value to answer at once, or nullopt to leave the reply owed
    // until Answer is called with the ticket.
    server = std::make_unique<HostSocketServer>(
        loop, HostSocketServer::DeferringHandler([&](std::uint32_t, std::uint32_t, const std::uint8_t* data,
                                                     std::size_t size, HostSocketServer::ReplyTicket t)
                                                     -> std::optional<std::uint32_t> {
            if (size == 1 && data[0] == 'c') return 7u;
            owed.push_back(t);
            return std::nullopt;
        }));
    std::string error;
    ASSERT_TRUE(server->Listen(path, &error)) << error;
    auto client = Connect();
    for (const char* m : {"a", "b", "c", "d"}) ASSERT_TRUE(client->Send(0, 0, m, 1, nullptr));
    // The tickets are those of a, b and d, in that order. Since d came after c, c has been handled
    // by then as well.
    RunFor(loop, [&] { return owed.size() == 3; }, 3000);
    ASSERT_EQ(owed.size(), 3u);

    // Nothing goes out while the first is owed, even though "c" was answered at once.
    pollfd pfd{client->Fd(), POLLIN, 0};
    // The condition is never true, so the loop runs for the full time and a reply sent too early
    // would have arrived.
    RunFor(loop, [] { return false; }, 100);
    EXPECT_EQ(::poll(&pfd, 1, 0), 0);
    // The socket file goes; the connected peer is still answered.
    server->StopListening(true);
    struct stat st {};
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
    // Answered out of order on purpose: d first, then a, then b. The 4 has to wait until a and b
    // have their answers and the 7 for c has gone out, so the client reads 1, 2, 7, 4. ReadReply
    // yields a bare number, so its place in the sequence is what ties it to a message.
    server->Answer(owed[2], 4);
    server->Answer(owed[0], 1);
    server->Answer(owed[1], 2);
    std::vector<std::uint32_t> answers;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t r = 99;
        RunFor(loop, [&] { return ::poll(&pfd, 1, 0) > 0; }, 3000);
        ASSERT_TRUE(client->ReadReply(0, &r, &error)) << error;
        answers.push_back(r);
    }
    EXPECT_EQ(answers, (std::vector<std::uint32_t>{1, 2, 7, 4}));
}
