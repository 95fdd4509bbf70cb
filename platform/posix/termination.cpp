/*
 * Turns termination signals into ordinary calls on the event loop. The signal handler only writes
 * the signal's number as one byte into a non-blocking pipe; the loop watches the other end and
 * passes each byte to the stored callback. The pipe is made once and kept for later installations,
 * while the watch and the callback are replaced.
 */
#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/event_loop.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end is read by the signal handler, so it is a plain global.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;

struct Installed {
    EventLoop* loop = nullptr;
    EventLoop::WatchId watch = 0;
    std::function<void(int)> callback;
};
Installed g_installed;

extern "C" void OnTerminationSignal(int signo) {
    // write may change errno, and the interrupted code may be just about to read its own.
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signo);
        // A full pipe already holds enough wake-ups; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void Drain() {
    unsigned char bytes[64];
    for (;;) {
        // The pipe doesn't block, so once it is empty read fails with EAGAIN and the loop ends.
        const ssize_t n = ::read(g_readFd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            // Copied: the callback may install another handler.
            auto cb = g_installed.callback;
            if (cb) cb(bytes[i]);
        }
    }
}

}  // namespace

bool InstallTerminationHandler(EventLoop& loop, std::function<void(int)> onSignal) {
    std::signal(SIGPIPE, SIG_IGN);
    if (g_readFd < 0) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
        g_readFd = fds[0];
        g_writeFd = fds[1];
    }
    // This calls into the previous loop, which must therefore still exist, here as in
    // RemoveTerminationHandler.
    if (g_installed.loop != nullptr) g_installed.loop->RemoveWatch(g_installed.watch);
    g_installed.loop = &loop;
    g_installed.callback = std::move(onSignal);
    g_installed.watch = loop.AddWatch(g_readFd, POLLIN, [](short) { Drain(); });

    // The handlers come last, when pipe, callback and watch are ready for a signal that arrives at
    // once.
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    // sigaction stands left of the &&, so the remaining signals are still set up after one fails.
    for (int sig : kSignals) ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

void RemoveTerminationHandler() {
    // Default actions return first, so a signal arriving now ends the process instead of landing
    // in an unwatched pipe. SIGPIPE stays ignored.
    for (int sig : kSignals) std::signal(sig, SIG_DFL);
    if (g_installed.loop != nullptr) g_installed.loop->RemoveWatch(g_installed.watch);
    g_installed = Installed{};
}

}  // namespace platform
