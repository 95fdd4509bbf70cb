// RegisterInstance and the host link inside one process: the instance lock, publishing the
// handle, and host messages arriving as WM_COPYDATA.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/host_link.h"
#include "app/shared_memory.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/messages.h"
#include "platform/posix/file_lock.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"
#include "tests/hostlink/test_util.h"

using namespace platform;
using hostlink_test::Le32;
using hostlink_test::ShmRead;
using hostlink_test::TempDir;
using hostlink_test::UniqueBlockName;

namespace {

class RegisterInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::setenv("GIFTFX_SHM_NAME", name.Name().c_str(), 1);
        g_sharedMemory.m_sName = std::wstring(name.Name().begin(), name.Name().end());
    }
    void TearDown() override {
        // What process exit does, so that the next test starts unregistered.
        UnmapSharedBlock(g_sharedMemory.m_pView, g_sharedMemory.m_nViewSize);
        g_sharedMemory.m_pView = nullptr;
        CloseHandle(g_sharedMemory.m_hMapping);
        CloseHandle(g_sharedMemory.m_hMutex);
        CloseHandle(g_hInstanceMutex);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("GIFTFX_SHM_NAME");
    }

    TempDir dir;
    UniqueBlockName name;
};

}  // namespace

TEST_F(RegisterInstanceTest, FirstInstancePublishesTheHandleAndASecondIsRefused) {
    ASSERT_TRUE(RegisterInstance(0xA1B2C3D4u));
    const auto block = ShmRead(name.Name());
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(Le32(block), 0xA1B2C3D4u);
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
    EXPECT_EQ(Le32(ShmRead(name.Name())), 0xA1B2C3D4u);
}

TEST_F(RegisterInstanceTest, RefusedWhileAnotherHoldsTheLockAndPublishesNothing) {
    Handle held = kNoHandle;
    ASSERT_EQ(TryLockFile(InstanceLockPath(dir.Path()), &held, nullptr), LockResult::Locked);
    EXPECT_FALSE(RegisterInstance(42));
    EXPECT_EQ(g_hInstanceMutex, kNoHandle);
    EXPECT_FALSE(hostlink_test::ShmExists(name.Name()));
    RealClock clock;
    EventLoop loop(clock);
    EXPECT_FALSE(StartHostLink(loop, 1)) << "only the lock holder may bind the socket";
    CloseHandle(held);
    EXPECT_TRUE(RegisterInstance(42));
}

TEST_F(RegisterInstanceTest, WritesOnlyTheFirstFourBytesOfAHostsLargerBlock) {
    std::vector<std::uint8_t> host(4096);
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
    ASSERT_TRUE(RegisterInstance(99));
    EXPECT_EQ(Le32(ShmRead(name.Name())), 99u);
    CloseHandle(mtx);
}

TEST_F(RegisterInstanceTest, HostLinkDeliversEachMessageAsCopyDataThenReplies) {
    RealClock clock;
    EventLoop loop(clock);
    struct Window : MessageTarget {
        struct Got {
            WPARAM wParam;
            std::uintptr_t dwData;
            std::uint32_t cbData;
            std::string bytes;  // cbData bytes plus the one after them
        };
        std::vector<Got> got;
        LRESULT DispatchMessage(std::uint32_t msg, WPARAM w, LPARAM l) override {
            if (msg != WM_COPYDATA) return 0;
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            got.push_back(Got{w, cds->dwData, cds->cbData,
                              std::string(static_cast<const char*>(cds->lpData), cds->cbData + 1)});
            return 0;
        }
    } window;
    loop.RegisterWindow(3, &window);
    ASSERT_TRUE(RegisterInstance(3));
    ASSERT_TRUE(StartHostLink(loop, 3));
    const std::string sock = HostSocketPath(dir.Path(), name.Name());
    struct stat st {};
    ASSERT_EQ(::stat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HostSocketClient client;
    ASSERT_EQ(client.Connect(sock, 1000, nullptr), HostSocketClient::Result::Ok);
    const auto call = [&](std::uint32_t w, std::uint32_t d, const std::string& data) {
        EXPECT_TRUE(client.Send(w, d, data.data(), data.size(), nullptr));
        pollfd pfd{client.Fd(), POLLIN, 0};
        hostlink_test::RunFor(loop, [&] { return ::poll(&pfd, 1, 0) > 0; }, 3000);
        std::uint32_t result = 1;
        EXPECT_TRUE(client.ReadReply(0, &result, nullptr));
        EXPECT_EQ(result, 0u);
    };
    call(0, 11, "no terminator");  // the copy is terminated all the same
    call(1, 0, "");
    call(0, 0, std::string("text\0", 5));
    ASSERT_EQ(window.got.size(), 3u);
    EXPECT_EQ(window.got[0].wParam, 0u);
    EXPECT_EQ(window.got[0].dwData, 11u);
    EXPECT_EQ(window.got[0].cbData, 13u);
    EXPECT_EQ(window.got[0].bytes, std::string("no terminator\0", 14));
    EXPECT_EQ(window.got[1].wParam, 1u);
    EXPECT_EQ(window.got[1].cbData, 0u);
    EXPECT_EQ(window.got[2].cbData, 5u);
    EXPECT_EQ(window.got[2].bytes, std::string("text\0\0", 6));

    StopHostLink();
    EXPECT_NE(::lstat(sock.c_str(), &st), 0) << "the socket is removed at orderly exit";
    loop.UnregisterWindow(3);
}
