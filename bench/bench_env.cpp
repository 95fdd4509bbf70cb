/*
 * Gives the benchmarks their surroundings: paths derived from the running executable, gift texts
 * with distinct keys, clocks, and child processes run in a private environment. A run typically
 * makes an InstanceEnv, passes its Vars to Child::Start, follows the child's output with
 * WaitForLine, stops it, and then drops the environment. Child owns the process and both pipe
 * ends, and its destructor stops a child that has not been reaped yet.
 */
#include "bench/bench_env.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "effects/effect_factory.h"

extern char** environ;

namespace bench {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string BinDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string SkinRoot() {
    // The slash at the end has to go first, or rfind would find it again: "/b/bin/" becomes
    // "/b/bin", then "/b/".
    std::string bin = BinDir();
    bin.pop_back();
    return bin.substr(0, bin.rfind('/') + 1);
}

bool SampleSkinPresent() { return IsFile(SkinRoot() + "SkinRes/RoomRes/gifteffect/giftsendbg.webp"); }

std::string SampleAvatar() {
    const std::string path = SkinRoot() + "samples/avatars/avatar1.png";
    return IsFile(path) ? path : std::string();
}

// GiftText(3, 105, 2) gives "3;Viewer01;sent a gift;AVATAR;;2;1;2;105", with the avatar's path in
// the fourth field. Without the sample picture that field is empty but its separators stay, so the
// later fields keep their places.
std::string GiftText(int kind, int seq, int variant) {
    return std::to_string(kind) + ";Viewer01;sent a gift;" + SampleAvatar() + ";;" + std::to_string(variant) +
           ";1;2;" + std::to_string(seq);
}

std::vector<EffectCase> EffectCases(int seq) {
    // Display order: the model effect first, then the others.
    static const char* kOrder[] = {"balloon", "car", "castle", "fireworks", "plane", "steamship"};
    std::vector<EffectCase> out;
    for (const char* name : kOrder) {
        for (const PictureSet& set : PictureSets()) {
            if (std::strcmp(set.name, name) != 0) continue;
            // A kind whose effect has not landed yet plays nothing and is left out.
            if (EffectInterval(set.nKind) == 0) continue;
            // Keys differ between the cases, so one instance accepts them all.
            const int key = seq * 100 + static_cast<int>(out.size());
            out.push_back(EffectCase{set.name, set.nKind, GiftText(set.nKind, key)});
        }
    }
    return out;
}

std::vector<EffectCase> FrameCases(int seq) {
    std::vector<EffectCase> out;
    for (const EffectCase& e : EffectCases(seq)) {
        out.push_back(e);
        // For seq 1 the extra cars get keys 150 and 151, clear of the keys EffectCases counts up
        // from 100 as long as it returns no more than 50 cases.
        if (e.kind != EFFECT_CAR) continue;
        // The other two cars start from other scales and phases.
        out.push_back(EffectCase{"car2", e.kind, GiftText(e.kind, seq * 100 + 50, 2)});
        out.push_back(EffectCase{"car3", e.kind, GiftText(e.kind, seq * 100 + 51, 3)});
    }
    return out;
}

std::int64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {
bool WallWorkClock() {
    // Read once per process, so WorkNs and WorkClockName agree even if the environment changes
    // later.
    static const bool wall = [] {
        const char* v = std::getenv("GIFTFX_BENCH_CLOCK");
        return v && std::strcmp(v, "wall") == 0;
    }();
    return wall;
}
}  // namespace

// Only the difference of two readings taken on the same thread means anything. Thread CPU time
// stands still while the thread sleeps or waits.
std::int64_t WorkNs() {
    if (WallWorkClock()) return NowNs();
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* WorkClockName() { return WallWorkClock() ? "wall" : "thread_cpu"; }

std::string MakeTempDir(const char* tag) {
    std::string tmpl = std::string("/tmp/giftfx-bench-") + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* d = ::mkdtemp(buf.data());
    return d ? std::string(d) : std::string();
}

void RemoveTree(const std::string& dir) {
    // The length test refuses a bare "/tmp/", and the empty name of a failed MakeTempDir is
    // refused as well. The walk visits contents before their folder, since remove fails on a
    // folder that is not empty, and it removes symbolic links without following them.
    if (dir.size() < 6 || dir.rfind("/tmp/", 0) != 0) return;  // only what MakeTempDir made
    ::nftw(
        dir.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

Child::~Child() {
    if (m_pid > 0) Stop(1000);
    if (m_outFd >= 0) ::close(m_outFd);
    if (m_errFd >= 0) ::close(m_errFd);
}

bool Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* error) {
    int outPipe[2], errPipe[2];
    // Close-on-exec drops the original pipe ends in the started program; the dup2 copies on stdout
    // and stderr lack the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    // Everything that allocates is done before the fork, which leaves the child only dup2, execve
    // and _exit to call.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const std::string& e : env) envStore.push_back(e);
    // Pointers are taken once envStore is complete; a later push_back could move the strings and
    // leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    m_startNs = NowNs();
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (error) *error = std::strerror(errno);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        return false;
    }
    // A program that can't be executed does not make Start fail: the child exits with 127, which
    // Wait reports later.
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent's write ends are closed by now; while one stayed open, reading would never reach
    // the end of the output.
    m_pid = pid;
    m_outFd = outPipe[0];
    m_errFd = errPipe[0];
    return true;
}

// Both pipes are read whichever stream is asked for, so the child can't block on a full one. Lines
// of the other stream stay in its buffer until a call asks for it, and only then reach Output().
// Text after the matching line is kept for the next call.
std::string Child::WaitForLine(const std::string& needle, int timeoutMs, bool fromStdout) {
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
    std::string& buf = fromStdout ? m_outBuf : m_errBuf;
    for (;;) {
        // Lines already read first.
        std::size_t nl;
        while ((nl = buf.find('\n')) != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            m_out += line + "\n";
            if (line.find(needle) != std::string::npos) return line;
        }
        const std::int64_t left = deadline - NowNs();
        // Checked after the buffered lines, so even a timeout of 0 finds a line that was already
        // read.
        if (left <= 0 || (m_outFd < 0 && m_errFd < 0)) return {};
        // A pipe at its end is closed and left out (poll ignores negative descriptors).
        pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
        // Rounded up: with 400000 ns left the division gives 0, and poll would return at once
        // again and again until the deadline.
        const int n = ::poll(fds, 2, static_cast<int>(left / 1000000) + 1);
        if (n < 0 && errno != EINTR) return {};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t r = ::read(fds[i].fd, chunk, sizeof chunk);
            int& fd = i == 0 ? m_outFd : m_errFd;
            if (r > 0) {
                (i == 0 ? m_outBuf : m_errBuf).append(chunk, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
    }
}

int Child::Wait(int timeoutMs) {
    if (m_pid <= 0) return m_status;
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Forget the process once it is reaped: the system may give its number to another one,
            // which Stop must not signal.
            m_pid = -1;
            // A signal's end is told as a shell does: SIGTERM, 15, gives 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (r < 0 || NowNs() >= deadline) return -1;
        ::usleep(2000);
    }
}

int Child::Stop(int graceMs) {
    // Already reaped or never started: the kept status is returned and nothing is signalled, so a
    // second Stop does no harm.
    if (m_pid <= 0) return m_status;
    ::kill(m_pid, SIGTERM);
    if (Wait(graceMs) >= 0) return m_status;
    ::kill(m_pid, SIGKILL);
    // SIGKILL can't be caught, but the child must still be reaped; the limit keeps a stuck one
    // from hanging the benchmark.
    return Wait(5000);
}

std::vector<std::string> InstanceEnv::Vars(bool log) const {
    // Every text queued on its own, as the figures have always been taken (no backlog budget, no
    // combos of the same sender's texts).
    return {"XDG_RUNTIME_DIR=" + runtimeDir, "GIFTFX_SHM_NAME=" + shmName, "GIFTFX_BACKEND=headless",
            log ? "GIFTFX_LOG=1" : "GIFTFX_LOG=0", "GIFTFX_BACKLOG_SECONDS=0", "GIFTFX_COMBO=0"};
}

std::string InstanceEnv::SocketPath() const { return runtimeDir + "/" + shmName + ".sock"; }

InstanceEnv MakeInstanceEnv(const char* tag) {
    InstanceEnv env;
    env.runtimeDir = MakeTempDir(tag);
    // The process number keeps the names of benchmarks running at the same time apart.
    env.shmName = std::string("giftfx-bench-") + tag + "-" + std::to_string(::getpid());
    return env;
}

void DropInstanceEnv(const InstanceEnv& env) {
    // The shared block outlives its instance by design; a benchmark's own block goes with it.
    ::shm_unlink(("/" + env.shmName).c_str());
    RemoveTree(env.runtimeDir);
}

long PeakRssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    // Reads the first word of each line and skips the rest until "VmHWM:" turns up. A process that
    // has gone leaves the stream unopened, so the loop does not run and the result is -1.
    while (in >> key) {
        if (key == "VmHWM:") {
            long kib = -1;
            in >> kib;
            return kib;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return -1;
}

}  // namespace bench
