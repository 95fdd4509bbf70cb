// The instance's named objects on Windows, inside one process: the single-instance mutex, the
// shared mapping with the window handle, the "_mtx" mutex around each write, and letting go of
// them at the closing moment.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/shared_memory.h"
#include "platform/win32/host_objects.h"

namespace {

// Registers and unregisters an instance inside the test process and looks at the result from
// outside, through separate Win32 handles opened by name as another program would.
// RegisterInstance publishes a 32-bit window handle at the start of the shared mapping, and
// UnregisterInstance withdraws it. The handles and the view live in process-wide globals, and a
// named object exists as long as something holds it open, so each test has to let go of them
// before the next can start from nothing.
class HostObjects : public ::testing::Test {
protected:
    void TearDown() override {
        // What process exit does, so that the next test starts unregistered.
        if (platform::g_sharedMemory.m_pView) ::UnmapViewOfFile(platform::g_sharedMemory.m_pView);
        platform::g_sharedMemory.m_pView = nullptr;
        platform::CloseHandle(platform::g_sharedMemory.m_hMapping);
        platform::CloseHandle(platform::g_sharedMemory.m_hMutex);
        platform::CloseHandle(platform::g_hInstanceMutex);
    }

    /// What a new instance's CreateMutexW sees: true when the instance mutex exists.
    static bool InstanceMutexExists() {
        HANDLE m = ::CreateMutexW(nullptr, FALSE, platform::kInstanceMutexName);
        // The error is read before CloseHandle, which may change it. Closing matters too: when the
        // mutex didn't exist, this probe has just created it, and a handle left open would make
        // the next RegisterInstance find an instance.
        const bool exists = ::GetLastError() == ERROR_ALREADY_EXISTS;
        ::CloseHandle(m);
        return exists;
    }

    /// The mapping's first bytes, as a host reads them.
    static std::vector<std::uint8_t> Block(std::size_t size) {
        std::vector<std::uint8_t> out(size);
        HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, platform::kSharedBlockName);
        // An empty result means that there is no mapping of that name; the tests check the size
        // before looking at the bytes.
        if (!mapping) return {};
        if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size)) {
            std::memcpy(out.data(), view, size);
            ::UnmapViewOfFile(view);
        }
        ::CloseHandle(mapping);
        return out;
    }
};

}  // namespace

TEST_F(HostObjects, TheFirstInstancePublishesItsHandleAndLetsGoAtTheClosingMoment) {
    ASSERT_FALSE(InstanceMutexExists());
    ASSERT_TRUE(platform::RegisterInstance(0x80A1B2C4u));
    const auto block = Block(128);
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(platform::ReadPublishedHandle(), 0x80A1B2C4u);
    // The handle takes bytes 0 to 3; the other 128 - 4 = 124 must still be zero.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 4, block.end()), std::vector<std::uint8_t>(124, 0));
    EXPECT_EQ(platform::g_sharedMemory.m_hMutex, platform::kNoHandle) << "the _mtx mutex is held only around the write";

    EXPECT_TRUE(InstanceMutexExists());
    // A refused registration must not overwrite the handle already published: 7 never shows up in
    // the mapping.
    EXPECT_FALSE(platform::RegisterInstance(7));
    EXPECT_EQ(platform::ReadPublishedHandle(), 0x80A1B2C4u);

    platform::UnregisterInstance(0x80A1B2C4u);
    EXPECT_EQ(platform::ReadPublishedHandle(), 0u) << "a host never reads the handle of a window going away";
    EXPECT_FALSE(InstanceMutexExists()) << "a new instance can start at once";
}

TEST_F(HostObjects, WritesOnlyTheFirstFourBytesOfAHostsLargerMappingAndNeverClearsAnotherHandle) {
    // The host creates the mapping before the instance registers, so RegisterInstance meets an
    // existing block of 4096 bytes with foreign content.
    HANDLE host = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, platform::kSharedBlockName);
    ASSERT_NE(host, nullptr);
    auto* bytes = static_cast<std::uint8_t*>(::MapViewOfFile(host, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    // A pattern without runs of equal bytes (5, 36, 67, ..., and 284 cut to 28 at i = 9), so a
    // stray write beyond the handle shows up.
    for (std::size_t i = 0; i < 4096; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
    // A copy, because bytes is a live view that changes with every write to the mapping.
    const std::vector<std::uint8_t> before(bytes, bytes + 4096);

    ASSERT_TRUE(platform::RegisterInstance(0x00000102u));
    EXPECT_GE(platform::g_sharedMemory.m_nViewSize, 4096u) << "mapped whole";
    EXPECT_EQ(platform::ReadPublishedHandle(), 0x102u);
    EXPECT_TRUE(std::equal(bytes + 4, bytes + 4096, before.begin() + 4)) << "only 4 bytes are written";

    // A newer instance published its own handle meanwhile: the old one leaves it alone.
    const std::uint32_t newer = 0x00000204u;
    std::memcpy(bytes, &newer, 4);
    // The argument is the handle the caller published. The mapping now holds 0x204, not 0x102, so
    // nothing may be cleared.
    platform::UnregisterInstance(0x00000102u);
    EXPECT_EQ(platform::ReadPublishedHandle(), newer);
    EXPECT_TRUE(std::equal(bytes + 4, bytes + 4096, before.begin() + 4));
    ::UnmapViewOfFile(bytes);
    ::CloseHandle(host);
}

TEST_F(HostObjects, PublishesAfterABoundedWaitWhenAHostKeepsTheMtxMutex) {
    // Both events are manual-reset and start unset: taken tells that the mutex is owned, done lets
    // the holder release it.
    HANDLE taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The holder needs its own thread: a Win32 mutex belongs to a thread, and a wait by its owner
    // succeeds at once, so holding it here would block nothing.
    std::thread holder([&] {
        HANDLE mtx = ::CreateMutexW(nullptr, TRUE, L"kvGiftEffectShare_mtx");
        ::SetEvent(taken);
        ::WaitForSingleObject(done, 10000);
        ::ReleaseMutex(mtx);
        ::CloseHandle(mtx);
    });
    ::WaitForSingleObject(taken, 10000);
    // The wait gives up while the holder still owns the mutex, and no handle is kept behind.
    EXPECT_FALSE(platform::g_sharedMemory.CreateNamedMutex());
    EXPECT_EQ(platform::g_sharedMemory.m_hMutex, platform::kNoHandle);
    ASSERT_TRUE(platform::RegisterInstance(99));
    EXPECT_EQ(platform::ReadPublishedHandle(), 99u);
    ::SetEvent(done);
    // done is set before the join, or the holder would sit out its 10 seconds; the events are
    // closed only after it, since the thread uses them by reference.
    holder.join();
    ::CloseHandle(taken);
    ::CloseHandle(done);
}
