// The host socket's message handling on a real socket: records of any size and content from one
// peer, each handled message delivered to a live effect window as the host link does (header, sizes,
// bytes to wide text, the window's queue). Every message before the first refused record is
// answered 0, in order; the refused record ends that peer's connection and nothing else.
//
// Input: records, each a 2-byte little-endian length and that many bytes (fewer at the end of the
// input); a length with its top bit set sends a record one byte over the limit instead.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_stage.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_server.h"

namespace {

constexpr int kMaxRecords = 24;

int ConnectPeer(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::SkinRoot() + "/host.sock";
    fuzz_support::Stage stage;
    std::size_t handled = 0;
    platform::HostSocketServer server(
        stage.loop, [&](std::uint32_t wParam, std::uint32_t, const std::uint8_t* bytes, std::size_t n) {
            ++handled;
            if (stage.Window()) stage.Deliver(wParam, bytes, n);
        });
    std::string error;
    if (!server.Listen(path, &error)) std::abort();
    const int fd = ConnectPeer(path);

    std::size_t expected = 0;
    bool refused = false;
    std::vector<std::uint8_t> record;
    std::size_t at = 0;
    for (int r = 0; r < kMaxRecords && at + 2 <= size; ++r) {
        const std::size_t field = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at += 2;
        if (field & 0x8000) {
            record.assign(platform::kHostHeaderSize + platform::kHostMaxData + 1, 'x');
        } else {
            const std::size_t n = field < size - at ? field : size - at;
            record.assign(data + at, data + at + n);
            at += n;
        }
        // Wait for room in the socket by letting the server read.
        ssize_t sent;
        int spins = 0;
        while ((sent = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL)) < 0 && errno == EAGAIN &&
               ++spins < 1000) {
            stage.loop.RunPending();
        }
        if (sent < 0) break;  // the server has closed this connection already
        if (!refused) {
            const bool bad = record.size() < platform::kHostHeaderSize ||
                             record.size() > platform::kHostHeaderSize + platform::kHostMaxData;
            if (bad) refused = true;
            else ++expected;
        }
    }
    ::shutdown(fd, SHUT_WR);
    // Served to the end: the server has closed its side (its replies stay readable).
    stage.loop.RunUntil([&] {
        pollfd pfd{fd, POLLIN, 0};
        return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLHUP) != 0;
    });
    if (server.ConnectionCount() != 0) std::abort();

    std::size_t replies = 0;
    std::uint8_t reply[8];
    ssize_t n;
    // Closing a connection with records still unread reports a reset first; the replies sent
    // before it are still queued behind it.
    while ((n = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT)) > 0 || (n < 0 && errno == ECONNRESET)) {
        if (n < 0) continue;
        if (n != static_cast<ssize_t>(platform::kHostReplySize) || platform::GetLe32(reply) != 0) std::abort();
        ++replies;
    }
    ::close(fd);
    if (handled != expected || replies != expected) std::abort();
    stage.Run(2);
    server.Close(true);
    return 0;
}
