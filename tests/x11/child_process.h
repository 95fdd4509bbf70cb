#pragma once
// A child process for the display tests: started with extra environment, its output to a file,
// waited for with a timeout, and never left behind.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace giftfx::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts argv[0] (looked up in PATH) with env added to ours; stdout and stderr go to
    /// outputPath. keepFd stays open in the child. False when fork fails.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& outputPath, int keepFd = -1);
    /// Waits for the exit; true when it ended within timeout (then ExitCode() is known).
    bool Wait(std::chrono::milliseconds timeout);
    /// SIGTERM, then SIGKILL if it does not go within 5 s. Safe when already gone.
    void Stop();
    void Kill();

    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    /// The exit status, or 128 + signal number when a signal ended it; -1 while unknown.
    int ExitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    int m_exitCode = -1;
};

std::string ReadTextFile(const std::string& path);

}  // namespace giftfx::test
