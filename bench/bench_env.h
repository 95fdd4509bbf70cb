#pragma once
// Where the benchmarks find the built programs and the sample skin, the gift texts they play, and
// child processes they start (giftfx itself, giftfx-render, the start-up probe).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

/// One effect kind the factory can create, with the text that plays it.
struct EffectCase {
    const char* name;  ///< "balloon", ...
    int kind;
    std::string text;  ///< a gift command text with a unique key (seq)
};

/// The folder of this executable (bin/), ending in '/'.
std::string BinDir();
/// The folder that plays the resource path: the build folder, parent of bin/, ending in '/'.
std::string SkinRoot();
/// True when the sample skin has been generated there.
bool SampleSkinPresent();
/// The sample avatar (absolute path) the banner shows; empty when the skin has none.
std::string SampleAvatar();

/// The six kinds in a fixed order, those the factory creates; the keys are (1, 2, seq x 100 + i).
std::vector<EffectCase> EffectCases(int seq = 1);
/// EffectCases and the car's second and third variants ("car2", "car3"): every picture sequence.
std::vector<EffectCase> FrameCases(int seq = 1);
/// The gift command text of a kind, with key (1, 2, seq).
std::string GiftText(int kind, int seq, int variant = 1);

/// Monotonic nanoseconds.
std::int64_t NowNs();
/// The clock that times work in this process (frames, decoding): the calling thread's CPU time,
/// so that other processes on a shared machine do not count; GIFTFX_BENCH_CLOCK=wall chooses the
/// monotonic clock instead.
std::int64_t WorkNs();
/// "thread_cpu" or "wall".
const char* WorkClockName();

/// A fresh private folder under /tmp (mode 0700); removed with RemoveTree.
std::string MakeTempDir(const char* tag);
void RemoveTree(const std::string& dir);

/// A child process with its stdout and stderr read through pipes.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// Starts argv[0] (a path) with the extra environment entries ("NAME=value") added.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* error);
    /// The start time (NowNs just before fork).
    std::int64_t StartNs() const { return m_startNs; }
    /// Waits at most timeoutMs for a line on stderr (or stdout) that contains needle; the line, or
    /// empty on timeout or end of output. Lines read on the way are kept in Output().
    std::string WaitForLine(const std::string& needle, int timeoutMs, bool fromStdout = false);
    const std::string& Output() const { return m_out; }
    /// SIGTERM, then SIGKILL after graceMs; returns the exit status (-1 when unknown).
    int Stop(int graceMs = 3000);
    /// Waits at most timeoutMs for the child to end on its own; the status, or -1 on timeout.
    int Wait(int timeoutMs);
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    std::string m_outBuf;
    std::string m_errBuf;
    std::string m_out;
    std::int64_t m_startNs = 0;
    int m_status = -1;
};

/// A private XDG_RUNTIME_DIR and GIFTFX_SHM_NAME for one giftfx instance started by a benchmark.
struct InstanceEnv {
    std::string runtimeDir;
    std::string shmName;
    /// The variables for the child; with log, its diagnostic lines (read them, or the pipe fills).
    std::vector<std::string> Vars(bool log) const;
    std::string SocketPath() const;
};
InstanceEnv MakeInstanceEnv(const char* tag);
void DropInstanceEnv(const InstanceEnv& env);

/// Peak resident set (VmHWM) of a live process in KiB; -1 when it can't be read.
long PeakRssKiB(pid_t pid);

}  // namespace bench
