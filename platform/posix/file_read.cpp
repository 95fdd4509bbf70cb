#include "platform/file_read.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileReadStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
    out.clear();
    // O_NONBLOCK: opening a FIFO without a writer (or a device) must not wait.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // ENXIO: a socket, or a device without a driver behind it.
        return errno == ENXIO ? FileReadStatus::NotRegularFile : FileReadStatus::CantOpen;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return FileReadStatus::Unreadable;
    if (!S_ISREG(st.st_mode)) return FileReadStatus::NotRegularFile;
    if (st.st_size < 0) return FileReadStatus::Unreadable;

    // One byte beyond the cap tells a file that grew past it from one that fits exactly.
    const std::size_t cap = std::min<std::size_t>(maxBytes, std::numeric_limits<std::ptrdiff_t>::max() - 1);
    const auto statSize = static_cast<std::uint64_t>(st.st_size);
    if (statSize > cap) return FileReadStatus::TooLarge;
    const std::size_t readLimit = cap + 1;

    // st_size is only a hint (files change, /proc files report 0), so the buffer grows when it must.
    out.resize(static_cast<std::size_t>(statSize) + 1);
    std::size_t total = 0;
    for (;;) {
        if (total == out.size()) {
            if (out.size() >= readLimit) break;
            const std::size_t grown = std::max<std::size_t>(out.size() * 2, 64u << 10);
            out.resize(std::min(grown, readLimit));
        }
        const ssize_t n = ::read(fd.get(), out.data() + total, out.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileReadStatus::Unreadable;  // EAGAIN included: never wait for data
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    if (total > cap) return FileReadStatus::TooLarge;
    out.resize(total);
    return FileReadStatus::Ok;
}

}  // namespace platform
