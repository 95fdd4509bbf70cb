// giftfx-send against a host socket served by this test.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/host_status.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_server.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"
#include "tests/hostlink/test_util.h"

using namespace platform;
using hostlink_test::Child;
using hostlink_test::TempDir;
using hostlink_test::UniqueBlockName;

namespace {

// The real program is run from the build tree, so it has to be built before these tests start.
const std::string kTool = std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx-send";

// One message as the server received it. The data is kept with its exact size, so a terminating
// NUL is part of it and can be checked.
struct Message {
    std::uint32_t wParam;
    std::string data;
};

// The server runs on the test's own thread while giftfx-send is a child process, so the loop must
// be run whenever the child waits for a reply. The server is declared after the loop and is
// therefore destroyed before it.
class SendToolTest : public ::testing::Test {
protected:
    // Serves with a handler that returns nothing; the server then answers each message with a
    // plain 0, which the tool prints as accepted. Tests that need another answer build their own
    // server.
    void Serve() {
        server = std::make_unique<HostSocketServer>(
            loop, [this](std::uint32_t w, std::uint32_t, const std::uint8_t* data, std::size_t size) {
                received.push_back(Message{w, std::string(reinterpret_cast<const char*>(data), size)});
            });
        std::string error;
        ASSERT_TRUE(server->Listen(HostSocketPath(dir.Path(), name.Name()), &error)) << error;
    }

    /// Runs giftfx-send to its end while the loop serves it.
    Child Run(const std::vector<std::string>& args) {
        // The folder and block name are set for the child only; this process's own environment
        // stays as it is.
        Child child = hostlink_test::Spawn(
            kTool, args, {{"XDG_RUNTIME_DIR", dir.Path().c_str()}, {"GIFTFX_SHM_NAME", name.Name().c_str()}});
        hostlink_test::RunFor(loop, [&] { return hostlink_test::Poll(child); }, 10000);
        // Collects output still in the pipe after the exit, or kills a child that outlasted the
        // loop's ten seconds.
        hostlink_test::WaitExit(child, 1000);
        return child;
    }

    TempDir dir;
    UniqueBlockName name;
    RealClock clock;
    EventLoop loop{clock};
    std::unique_ptr<HostSocketServer> server;
    // Read by the status handler at the time of each request, so a test can change it between two
    // runs.
    std::uint32_t budgetMs = 0;
    std::vector<Message> received;
};

}  // namespace

TEST_F(SendToolTest, SendsTextsJoinedWithSpacesAndTheClearCommand) {
    Serve();
    struct Case {
        std::vector<std::string> args;
        std::uint32_t wParam;
        std::string data;
    };
    // The lengths count the one NUL sent after a text: the first is 23 characters and the NUL, 24
    // bytes. Several arguments are joined by a space, "--" ends the options, and a byte that is
    // not valid UTF-8 passes unchanged. An empty text is still one byte, while the clear command
    // carries no data at all.
    const Case cases[] = {
        {{"1000020;a;b;c;d;1;2;3;4"}, 0, std::string("1000020;a;b;c;d;1;2;3;4\0", 24)},
        {{"1000019;two", "words;x"}, 0, std::string("1000019;two words;x\0", 20)},
        {{"--", "--looks-like-an-option"}, 0, std::string("--looks-like-an-option\0", 23)},
        {{"\xe7\xa4\xbc\xe7\x89\xa9;\xff"}, 0, std::string("\xe7\xa4\xbc\xe7\x89\xa9;\xff\0", 9)},
        {{""}, 0, std::string("\0", 1)},
        {{"--clear"}, 1, ""},
    };
    for (const Case& c : cases) {
        received.clear();
        Child child = Run(c.args);
        EXPECT_EQ(child.ExitCode(), 0) << c.args[0] << ": " << child.output;
        // Standard error goes into the same output, so an exact match also shows that nothing was
        // printed there.
        EXPECT_EQ(child.output, "accepted\n") << c.args[0];
        ASSERT_EQ(received.size(), 1u) << c.args[0];
        EXPECT_EQ(received[0].wParam, c.wParam) << c.args[0];
        EXPECT_EQ(received[0].data, c.data) << c.args[0];
    }
}

TEST_F(SendToolTest, PrintsTheOutcomeTheInstanceAnswersOnceItIsKnownAndExitsByIt) {
    // The text names the answer; it is given a moment after the message was read.
    std::vector<std::pair<HostSocketServer::ReplyTicket, std::uint32_t>> owed;
    server = std::make_unique<HostSocketServer>(
        loop, HostSocketServer::DeferringHandler(
                  [&](std::uint32_t, std::uint32_t, const std::uint8_t* data, std::size_t size,
                      HostSocketServer::ReplyTicket ticket) -> std::optional<std::uint32_t> {
                      // The data ends in a NUL, where stoul stops, so "77" and its NUL give 77.
                      // The ticket is stored with the number because the answer is sent after the
                      // handler has returned.
                      owed.emplace_back(ticket, std::stoul(std::string(reinterpret_cast<const char*>(data), size)));
                      return std::nullopt;
                  }));
    std::string error;
    ASSERT_TRUE(server->Listen(HostSocketPath(dir.Path(), name.Name()), &error)) << error;
    struct Case {
        const char* answer;
        int code;
        const char* says;
    };
    // The three rejections share exit code 4 and differ only in the text; closing has its own code
    // 5, so a script can tell when to start a new instance. An answer the tool does not know is a
    // failure, 1.
    const Case cases[] = {
        {"0", 0, "accepted\n"},
        {"1", 4, "rejected: too few fields\n"},
        {"2", 4, "rejected: duplicate key\n"},
        {"3", 4, "rejected: not ready\n"},
        {"4", 5, "closing: the instance is going away; start a new one\n"},
        {"77", 1, "giftfx-send: the instance answered 77\n"},
    };
    for (const Case& c : cases) {
        owed.clear();
        // Spawned directly because Run waits for the exit, and this child cannot exit before the
        // answer is given below.
        Child child = hostlink_test::Spawn(
            kTool, {c.answer}, {{"XDG_RUNTIME_DIR", dir.Path().c_str()}, {"GIFTFX_SHM_NAME", name.Name().c_str()}});
        hostlink_test::RunFor(loop, [&] { return !owed.empty(); }, 5000);
        // Serves for the full 100 ms unless the child exits early, which would mean that it did
        // not wait for its answer.
        hostlink_test::RunFor(loop, [&] { return hostlink_test::Poll(child); }, 100);
        EXPECT_FALSE(child.Exited()) << c.answer << ": it waits for the answer";
        ASSERT_EQ(owed.size(), 1u) << c.answer;
        server->Answer(owed[0].first, owed[0].second);
        hostlink_test::RunFor(loop, [&] { return hostlink_test::Poll(child); }, 10000);
        hostlink_test::WaitExit(child, 1000);
        EXPECT_EQ(child.ExitCode(), c.code) << c.answer << ": " << child.output;
        EXPECT_EQ(child.output, c.says) << c.answer;
    }
}

TEST_F(SendToolTest, ExitCodesForUsageAndForNoInstance) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // No server is started in this test, so code 2 must come from the arguments alone and code 3
    // from the failed search for an instance. The long text is kHostMaxData bytes, and its NUL
    // would make it one more.
    const Case cases[] = {
        {{}, 2, "give one of"},
        {{"--clear", "text"}, 2, "give one of"},
        {{"--status", "--clear"}, 2, "give one of"},
        {{"--bogus"}, 2, "unknown option"},
        {{std::string(kHostMaxData, 'x')}, 2, "too long"},
        {{"--help"}, 0, "Exit status"},
        {{"text"}, 3, "no running instance"},
        {{"--clear"}, 3, "no running instance"},
        {{"--status"}, 3, "running: no"},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters so that a failure does not print the whole overlong text.
        const std::string what = c.args.empty() ? "(none)" : c.args[0].substr(0, 20);
        Child child = Run(c.args);
        EXPECT_EQ(child.ExitCode(), c.code) << what << ": " << child.output;
        EXPECT_NE(child.output.find(c.says), std::string::npos) << what << ": " << child.output;
    }

    // A socket left by a killed instance is no instance either.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = HostSocketPath(dir.Path(), name.Name());
    std::strcpy(addr.sun_path, path.c_str());
    // Binding creates the socket file and closing does not remove it. Nothing listens on it, so a
    // connect is refused, and the tool must report that like a missing socket.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    Child child = Run({"text"});
    EXPECT_EQ(child.ExitCode(), 3) << child.output;
}

TEST_F(SendToolTest, AnInstanceThatClosesUnansweredIsAFailure) {
    // Accepts and closes at once, as the instance does with a peer it refuses.
    const std::string path = HostSocketPath(dir.Path(), name.Name());
    // Non-blocking, so an accept with no connection waiting returns an error instead of stopping
    // the loop.
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    loop.AddWatch(listener, POLLIN, [&](short) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) ::close(fd);
    });
    Child child = Run({"text"});
    // Code 1 and not 3: something did accept the connection, so this is not the case of no running
    // instance.
    EXPECT_EQ(child.ExitCode(), 1) << child.output;
    EXPECT_NE(child.output.find("giftfx-send: "), std::string::npos);
    ::close(listener);
}

TEST_F(SendToolTest, StatusReportsTheRunningInstanceThePublishedHandleAndWhatItHolds) {
    // Answers the status request as an instance does: its answer, then the numbers.
    server = std::make_unique<HostSocketServer>(
        loop, HostSocketServer::DeferringHandler([this](std::uint32_t w, std::uint32_t d, const std::uint8_t*,
                                                        std::size_t, HostSocketServer::ReplyTicket)
                                                     -> std::optional<HostSocketServer::Reply> {
            // Keeps the second number of the request as text in the data field, which the check at
            // the end compares with kHostStatusDwData.
            received.push_back(Message{w, std::to_string(d)});
            std::vector<std::uint8_t> numbers(kHostStatusFields * 4);
            // In the order sent: the kind playing, the gifts waiting, their texts, the backlog and
            // the budget, the last two in milliseconds. 41250 is printed as 41.2 s and 120000 as
            // 120 s.
            const std::uint32_t values[] = {1000019, 3, 7, 41250, budgetMs};
            for (std::uint32_t i = 0; i < kHostStatusFields; ++i) PutLe32(numbers.data() + i * 4, values[i]);
            return HostSocketServer::Reply(0, std::move(numbers));
        }));
    std::string listenError;
    ASSERT_TRUE(server->Listen(HostSocketPath(dir.Path(), name.Name()), &listenError)) << listenError;
    std::string error;
    // The handle is not among the numbers in the reply, so it is published in the shared block for
    // the tool to read there.
    Handle block = OpenSharedBlock(name.Name(), 128, &error);
    ASSERT_NE(block, kNoHandle) << error;
    std::size_t size = 0;
    void* view = MapSharedBlock(block, &size, &error);
    StoreHandle32(view, 0x2A00001u);
    UnmapSharedBlock(view, size);
    CloseHandle(block);

    // A budget of 0 means that there is none, and the tool must say so instead of printing "of 0
    // s".
    for (const std::uint32_t budget : {120000u, 0u}) {
        budgetMs = budget;
        Child child = Run({"--status"});
        EXPECT_EQ(child.ExitCode(), 0) << child.output;
        for (const char* line : {"running: yes", "handle: 44040193 (0x02a00001)", "playing: kind 1000019\n",
                                 "waiting: 3 gifts for 7 texts\n",
                                 budget ? "backlog: 41.2 s of 120 s\n" : "backlog: 41.2 s (no budget)\n"})
            EXPECT_NE(child.output.find(line), std::string::npos) << line << " in " << child.output;
    }
    // Only the status request was sent, never a text.
    ASSERT_EQ(received.size(), 2u);
    for (const Message& m : received) {
        EXPECT_EQ(m.wParam, kHostStatusWParam);
        EXPECT_EQ(m.data, std::to_string(kHostStatusDwData));
    }
}

TEST_F(SendToolTest, StatusFromAnInstanceThatDoesNotTellItIsAFailure) {
    Serve();  // answers every message with a plain 4-byte result
    Child child = Run({"--status"});
    // The reply's result is 0, which would mean accepted for a text; without the numbers after it
    // the status request still has to fail.
    EXPECT_EQ(child.ExitCode(), 1) << child.output;
    EXPECT_NE(child.output.find("did not tell its status"), std::string::npos) << child.output;
}
