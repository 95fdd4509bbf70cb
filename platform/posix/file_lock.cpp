/*
 * Takes an exclusive flock on a file without waiting, creating the file if absent. On Locked the
 * caller owns the descriptor and keeps the lock by holding it open; CloseHandle gives it up.
 */
#include "platform/posix/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

void CloseHandle(Handle& handle) {
    if (handle != kNoHandle) {
        ::close(handle);
        // Resetting the handle makes a second call do nothing.
        handle = kNoHandle;
    }
}

LockResult TryLockFile(const std::string& path, Handle* handle, std::string* error) {
    *handle = kNoHandle;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return LockResult::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, as close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return LockResult::Busy;
        if (error) *error = path + ": " + std::strerror(err);
        return LockResult::Failed;
    }
    *handle = fd;
    return LockResult::Locked;
}

}  // namespace platform
