/*
 * Handles a POSIX shared-memory object whose first four bytes hold a 32-bit little-endian handle.
 * The publishing side opens or creates the object, maps it, and then stores or conditionally
 * clears the value through that view. The reading side opens, maps and reads in a single call,
 * without write access. The value is accessed atomically, so processes sharing the object see it
 * whole. Error texts are optional: a null error pointer just drops them.
 */
#include "platform/posix/shared_block.h"

#include <endian.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

namespace {

std::string ShmName(const std::string& name) { return "/" + name; }

std::string Describe(const std::string& name, const char* what) {
    return "shared block " + name + ": " + what;
}

}  // namespace

Handle OpenSharedBlock(const std::string& name, std::size_t minSize, std::string* error) {
    const std::string shm = ShmName(name);
    bool created = true;
    // O_EXCL tells whether this call made the object, since only then is its mode set below. The
    // second attempt has no O_CREAT, so an object removed between the two calls gives an error.
    int fd = ::shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        if (error) *error = Describe(name, std::strerror(errno));
        return kNoHandle;
    }
    // The umask may have narrowed the mode; it must not have widened it.
    if (created) ::fchmod(fd, 0600);
    struct stat st {};
    // The checks look at the open descriptor, so they hold for the very object that is used,
    // whatever happens to its name meanwhile.
    if (::fstat(fd, &st) != 0) {
        if (error) *error = Describe(name, std::strerror(errno));
        ::close(fd);
        return kNoHandle;
    }
    if (st.st_uid != ::geteuid()) {
        if (error) *error = Describe(name, "owned by another user");
        ::close(fd);
        return kNoHandle;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = Describe(name, "not a shared-memory object");
        ::close(fd);
        return kNoHandle;
    }
    // A new object has size 0 and always grows here. The added bytes are zero, so the handle reads
    // 0 until one is stored. Shrinking a larger object could make other processes fault on pages
    // they have mapped.
    if (static_cast<std::uint64_t>(st.st_size) < minSize) {
        if (::ftruncate(fd, static_cast<off_t>(minSize)) != 0) {
            if (error) *error = Describe(name, std::strerror(errno));
            ::close(fd);
            return kNoHandle;
        }
    }
    return fd;
}

void* MapSharedBlock(Handle block, std::size_t* size, std::string* error) {
    *size = 0;
    struct stat st {};
    if (::fstat(block, &st) != 0) {
        if (error) *error = std::string("shared block: ") + std::strerror(errno);
        return nullptr;
    }
    // Four bytes are the least that holds the handle. The upper bound keeps the cast below from
    // cutting the size off where size_t is narrower than off_t.
    if (st.st_size < 4 ||
        static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::size_t>::max()) {
        if (error) *error = "shared block: unusable size " + std::to_string(st.st_size);
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(st.st_size);
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, block, 0);
    if (view == MAP_FAILED) {
        if (error) *error = std::string("shared block: ") + std::strerror(errno);
        return nullptr;
    }
    *size = length;
    return view;
}

void UnmapSharedBlock(void* view, std::size_t size) {
    if (view != nullptr) ::munmap(view, size);
}

void StoreHandle32(void* view, std::uint32_t value) {
    // mmap hands out page-aligned memory, so offset 0 is aligned for the atomic store.
    __atomic_store_n(static_cast<std::uint32_t*>(view), htole32(value), __ATOMIC_RELEASE);
}

bool ClearHandle32If(void* view, std::uint32_t value) {
    // The comparison is made in the stored byte order. On a mismatch the exchange puts the current
    // value into this local and leaves the block alone: with 7 in the block, clearing 5 returns
    // false and the 7 stays.
    std::uint32_t expected = htole32(value);
    return __atomic_compare_exchange_n(static_cast<std::uint32_t*>(view), &expected, 0u, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
}

bool ReadSharedBlockHandle(const std::string& name, std::uint32_t* value, std::string* error) {
    const int fd = ::shm_open(ShmName(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = Describe(name, std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Turns true only once the value has been read, so all outcomes share the one close below and
    // *value is untouched on failure.
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        if (error) *error = Describe(name, std::strerror(errno));
    } else if (st.st_uid != ::geteuid()) {
        if (error) *error = Describe(name, "owned by another user");
    } else if (!S_ISREG(st.st_mode) || st.st_size < 4) {
        if (error) *error = Describe(name, "too small");
    } else {
        void* view = ::mmap(nullptr, 4, PROT_READ, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            if (error) *error = Describe(name, std::strerror(errno));
        } else {
            *value = le32toh(__atomic_load_n(static_cast<const std::uint32_t*>(view), __ATOMIC_ACQUIRE));
            ::munmap(view, 4);
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace platform
