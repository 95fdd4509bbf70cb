// The runtime folder rule, the named locks and the shared block.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/file_lock.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"
#include "tests/hostlink/test_util.h"

using namespace platform;
using hostlink_test::TempDir;
using hostlink_test::UniqueBlockName;

namespace {

// An owner other than root or the usual test user. Only root can give files to it, so the checks
// that need it depend on geteuid().
constexpr uid_t kNobody = 65534;

// Uses lstat so that a link is judged itself and not its target. The mask keeps the setuid, setgid
// and sticky bits, so a match with 0700 also means that none of them is set.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(RuntimeDir, UsesXdgOnlyWhenItIsAPrivateFolderOfThisUser) {
    TempDir parent;
    // The fallback name ends in the effective user id, so users sharing the same parent folder get
    // different folders.
    const std::string fallback = parent.Path() + "/giftfx-" + std::to_string(::geteuid());
    TempDir good;
    TempDir open;
    ::chmod(open.Path().c_str(), 0755);
    TempDir foreign;
    const bool root = ::geteuid() == 0;
    // Without root the folder stays this user's own and private, so the last case then expects it
    // to be accepted instead of the fallback.
    if (root) ::chown(foreign.Path().c_str(), kNobody, kNobody);

    struct Case {
        const char* what;
        const char* xdg;
        std::string want;
    };
    const Case cases[] = {
        {"private folder", good.Path().c_str(), good.Path()},
        {"unset", nullptr, fallback},
        {"relative", "run/user", fallback},
        {"others have access", open.Path().c_str(), fallback},
        {"missing", "/nonexistent/giftfx", fallback},
        {"owned by another user", foreign.Path().c_str(), root ? fallback : foreign.Path()},
    };
    for (const Case& c : cases) {
        std::string error;
        // Creation is allowed here: the first case that falls back makes the folder, and the later
        // ones must accept the one already there.
        const auto dir = ResolveRuntimeDir(c.xdg, parent.Path(), true, &error);
        ASSERT_TRUE(dir.has_value()) << c.what << ": " << error;
        EXPECT_EQ(*dir, c.want) << c.what;
    }
    EXPECT_EQ(ModeOf(fallback), 0700u);
}

TEST(RuntimeDir, RefusesAnUnsafeFallbackFolder) {
    TempDir parent;
    const std::string fallback = parent.Path() + "/giftfx-" + std::to_string(::geteuid());
    std::string error;

    // Missing and not to be created (giftfx-send never creates it).
    EXPECT_FALSE(ResolveRuntimeDir(nullptr, parent.Path(), false, &error).has_value());

    // A link planted in its place, even to a good folder.
    TempDir target;
    ASSERT_EQ(::symlink(target.Path().c_str(), fallback.c_str()), 0);
    EXPECT_FALSE(ResolveRuntimeDir(nullptr, parent.Path(), true, &error).has_value());
    // The message is checked as well as the refusal, so that each step fails for its own reason
    // and not for one left over from another.
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    ::unlink(fallback.c_str());

    // The mode given to mkdir is narrowed by the umask, so the chmod after it sets exactly 0755.
    ASSERT_EQ(::mkdir(fallback.c_str(), 0755), 0);
    ::chmod(fallback.c_str(), 0755);
    EXPECT_FALSE(ResolveRuntimeDir(nullptr, parent.Path(), true, &error).has_value());
    EXPECT_NE(error.find("others have access"), std::string::npos) << error;

    // The mode is made private first, which leaves the owner as the only ground for refusal.
    if (::geteuid() == 0) {
        ::chmod(fallback.c_str(), 0700);
        ::chown(fallback.c_str(), kNobody, kNobody);
        EXPECT_FALSE(ResolveRuntimeDir(nullptr, parent.Path(), true, &error).has_value());
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
}

// The name becomes part of the socket and lock paths and of the shared memory name, so a slash or
// ".." could lead outside the runtime folder. An unusable value falls back to the default name and
// is not reported as an error.
TEST(RuntimeDir, BlockNameOverrideMustBeAPlainName) {
    const struct {
        const char* value;
        const char* want;
    } cases[] = {
        {nullptr, "kvGiftEffectShare"},
        {"", "kvGiftEffectShare"},
        {"test-1.a_b", "test-1.a_b"},
        {"a/b", "kvGiftEffectShare"},
        {"..", "kvGiftEffectShare"},
        {"name with space", "kvGiftEffectShare"},
        {"x123456789x123456789x123456789x123456789x123456789x123456789x12345", "kvGiftEffectShare"},
    };
    for (const auto& c : cases) {
        if (c.value) ::setenv("GIFTFX_SHM_NAME", c.value, 1);
        else ::unsetenv("GIFTFX_SHM_NAME");
        EXPECT_EQ(SharedBlockName(), c.want) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("GIFTFX_SHM_NAME");
    EXPECT_EQ(HostSocketPath("/run/u", "n"), "/run/u/n.sock");
    EXPECT_EQ(BlockMutexPath("/run/u", "n"), "/run/u/n_mtx");
    // The instance lock does not depend on the block name: two instances in one runtime folder
    // exclude each other even when their blocks have different names.
    EXPECT_EQ(InstanceLockPath("/run/u"), "/run/u/CuYtebPhncaiYrj");
}

TEST(FileLock, ExclusiveUntilClosedAndFreedWhenTheHolderDies) {
    TempDir dir;
    const std::string path = dir.File("lock");
    Handle first = kNoHandle;
    Handle second = kNoHandle;
    std::string error;
    ASSERT_EQ(TryLockFile(path, &first, &error), LockResult::Locked) << error;
    EXPECT_EQ(ModeOf(path), 0600u);
    // A second open in the same process is refused too, and the handle passed in stays kNoHandle.
    EXPECT_EQ(TryLockFile(path, &second, &error), LockResult::Busy);
    EXPECT_EQ(second, kNoHandle);
    CloseHandle(first);
    EXPECT_EQ(first, kNoHandle);
    ASSERT_EQ(TryLockFile(path, &second, &error), LockResult::Locked);
    CloseHandle(second);

    // A holder killed with SIGKILL leaves nothing stale.
    int ready[2];
    // The child reports through this pipe once it has tried the lock, so the parent needs no sleep
    // to know when to test it.
    ASSERT_EQ(::pipe(ready), 0);
    // Both handles are closed by now, so the child inherits no lock from the parent and has to
    // take its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
        Handle h = kNoHandle;
        const char ok = TryLockFile(path, &h, nullptr) == LockResult::Locked ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has written its byte; from then on it sits in pause() and holds the
    // lock.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(TryLockFile(path, &second, &error), LockResult::Busy);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The waitpid before this matters: once the child is reaped its descriptors are closed, so the
    // lock is free without any delay.
    EXPECT_EQ(TryLockFile(path, &second, &error), LockResult::Locked);
    CloseHandle(second);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FileLock, FailsOnALinkOrAnUnopenablePath) {
    TempDir dir;
    TempDir elsewhere;
    const std::string link = dir.File("lock");
    // The target does not exist, so an open that followed the link could create a file in the
    // other folder.
    ASSERT_EQ(::symlink(elsewhere.File("target").c_str(), link.c_str()), 0);
    Handle h = kNoHandle;
    std::string error;
    // Failed is kept apart from Busy: it means the lock could not be tried, not that somebody
    // holds it.
    EXPECT_EQ(TryLockFile(link, &h, &error), LockResult::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TryLockFile(dir.File("missing/lock"), &h, &error), LockResult::Failed);
    EXPECT_EQ(h, kNoHandle);
}

TEST(SharedBlock, CreatesPrivateBlockAndKeepsOrGrowsAnExistingOne) {
    struct Case {
        const char* what;
        std::size_t existing;  // 0: none
        std::size_t wantSize;
    };
    const Case cases[] = {
        {"new", 0, 128},
        {"larger, kept whole", 4096, 4096},
        {"smaller, grown", 16, 128},
    };
    for (const Case& c : cases) {
        UniqueBlockName name;
        std::vector<std::uint8_t> before(c.existing);
        // The values run from 0xA0 to 0xA6 and are never zero, so bytes that were kept can be told
        // from bytes that growing added.
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(0xA0 + i % 7);
        if (c.existing) hostlink_test::ShmCreate(name.Name(), before);

        std::string error;
        // 128 is a minimum size: a block of 16 bytes is grown to it, one of 4096 is left as it is.
        Handle block = OpenSharedBlock(name.Name(), 128, &error);
        ASSERT_NE(block, kNoHandle) << c.what << ": " << error;
        std::size_t size = 0;
        void* view = MapSharedBlock(block, &size, &error);
        ASSERT_NE(view, nullptr) << c.what << ": " << error;
        EXPECT_EQ(size, c.wantSize) << c.what;
        StoreHandle32(view, 0x01020304u);
        UnmapSharedBlock(view, size);
        CloseHandle(block);

        // Unmapped and closed, the block still holds the handle, little-endian, and nothing else changed.
        const auto after = hostlink_test::ShmRead(name.Name());
        ASSERT_EQ(after.size(), c.wantSize) << c.what;
        EXPECT_EQ((std::vector<std::uint8_t>(after.begin(), after.begin() + 4)),
                  (std::vector<std::uint8_t>{4, 3, 2, 1}))
            << c.what;
        for (std::size_t i = 4; i < after.size(); ++i) {
            // For the 16-byte block, bytes 4 to 15 must survive and bytes 16 to 127 must be zero,
            // as the system fills what growing adds.
            const std::uint8_t want = i < before.size() ? before[i] : 0;
            ASSERT_EQ(after[i], want) << c.what << " byte " << i;
        }
        std::uint32_t read = 0;
        EXPECT_TRUE(ReadSharedBlockHandle(name.Name(), &read, &error));
        EXPECT_EQ(read, 0x01020304u);
        // Only here did OpenSharedBlock create the block and choose its mode; in the other cases
        // ShmCreate did.
        if (c.existing == 0) {
            const int fd = ::shm_open(("/" + name.Name()).c_str(), O_RDONLY, 0);
            struct stat st {};
            ::fstat(fd, &st);
            ::close(fd);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}

TEST(SharedBlock, RefusesABlockOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the block away";
    UniqueBlockName name;
    hostlink_test::ShmCreate(name.Name(), std::vector<std::uint8_t>(128, 0x55));
    const int fd = ::shm_open(("/" + name.Name()).c_str(), O_RDWR, 0);
    // With the mode opened to everyone right after this, access rights cannot explain a refusal,
    // which leaves the owner.
    ASSERT_EQ(::fchown(fd, kNobody, kNobody), 0);
    ::fchmod(fd, 0666);
    ::close(fd);
    std::string error;
    EXPECT_EQ(OpenSharedBlock(name.Name(), 128, &error), kNoHandle);
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    std::uint32_t v = 0;
    // Reading is refused like opening, so a handle planted by another user is not taken over.
    EXPECT_FALSE(ReadSharedBlockHandle(name.Name(), &v, &error));
    EXPECT_EQ(hostlink_test::ShmRead(name.Name()), std::vector<std::uint8_t>(128, 0x55));
}
