// Whole-process tests: bin/giftfx on the headless backend, each with a private runtime folder
// and shared-block name, driven through giftfx-send, raw host sockets and signals.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_reply.h"
#include "platform/host_status.h"
#include "platform/posix/host_protocol.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/posix/file_lock.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/host_socket_server.h"
#include "platform/posix/runtime_dir.h"
#include "tests/hostlink/test_util.h"
#include "tests/support/host_replies.h"

using namespace platform;
using hostlink_test::Child;
using hostlink_test::Le32;
using hostlink_test::ShmRead;
using hostlink_test::TempDir;
using hostlink_test::UniqueBlockName;
using hostlink_test::WaitFor;

namespace {

// GIFTFX_BINARY_DIR has to be a string literal defined by the build. The tests run the two built
// programs from there, so both must be built before this suite runs.
const std::string kGiftfx = std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx";
const std::string kSend = std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx-send";
// A balloon: plays for a few seconds.
const char kBalloon[] = "1000020;Viewer01;sent a balloon;avatar.png;;1;42;7;1001";

/// A text of a kind that plays nothing: accepted, and the process stays until told otherwise.
std::string QuietText(int key) { return "7;a;b;c;;1;1;1;" + std::to_string(key); }

// Gtest builds a new fixture for each test, so each gets its own runtime folder and block name.
// Env() passes both to every program spawned, and that is how an instance and its senders find
// each other. Start() adds processes to children, the log and signal helpers address them by
// index, and TearDown() ends whatever is left.
class ProcessTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, when instances may still be up. SIGKILL cannot be caught or
    // ignored, and waiting afterwards makes sure the process is gone before dir and name are
    // destroyed.
    void TearDown() override {
        for (Child& c : children) {
            if (!c.Exited()) {
                ::kill(c.pid, SIGKILL);
                hostlink_test::WaitExit(c, 5000);
            }
        }
    }

    // The values are bare pointers into strings held elsewhere, so those strings must stay alive
    // and unchanged until Spawn has used them.
    std::vector<std::pair<std::string, const char*>> Env() const {
        return {{"XDG_RUNTIME_DIR", dir.Path().c_str()},
                {"GIFTFX_SHM_NAME", name.Name().c_str()},
                {"GIFTFX_BACKEND", "headless"},
                {"GIFTFX_LOG", "1"}};
    }

    /// Starts giftfx with one text; the index into children.
    std::size_t Start(const std::string& text) {
        // An index is returned rather than a reference because a later push_back may move the
        // vector's elements. For the same reason, a reference to children[i].output must not be
        // kept across another Start().
        children.push_back(hostlink_test::Spawn(kGiftfx, {text}, Env()));
        return children.size() - 1;
    }

    /// Waits until the child's log holds what (counting from the start of its output).
    bool WaitLog(std::size_t i, const std::string& what, int timeoutMs = 10000) {
        Child& c = children[i];
        // The wait also ends early once the child has exited and its output is closed, as nothing
        // more can arrive then. That is why the text is searched for again afterwards: only a real
        // match returns true. It is a plain substring search over the whole output, so an old line
        // satisfies it at once, and "key=1,1,2" would also match key=1,1,20.
        return WaitFor([&] {
            hostlink_test::Poll(c);
            return c.output.find(what) != std::string::npos || (c.Exited() && c.outFd < 0);
        }, timeoutMs) && c.output.find(what) != std::string::npos;
    }

    bool WaitListening(std::size_t i) { return WaitLog(i, "listening path="); }

    // Runs giftfx-send to its end, so consecutive calls reach the instance one after another. The
    // tests below rely on its exit codes: 0 for taken, 3 when no instance is running, 4 when the
    // text was rejected. A given output string is replaced, not appended to.
    int Send(const std::vector<std::string>& args, std::string* output = nullptr) {
        Child c = hostlink_test::Spawn(kSend, args, Env());
        hostlink_test::WaitExit(c, 15000);
        if (output) *output = c.output;
        return c.ExitCode();
    }

    // Returns only after waiting for the exit, so callers can check what the process left behind.
    // An orderly shutdown gives 0, while death by a signal gives the negative signal number, as
    // with -SIGKILL in the kill test.
    int Signal(std::size_t i, int sig) {
        ::kill(children[i].pid, sig);
        hostlink_test::WaitExit(children[i], 10000);
        return children[i].ExitCode();
    }

    // Built from the same folder and name that Env() hands to the children, so both sides arrive
    // at the same path.
    std::string SocketPath() const { return HostSocketPath(dir.Path(), name.Name()); }

    /// The process listening on the instance's socket (its peer credentials), or -1.
    pid_t ListeningPid() const {
        // Needed for an instance that a sender started: it has no entry in children, so its pid is
        // not known here. On a connected Unix socket the kernel reports the credentials of the
        // process that set up the listening side.
        HostSocketClient c;
        if (c.Connect(SocketPath(), 1000, nullptr) != HostSocketClient::Result::Ok) return -1;
        ucred cred{};
        socklen_t size = sizeof cred;
        if (::getsockopt(c.Fd(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return -1;
        return cred.pid;
    }

    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    TempDir dir;
    UniqueBlockName name;
    std::vector<Child> children;
};

}  // namespace

TEST_F(ProcessTest, ASecondInstanceHandsItsTextOnAndExitsWithoutShowingOrPublishing) {
    // Waiting until the first instance listens settles which one is running. Without it the two
    // processes could race for that role and the roles below might be swapped.
    const std::size_t first = Start(QuietText(1));
    ASSERT_TRUE(WaitListening(first)) << children[first].output;
    // Mark the block: a second instance that published anything would overwrite the mark.
    {
        auto block = ShmRead(name.Name());
        // The test has created no block at this point, so these 128 bytes come from the first
        // instance. The host's own block in a later test is larger and keeps its size.
        ASSERT_EQ(block.size(), 128u);
        hostlink_test::ShmCreate(name.Name(), std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0xEE});
    }
    const std::size_t second = Start(QuietText(2));
    ASSERT_TRUE(hostlink_test::WaitExit(children[second], 10000)) << "the second instance lingers";
    EXPECT_EQ(children[second].ExitCode(), 0) << children[second].output;
    EXPECT_NE(children[second].output.find("text handed on, answered 0"), std::string::npos)
        << children[second].output;
    EXPECT_EQ(children[second].output.find("window shown"), std::string::npos) << "nothing is shown";
    EXPECT_EQ(children[second].output.find("listening"), std::string::npos);
    // All four marker bytes are equal, so the expected word is the same in any byte order.
    EXPECT_EQ(Le32(ShmRead(name.Name())), 0xEEEEEEEEu) << "the second instance published something";
    // QuietText(2) is logged as kind=7 key=1,1,2. The trailing space keeps longer keys such as
    // 1,1,20 from matching.
    EXPECT_TRUE(WaitLog(first, "accepted kind=7 key=1,1,2 ")) << "the running instance plays the second's text";

    // A text the running instance rejects is not played twice: the second says why and exits.
    const std::size_t third = Start(QuietText(2));
    ASSERT_TRUE(hostlink_test::WaitExit(children[third], 10000));
    EXPECT_EQ(children[third].ExitCode(), 0);
    EXPECT_NE(children[third].output.find("giftfx: the running instance answered: rejected: duplicate key"),
              std::string::npos) << children[third].output;

    EXPECT_EQ(Send({QuietText(3)}), 0);
    EXPECT_TRUE(WaitLog(first, "key=1,1,3"));
    EXPECT_EQ(Signal(first, SIGTERM), 0);
}

TEST_F(ProcessTest, ASecondInstanceFindingTheRunningOneClosingWaitsForTheLockAndPlaysItsText) {
    // Stands for an instance going away: it holds the lock and answers every text closing.
    std::string error;
    Handle lock = kNoHandle;
    // The test process holds the instance lock itself, so the child finds it taken just as if
    // another giftfx were running.
    ASSERT_EQ(TryLockFile(InstanceLockPath(dir.Path()), &lock, &error), LockResult::Locked) << error;
    RealClock clock;
    EventLoop loop(clock);
    int closingAnswers = 0;
    // The handler returns a value each time, so every text is answered Closing. The server is
    // served only while the loop runs, that is inside RunFor below.
    auto closing = std::make_unique<HostSocketServer>(
        loop, HostSocketServer::DeferringHandler([&](std::uint32_t, std::uint32_t, const std::uint8_t*, std::size_t,
                                                     HostSocketServer::ReplyTicket) -> std::optional<std::uint32_t> {
            ++closingAnswers;
            return static_cast<std::uint32_t>(HostReply::Closing);
        }));
    ASSERT_TRUE(closing->Listen(SocketPath(), &error)) << error;

    const std::size_t second = Start(QuietText(5));
    // One answer would only show that the child asked. Three show that it comes back after being
    // told Closing.
    hostlink_test::RunFor(loop, [&] { return closingAnswers >= 3; }, 10000);
    EXPECT_GE(closingAnswers, 3) << "it keeps asking while the lock is held";
    hostlink_test::Poll(children[second]);
    EXPECT_FALSE(children[second].Exited()) << children[second].output;
    // The old instance is gone: the second takes the lock and the socket and plays its own text.
    closing->Close(true);
    CloseHandle(lock);
    ASSERT_TRUE(WaitLog(second, "took over from an instance that was going away")) << children[second].output;
    EXPECT_TRUE(WaitLog(second, "accepted kind=7 key=1,1,5 "));
    EXPECT_TRUE(WaitListening(second));
    EXPECT_EQ(Send({QuietText(6)}), 0);
    EXPECT_EQ(Signal(second, SIGTERM), 0);
}

TEST_F(ProcessTest, PublishesIntoTheHostsLargerBlockAndWithdrawsTheHandleWhenItGoes) {
    std::vector<std::uint8_t> host(4096);
    // Neighbouring bytes differ, which makes stray writes visible: the pattern starts 1, 14, 27,
    // 40. The first word is therefore not zero, so the zero found after the exit must have been
    // written by the instance.
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = static_cast<std::uint8_t>(i * 13 + 1);
    // The block must exist before the instance starts, so that it meets a host's block instead of
    // making its own.
    hostlink_test::ShmCreate(name.Name(), host);

    const std::size_t a = Start(QuietText(1));
    ASSERT_TRUE(WaitListening(a)) << children[a].output;
    const std::string& log = children[a].output;
    const std::size_t at = log.find("registered handle=");
    ASSERT_NE(at, std::string::npos) << log;
    // 18 is the length of "registered handle=", so the substring starts at the number. stoul stops
    // at the first character that is not a digit.
    const auto handle = static_cast<std::uint32_t>(std::stoul(log.substr(at + 18)));
    EXPECT_NE(handle, 0u);

    auto block = ShmRead(name.Name());
    ASSERT_EQ(block.size(), 4096u);
    EXPECT_EQ(Le32(block), handle);
    EXPECT_TRUE(std::equal(block.begin() + 4, block.end(), host.begin() + 4)) << "only 4 bytes are written";

    std::string status;
    EXPECT_EQ(Send({"--status"}, &status), 0);
    EXPECT_NE(status.find("running: yes"), std::string::npos) << status;
    // The space after the number rejects a longer handle with the same beginning, such as 123 when
    // 12 is expected.
    EXPECT_NE(status.find("handle: " + std::to_string(handle) + " "), std::string::npos) << status;

    EXPECT_EQ(Signal(a, SIGTERM), 0);
    block = ShmRead(name.Name());
    ASSERT_EQ(block.size(), 4096u) << "the block is never unlinked";
    EXPECT_EQ(Le32(block), 0u) << "an instance going away withdraws its handle";
    EXPECT_TRUE(std::equal(block.begin() + 4, block.end(), host.begin() + 4)) << "and writes nothing else";
    struct stat st {};
    EXPECT_NE(::lstat(SocketPath().c_str(), &st), 0) << "the socket is removed at orderly exit";
    // With no instance running, --status exits with 3 and leaves out the handle line, although the
    // block itself still exists.
    EXPECT_EQ(Send({"--status"}, &status), 3) << status;
    EXPECT_NE(status.find("running: no"), std::string::npos) << status;
    EXPECT_EQ(status.find("handle"), std::string::npos) << "the block's last handle is no instance's: " << status;
}

TEST_F(ProcessTest, TheStatusRequestTellsWhatPlaysWhatWaitsAndThePlayTimeAhead) {
    const std::size_t a = Start(kBalloon);
    // The status checks need the balloon on screen. They all have to finish while it still plays,
    // since the last one still expects kind 1000020.
    ASSERT_TRUE(WaitLog(a, "effect started kind=1000020")) << children[a].output;
    HostSocketClient client;
    ASSERT_EQ(client.Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok);
    // Sends the status pair, optionally with data attached, and reads one record: a result word,
    // then one 4-byte little-endian value per status field, in the order of HostStatusField.
    const auto status = [&](const void* data = nullptr, std::size_t size = 0) {
        std::uint8_t record[kHostReplySize + kHostStatusFields * 4] = {};
        std::string error;
        EXPECT_TRUE(client.Send(kHostStatusWParam, kHostStatusDwData, data, size, &error) &&
                    client.ReadRecord(5000, record, sizeof record, &error))
            << error;
        EXPECT_EQ(GetLe32(record), 0u);
        HostStatus s;
        for (std::uint32_t i = 0; i < kHostStatusFields; ++i)
            SetHostStatusValue(s, static_cast<HostStatusField>(i), GetLe32(record + kHostReplySize + i * 4));
        return s;
    };
    const auto text = [&](std::uint32_t wParam, std::uint32_t dwData, const std::string& t) {
        // Starts at 99 so that a failed call cannot pass for the answer 0.
        std::uint32_t result = 99;
        EXPECT_TRUE(client.Call(wParam, dwData, t.c_str(), t.size() + 1, 10000, &result, nullptr));
        return result;
    };
    HostStatus s = status();
    EXPECT_EQ(s.nPlayingKind, 1000020);
    EXPECT_EQ(s.nWaitingGifts, 0u);
    EXPECT_EQ(s.nWaitingTexts, 0u);
    EXPECT_GT(s.nBacklogMs, 0u);
    // The backlog counts down while the effect plays, so only a range can be checked: above zero
    // while it runs and at most 2680 ms.
    EXPECT_LE(s.nBacklogMs, 2680u);
    EXPECT_EQ(s.nBudgetMs, 120000u);

    EXPECT_EQ(text(0, 0, "1000018;a;b;c;;1;1;1;2"), 0u);
    EXPECT_EQ(text(0, 0, "1000018;a;b;c;;1;1;1;3"), 0u);  // joins 2
    // A text with wParam 2 is a text as before; only the pair with "stat" asks for the status.
    EXPECT_EQ(text(2, 0, "1000016;x;b;c;;1;1;1;4"), 0u);
    // A well-formed text travels as the data of a status request. It must be ignored, so key 5 may
    // not show up among the waiting texts.
    const std::string asText = "1000016;y;b;c;;1;1;1;5";
    s = status(asText.c_str(), asText.size() + 1);
    EXPECT_EQ(s.nPlayingKind, 1000020);
    // Keys 2, 3 and 4 wait as three texts, but key 3 joined the gift of key 2, which leaves two
    // gifts.
    EXPECT_EQ(s.nWaitingGifts, 2u);
    EXPECT_EQ(s.nWaitingTexts, 3u);
    // The waiting gifts add a fixed 1920 + 2880 = 4800 ms. What is left of the balloon adds more
    // than 0 and at most 2680 ms, so the sum lies above 4800 and no higher than 7480.
    EXPECT_GT(s.nBacklogMs, 1920u + 2880u);
    EXPECT_LE(s.nBacklogMs, 2680u + 1920u + 2880u);
    EXPECT_EQ(Count(children[a].output, "key=1,1,5"), 0u) << "the status request queues nothing";

    std::string out;
    EXPECT_EQ(Send({"--status"}, &out), 0) << out;
    for (const char* line : {"playing: kind 1000020\n", "waiting: 2 gifts for 3 texts\n", " of 120 s\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
}

TEST_F(ProcessTest, TextsArriveInOrderAndTheClearCommandWorks) {
    const std::size_t a = Start(kBalloon);
    ASSERT_TRUE(WaitListening(a)) << children[a].output;
    // Each Send() waits for its sender to exit before the next one starts, and this fixes the
    // order checked in the log below.
    for (int key = 11; key <= 14; ++key) EXPECT_EQ(Send({QuietText(key)}), 0);
    EXPECT_EQ(Send({"--clear"}), 0);
    // Each answer tells what became of the text, once the window has processed it.
    std::string said;
    EXPECT_EQ(Send({"too;few;fields"}, &said), 4);
    EXPECT_EQ(said, "rejected: too few fields\n");
    // Key 12 was sent before the clear command, so clearing does not make the instance forget the
    // keys it has seen.
    EXPECT_EQ(Send({QuietText(12)}, &said), 4);
    EXPECT_EQ(said, "rejected: duplicate key\n");
    EXPECT_EQ(Send({QuietText(15)}, &said), 0);
    EXPECT_EQ(said, "accepted\n");
    ASSERT_TRUE(WaitLog(a, "rejected reason=too-few-fields")) << children[a].output;
    const std::string& log = children[a].output;
    std::size_t last = 0;
    for (const char* line : {"key=1,1,11", "key=1,1,12", "key=1,1,13", "key=1,1,14", "received clear",
                             "rejected reason=too-few-fields"}) {
        const std::size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        // Compares the first position of each line with that of the line before, so the log has to
        // show them in exactly this sequence.
        EXPECT_GT(at, last) << line << " out of order\n" << log;
        last = at;
    }
    // Eight are four quiet texts, the clear command, the text with too few fields, the duplicate
    // and key 15. The balloon came on the command line and is not counted.
    EXPECT_EQ(Count(log, "received source=socket"), 8u) << log;
    EXPECT_EQ(Signal(a, SIGTERM), 0);
}

TEST_F(ProcessTest, MisbehavingPeersLeaveTheProcessPlayingAndAnswering) {
    const std::size_t a = Start(kBalloon);
    ASSERT_TRUE(WaitLog(a, "effect started")) << children[a].output;
    ASSERT_TRUE(WaitListening(a));

    // Half a header, and a message over the limit: each closed unanswered.
    for (std::size_t size : {std::size_t{4}, kHostHeaderSize + kHostMaxData + 1}) {
        HostSocketClient c;
        ASSERT_EQ(c.Connect(SocketPath(), 1000, nullptr), HostSocketClient::Result::Ok);
        const std::vector<std::uint8_t> record(size, 0);
        // Raw send() is used to put out records of an arbitrary size. MSG_NOSIGNAL turns a
        // connection closed by the peer into an error instead of a SIGPIPE that would end the test
        // program.
        ASSERT_EQ(::send(c.Fd(), record.data(), record.size(), MSG_NOSIGNAL), static_cast<ssize_t>(size));
        std::uint32_t result = 0;
        std::string error;
        EXPECT_FALSE(c.ReadReply(5000, &result, &error)) << size;
        // The error must speak of a closed connection, since ReadReply could also fail by running
        // into its timeout.
        EXPECT_NE(error.find("closed"), std::string::npos) << size << ": " << error;
    }

    // A peer that connects and then says nothing at all, held open throughout.
    HostSocketClient silent;
    ASSERT_EQ(silent.Connect(SocketPath(), 1000, nullptr), HostSocketClient::Result::Ok);

    // 200 peers at once, each with one text; all are answered through the connection limit.
    constexpr int kPeers = 200;
    std::vector<std::unique_ptr<HostSocketClient>> peers;
    // Every peer stays connected with its text sent before the first reply is read, so the
    // instance faces all 200 together.
    for (int i = 0; i < kPeers; ++i) {
        auto c = std::make_unique<HostSocketClient>();
        ASSERT_EQ(c->Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok) << i;
        const std::string text = QuietText(1000 + i);
        ASSERT_TRUE(c->Send(0, 0, text.c_str(), text.size() + 1, nullptr)) << i;
        peers.push_back(std::move(c));
    }
    int answered = 0;
    WaitFor([&] {
        // The total grows over repeated polls, so each call must report only replies not counted
        // before.
        answered += testing_support::ReadArrivedReplies(peers);
        return answered == kPeers;
    }, 20000);
    EXPECT_EQ(answered, kPeers);

    // Still answering, still accepting, and the balloon plays on to its end.
    EXPECT_EQ(Send({QuietText(5)}), 0);
    ASSERT_TRUE(WaitLog(a, "key=1,1,5")) << children[a].output;
    // 200 peers plus the text with key 5 make 201. The balloon is of another kind and does not
    // match.
    EXPECT_EQ(Count(children[a].output, "accepted kind=7 "), static_cast<std::size_t>(kPeers) + 1);
    EXPECT_EQ(Count(children[a].output, "refused source=socket reason=short"), 1u);
    EXPECT_EQ(Count(children[a].output, "refused source=socket reason=oversized"), 1u);
    EXPECT_TRUE(WaitLog(a, "effect finished", 30000)) << children[a].output;
    EXPECT_FALSE(children[a].Exited());
    EXPECT_EQ(Signal(a, SIGTERM), 0);
}

TEST_F(ProcessTest, RefusesAPeerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    const std::size_t a = Start(QuietText(1));
    ASSERT_TRUE(WaitListening(a)) << children[a].output;
    // Open the way for the other user, so that only the peer check stands in it.
    ::chmod(dir.Path().c_str(), 0711);
    ::chmod(SocketPath().c_str(), 0666);
    const std::string path = SocketPath();
    const pid_t pid = ::fork();
    // The forked child leaves only through _exit, so it never runs the fixture's cleanup or the
    // exit handlers it shares with the parent. Its exit code is the sole result it passes back.
    if (pid == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        HostSocketClient client;
        if (client.Connect(path, 2000, nullptr) != HostSocketClient::Result::Ok) ::_exit(11);
        const std::string text = QuietText(99);
        // A failed send counts as success: the instance may have dropped the connection before the
        // text went out. Only a reply that arrives, code 12, means the peer was served.
        if (!client.Send(0, 0, text.c_str(), text.size() + 1, nullptr)) ::_exit(0);
        std::uint32_t result = 0;
        ::_exit(client.ReadReply(5000, &result, nullptr) ? 12 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: setup failed, 12: the peer got an answer";
    ASSERT_TRUE(WaitLog(a, "refused source=socket reason=peer-uid uid=65534")) << children[a].output;
    ::chmod(dir.Path().c_str(), 0700);
    // Refusing the other user must not affect the owner, whose text is accepted afterwards.
    EXPECT_EQ(Send({QuietText(2)}), 0);
    ASSERT_TRUE(WaitLog(a, "key=1,1,2"));
    EXPECT_EQ(children[a].output.find("key=1,1,99"), std::string::npos);
    EXPECT_EQ(Signal(a, SIGTERM), 0);
}

TEST_F(ProcessTest, AfterKill9ANewInstanceTakesTheLockAndTheSocketAtOnce) {
    const std::size_t a = Start(QuietText(1));
    ASSERT_TRUE(WaitListening(a)) << children[a].output;
    EXPECT_EQ(Signal(a, SIGKILL), -SIGKILL);
    struct stat st {};
    ASSERT_EQ(::lstat(SocketPath().c_str(), &st), 0) << "a killed instance leaves its socket file";
    EXPECT_EQ(Send({QuietText(2)}), 3) << "nobody listens on it";

    const std::size_t b = Start(QuietText(3));
    // Binding to an existing Unix socket path fails, so reaching the listening state means the new
    // instance has dealt with the leftover file.
    ASSERT_TRUE(WaitListening(b)) << children[b].output;
    // The kernel releases a dead process's file locks, so the new instance finds the lock free and
    // has nobody to hand its text to.
    EXPECT_EQ(children[b].output.find("another instance"), std::string::npos);
    EXPECT_EQ(Send({QuietText(4)}), 0);
    EXPECT_TRUE(WaitLog(b, "key=1,1,4"));
    EXPECT_EQ(Signal(b, SIGTERM), 0);
}

TEST_F(ProcessTest, TerminationSignalsDuringAnEffectEndTheProcessInOrder) {
    // The three rounds share one runtime folder, so each new instance also depends on the previous
    // one having left cleanly.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::size_t a = Start(kBalloon);
        ASSERT_TRUE(WaitLog(a, "effect started")) << children[a].output;
        EXPECT_EQ(Signal(a, sig), 0) << "signal " << sig << "\n" << children[a].output;
        EXPECT_NE(children[a].output.find("exit code=0"), std::string::npos) << children[a].output;
        struct stat st {};
        EXPECT_NE(::lstat(SocketPath().c_str(), &st), 0) << "signal " << sig;
    }
    // SIGPIPE is ignored: a peer that hangs up before its reply does not end the process.
    const std::size_t a = Start(QuietText(1));
    ASSERT_TRUE(WaitListening(a));
    for (int i = 0; i < 20; ++i) {
        HostSocketClient c;
        ASSERT_EQ(c.Connect(SocketPath(), 1000, nullptr), HostSocketClient::Result::Ok);
        const std::string text = QuietText(100 + i);
        // The result is ignored on purpose, as only the hang-up matters. The client goes out of
        // scope at the end of each round without reading its reply.
        c.Send(0, 0, text.c_str(), text.size() + 1, nullptr);
    }
    EXPECT_EQ(Send({QuietText(2)}), 0);
    // The keys of the hung-up peers, 100 to 119, all begin with 1, so this match can only come
    // from key 2.
    EXPECT_TRUE(WaitLog(a, "key=1,1,2"));
    EXPECT_EQ(Signal(a, SIGTERM), 0);
}

TEST_F(ProcessTest, TextsSentWithStartAcrossTheClosingMomentAllPlayInThisInstanceOrTheNext) {
    const std::size_t a = Start(QuietText(1));
    ASSERT_TRUE(WaitListening(a)) << children[a].output;
    EXPECT_EQ(Send({"--clear"}), 0);  // the idle countdown: eleven ticks, then the close
    ASSERT_TRUE(WaitLog(a, "idle closing", 20000)) << children[a].output;

    // From the closing moment on: a text every 25 ms for 1.5 s, each with a key of its own.
    constexpr int kTexts = 60;
    std::vector<Child> senders;
    for (int i = 0; i < kTexts; ++i) {
        senders.push_back(hostlink_test::Spawn(kSend, {"--start", QuietText(2000 + i)}, Env()));
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Reads the output of all senders so far, so that none is held up writing to a pipe nobody
        // empties.
        for (Child& c : senders) hostlink_test::Poll(c);
    }
    // The close goes through even though texts keep arriving during it.
    ASSERT_TRUE(hostlink_test::WaitExit(children[a], 10000)) << "the first instance ends";
    EXPECT_EQ(children[a].ExitCode(), 0);

    int started = 0, accepted = 0;
    for (Child& c : senders) {
        ASSERT_TRUE(hostlink_test::WaitExit(c, 15000)) << c.output;
        EXPECT_EQ(c.ExitCode(), 0) << c.output;
        if (c.output.find("started: ") != std::string::npos) ++started;
        // rfind with position 0 matches only at the very start of the output. Both counters serve
        // the printed summary and are not asserted.
        if (c.output.rfind("accepted\n", 0) == 0) ++accepted;
    }
    // Every text is taken, by the first instance or the one started for them (which logs to the
    // output of the sender that started it). That one is then ended by a signal, not left to run
    // its idle countdown.
    std::string all;
    const auto gather = [&] {
        // Built anew on each call, because appending to the previous text would count the same log
        // lines twice.
        all = children[a].output;
        for (Child& c : senders) {
            hostlink_test::Poll(c);
            all += c.output;
        }
    };
    WaitFor([&] {
        gather();
        for (int i = 0; i < kTexts; ++i)
            if (Count(all, "accepted kind=7 key=1,1," + std::to_string(2000 + i) + " ") == 0) return false;
        return true;
    }, 30000);
    const pid_t next = ListeningPid();
    // Also guards the kill below: ListeningPid() returns -1 on failure, and kill(-1) signals every
    // process the user may signal.
    ASSERT_GT(next, 0) << "no instance listens";
    ::kill(next, SIGTERM);
    // A sender's output stays open as long as the instance it started still writes to it. Waiting
    // for the end of every output therefore also waits for that instance and gets its last lines.
    for (Child& c : senders) WaitFor([&] { hostlink_test::Poll(c); return c.outFd < 0; }, 15000);
    gather();
    for (int i = 0; i < kTexts; ++i) {
        // Exactly one: zero would be a text lost between the two instances, two a text played by
        // both.
        EXPECT_EQ(Count(all, "accepted kind=7 key=1,1," + std::to_string(2000 + i) + " "), 1u) << 2000 + i;
    }
    // The keys run from 2000 to 2059, so the prefix "key=1,1,2" covers them all and leaves out the
    // first instance's own key 1.
    std::printf("closing boundary: %d texts sent with --start, %d answered accepted by a running instance, %d "
                "started one; %zu accepted in all\n",
                kTexts, accepted, started, Count(all, "accepted kind=7 key=1,1,2"));
}
