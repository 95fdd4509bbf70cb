/*
 * Gives the host link tests their isolation, their child processes and a direct view of shared
 * memory. TempDir and UniqueBlockName remove what they stand for when they go out of scope. RunFor
 * keeps an event loop running until a condition holds, while WaitFor only sleeps between checks.
 * After Spawn, Poll has to be called repeatedly, directly or through WaitExit, because it both
 * drains the output pipe and reaps the process. The shared memory helpers use the system calls
 * themselves, so the platform's block code is checked against something independent of it.
 */
#include "tests/hostlink/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/messages.h"

extern char** environ;

namespace hostlink_test {

TempDir::TempDir() {
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char tmpl[] = "/tmp/giftfx-hostlink-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
    ::chmod(m_path.c_str(), 0700);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw for a failed removal, which matters in a
    // destructor.
    std::filesystem::remove_all(m_path, ec);
}

UniqueBlockName::UniqueBlockName() {
    // The process id separates test programs running at once, the counter the names within one.
    // The unlink below clears a block left by an earlier process with the same id.
    static std::atomic<int> counter{0};
    m_name = "giftfx-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ::shm_unlink(("/" + m_name).c_str());
}

UniqueBlockName::~UniqueBlockName() { ::shm_unlink(("/" + m_name).c_str()); }

namespace {

struct Ticker : platform::MessageTarget {
    platform::LRESULT DispatchMessage(std::uint32_t, platform::WPARAM, platform::LPARAM) override {
        return 0;
    }
};

}  // namespace

bool RunFor(platform::EventLoop& loop, const std::function<bool()>& pred, int timeoutMs) {
    // An id no test window uses.
    constexpr platform::WindowId kTicker = 0x7fff0001;
    Ticker ticker;
    loop.RegisterWindow(kTicker, &ticker);
    // The timer keeps waking the loop, so the condition and the deadline are looked at even when
    // nothing else happens.
    loop.SetTimer(kTicker, 1, 5);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // RunUntil also ends at the deadline, so the condition is asked once more to tell the two
    // apart. It must therefore bear being called again after it was true.
    const bool ok = loop.RunUntil([&] { return pred() || std::chrono::steady_clock::now() > deadline; }) && pred();
    // The ticker is a local object and the loop outlives it.
    loop.UnregisterWindow(kTicker);
    return ok;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition comes before the deadline, so it is checked at least once even with a timeout
    // of 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool Child::Exited() const { return status != -1; }

// Values below zero are no exit codes: -1000 means not reaped yet, and a signal gives its negative
// number, so SIGKILL gives -9.
int Child::ExitCode() const {
    if (status == -1) return -1000;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1001;
}

Child Spawn(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, const char*>>& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq != nullptr) vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env) {
        // A null value removes the variable from the child's environment; an empty string would
        // leave it set.
        if (v == nullptr) vars.erase(k);
        else vars[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only once the vector is complete, since growing it could move the
    // strings.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{path};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the original ends out of the child; the copies made by dup2 lose the
    // flag and stay open. The parent closes its write end after the spawn, or reading would never
    // reach the end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    Child child;
    const int rc = posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("posix_spawn " + path + ": " + std::strerror(rc));
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    child.outFd = fds[0];
    return child;
}

bool Poll(Child& child) {
    if (child.outFd >= 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(child.outFd, buf, sizeof buf);
            if (n > 0) {
                child.output.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            // Zero means that all write ends are closed. A negative result is mostly an empty
            // pipe, which is left for the next call.
            if (n == 0) {
                ::close(child.outFd);
                child.outFd = -1;
            }
            break;
        }
    }
    // Reaped once only: after that the process id may belong to another process.
    if (child.status == -1 && child.pid > 0) {
        int status = 0;
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) child.status = status;
    }
    return child.Exited();
}

bool WaitExit(Child& child, int timeoutMs) {
    if (WaitFor([&] { return Poll(child); }, timeoutMs)) {
        // The child may write between Poll's read and its waitpid, so the rest of the output is
        // collected until the pipe ends, for at most a second.
        WaitFor([&] { Poll(child); return child.outFd < 0; }, 1000);
        return true;
    }
    ::kill(child.pid, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind.
    WaitFor([&] { return Poll(child); }, 5000);
    return false;
}

bool ShmExists(const std::string& name) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::vector<std::uint8_t> ShmRead(const std::string& name) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    // A missing block and an empty one both give an empty vector; ShmExists tells them apart.
    if (fd < 0) return {};
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (!bytes.empty()) {
        void* view = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            std::memcpy(bytes.data(), view, bytes.size());
            ::munmap(view, bytes.size());
        }
    }
    ::close(fd);
    return bytes;
}

void ShmCreate(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("shm_open failed");
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) throw std::runtime_error("ftruncate failed");
    // Mapping a length of zero fails, so an empty block is only created.
    if (!bytes.empty()) {
        void* view = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        std::memcpy(view, bytes.data(), bytes.size());
        ::munmap(view, bytes.size());
    }
    ::close(fd);
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4) return 0;
    // The bytes D4 C3 B2 A1 give 0xA1B2C3D4 on any machine. The casts come before the shifts
    // because a byte would otherwise be shifted as a signed int.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace hostlink_test
