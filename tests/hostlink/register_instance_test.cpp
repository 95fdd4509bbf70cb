// RegisterInstance and the host link inside one process: the instance lock, publishing the
// handle, and host messages arriving from the socket as HostMessages.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host_link.h"
#include "platform/shared_memory.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/messages.h"
#include "platform/posix/file_lock.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"
#include "platform/window_backend.h"
#include "tests/hostlink/test_util.h"

using namespace platform;
using hostlink_test::Le32;
using hostlink_test::ShmRead;
using hostlink_test::TempDir;
using hostlink_test::UniqueBlockName;

namespace {

// Every test gets its own runtime folder and block name, so its lock, block and socket are apart
// from those of a real instance or another test. RegisterInstance keeps its state in process-wide
// globals, which is why the fixture sets and resets them by hand.
class RegisterInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::setenv("GIFTFX_SHM_NAME", name.Name().c_str(), 1);
        // The global outlives each test while the name changes with every fixture, so it is set
        // again here. Widening byte by byte works because the generated names are plain ASCII.
        g_sharedMemory.m_sName = std::wstring(name.Name().begin(), name.Name().end());
    }
    void TearDown() override {
        // What process exit does, so that the next test starts unregistered.
        UnmapSharedBlock(g_sharedMemory.m_pView, g_sharedMemory.m_nViewSize);
        // Cleared so that the next test does not start with a pointer to a view that is gone.
        g_sharedMemory.m_pView = nullptr;
        // CloseHandle also sets the handle to kNoHandle, so the globals need no further reset.
        // Closing the instance mutex frees the instance lock.
        CloseHandle(g_sharedMemory.m_hMapping);
        CloseHandle(g_sharedMemory.m_hMutex);
        CloseHandle(g_hInstanceMutex);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("GIFTFX_SHM_NAME");
    }

    // Destroyed after TearDown has run, so the folder and the block name still exist while the
    // handles are closed.
    TempDir dir;
    UniqueBlockName name;
};

}  // namespace

TEST_F(RegisterInstanceTest, FirstInstancePublishesTheHandleAndASecondIsRefused) {
    ASSERT_TRUE(RegisterInstance(0xA1B2C3D4u));
    // Read through a fresh open of the block, as another process would see it, and not through the
    // view held in g_sharedMemory.
    const auto block = ShmRead(name.Name());
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(Le32(block), 0xA1B2C3D4u);
    // A new block is filled with zeros by the system, so the 124 bytes after the handle must still
    // be zero.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 4, block.end()), std::vector<std::uint8_t>(124, 0));

    // The "_mtx" lock was only held around the write.
    EXPECT_EQ(g_sharedMemory.m_hMutex, kNoHandle);
    Handle mtx = kNoHandle;
    EXPECT_EQ(TryLockFile(BlockMutexPath(dir.Path(), name.Name()), &mtx, nullptr), LockResult::Locked);
    CloseHandle(mtx);

    // Within this process, and from another open of the lock file.
    EXPECT_FALSE(RegisterInstance(7));
    Handle other = kNoHandle;
    EXPECT_EQ(TryLockFile(InstanceLockPath(dir.Path()), &other, nullptr), LockResult::Busy);
    // The refused call with 7 must not have overwritten the first handle.
    EXPECT_EQ(Le32(ShmRead(name.Name())), 0xA1B2C3D4u);
}

TEST_F(RegisterInstanceTest, RefusedWhileAnotherHoldsTheLockAndPublishesNothing) {
    Handle held = kNoHandle;
    // This handle plays the other instance: the lock conflicts between two opens even inside one
    // process.
    ASSERT_EQ(TryLockFile(InstanceLockPath(dir.Path()), &held, nullptr), LockResult::Locked);
    EXPECT_FALSE(RegisterInstance(42));
    EXPECT_EQ(g_hInstanceMutex, kNoHandle);
    // The block is not even created, so the lock has to be taken before shared memory is touched.
    EXPECT_FALSE(hostlink_test::ShmExists(name.Name()));
    RealClock clock;
    EventLoop loop(clock);
    auto backend = CreateBackend("headless");
    EXPECT_EQ(HostLink::Start(loop, *backend, 1, {}), nullptr) << "only the lock holder may bind the socket";
    CloseHandle(held);
    // The same process can register once the lock is free, so a refusal may leave no state behind
    // that blocks a later try.
    EXPECT_TRUE(RegisterInstance(42));
}

TEST_F(RegisterInstanceTest, WritesOnlyTheFirstFourBytesOfAHostsLargerBlock) {
    std::vector<std::uint8_t> host(4096);
    // A varied pattern makes a stray or shifted write show. It starts 5, 36, 67, 98, and these
    // four bytes become 2, 1, 0, 0 once 0x102 is stored.
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = static_cast<std::uint8_t>(i * 31 + 5);
    hostlink_test::ShmCreate(name.Name(), host);
    ASSERT_TRUE(RegisterInstance(0x00000102u));
    EXPECT_EQ(g_sharedMemory.m_nViewSize, 4096u);
    auto after = ShmRead(name.Name());
    ASSERT_EQ(after.size(), 4096u);
    EXPECT_EQ(Le32(after), 0x102u);
    EXPECT_TRUE(std::equal(after.begin() + 4, after.end(), host.begin() + 4));
}

TEST_F(RegisterInstanceTest, PublishesEvenWhileTheMtxLockIsHeldElsewhere) {
    Handle mtx = kNoHandle;
    ASSERT_EQ(TryLockFile(BlockMutexPath(dir.Path(), name.Name()), &mtx, nullptr), LockResult::Locked);
    EXPECT_FALSE(g_sharedMemory.CreateNamedMutex());
    EXPECT_EQ(g_sharedMemory.m_hMutex, kNoHandle);
    // The "_mtx" lock is not a condition for publishing: failing to get it must not stop the
    // registration.
    ASSERT_TRUE(RegisterInstance(99));
    EXPECT_EQ(Le32(ShmRead(name.Name())), 99u);
    CloseHandle(mtx);
}

// The socket's edge: each message becomes a HostMessage (the clear command, or the text up to its
// first NUL); a reply known at once goes back at once, a queued text's when it is given.
TEST_F(RegisterInstanceTest, HostLinkHandsEachMessageOnAndRepliesWhenTheOutcomeIsKnown) {
    RealClock clock;
    EventLoop loop(clock);
    auto backend = CreateBackend("headless");
    std::vector<HostMessage> got;
    std::vector<HostAnswer> owed;
    ASSERT_TRUE(RegisterInstance(3));
    std::unique_ptr<HostLink> link =
        HostLink::Start(loop, *backend, 3, [&](HostMessage m, HostAnswer answer) -> std::optional<HostReply> {
            got.push_back(m);
            if (m.bClear) return HostReply::Accepted;
            if (m.sBytes == "refused") return HostReply::RejectedDuplicateKey;
            // A kept answer has to stay usable after the handler returned. The indexes follow
            // arrival: 0 is "no terminator", 1 is "text", 2 is "late".
            owed.push_back(std::move(answer));
            return std::nullopt;
        });
    ASSERT_NE(link, nullptr);
    const std::string sock = HostSocketPath(dir.Path(), name.Name());
    struct stat st {};
    ASSERT_EQ(::stat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HostSocketClient client;
    ASSERT_EQ(client.Connect(sock, 1000, nullptr), HostSocketClient::Result::Ok);
    // Server and client share this thread, so the loop must run until the reply is there; a
    // blocking read would wait for a server that cannot run. The 99 keeps a failed read from
    // passing as Accepted, which is 0.
    const auto reply = [&] {
        pollfd pfd{client.Fd(), POLLIN, 0};
        hostlink_test::RunFor(loop, [&] { return ::poll(&pfd, 1, 0) > 0; }, 3000);
        std::uint32_t result = 99;
        EXPECT_TRUE(client.ReadReply(0, &result, nullptr));
        return result;
    };
    const auto send = [&](std::uint32_t w, const std::string& data) {
        EXPECT_TRUE(client.Send(w, 11, data.data(), data.size(), nullptr));
    };
    send(1, "");
    EXPECT_EQ(reply(), 0u);
    send(0, "refused");
    EXPECT_EQ(reply(), static_cast<std::uint32_t>(HostReply::RejectedDuplicateKey));
    send(0, "no terminator");
    // The explicit length of 10 keeps the NUL and the five bytes after it in the message; a plain
    // literal would end at "text".
    send(0, std::string("text\0after", 10));
    hostlink_test::RunFor(loop, [&] { return owed.size() == 2; }, 3000);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[0].bClear);
    EXPECT_EQ(got[2].sBytes, "no terminator");
    EXPECT_EQ(got[3].sBytes, "text");
    // The outcomes come later, and reach the peer in the order of its messages.
    ASSERT_EQ(owed.size(), 2u);
    // Answered in reverse on purpose: the second reply must be held back until the first message
    // has its own.
    owed[1](HostReply::RejectedTooFewFields);
    owed[0](HostReply::Accepted);
    EXPECT_EQ(reply(), 0u);
    EXPECT_EQ(reply(), static_cast<std::uint32_t>(HostReply::RejectedTooFewFields));

    // What is still owed when the link goes is answered Closing; a late answer changes nothing.
    send(0, "late");
    hostlink_test::RunFor(loop, [&] { return owed.size() == 3; }, 3000);
    // Destroying the link has to send the owed reply itself, since no handler will run for it any
    // more. The client can still read it afterwards because it holds its own end of the
    // connection.
    link.reset();
    EXPECT_EQ(reply(), static_cast<std::uint32_t>(HostReply::Closing));
    owed[2](HostReply::Accepted);
    EXPECT_NE(::lstat(sock.c_str(), &st), 0) << "the socket is removed at orderly exit";
}
