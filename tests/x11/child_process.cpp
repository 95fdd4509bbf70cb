/*
 * Forks and execs one child at a time and polls for its exit. The methods share m_pid: it is above
 * 0 from a successful fork until Wait reaps the child and sets it to -1, after which Wait, Stop
 * and Kill return at once. Start calls Stop first, so a second Start ends the earlier child.
 */
#include "tests/x11/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace giftfx::test {

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputPath,
                         int keepFd) {
    Stop();
    m_exitCode = -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null pointer to end the list; the others point into argv's own strings.
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid > 0) {
        m_pid = pid;
        return true;
    }
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    // Clears close-on-exec, which would otherwise close keepFd at execvp.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    // Its own process group: signals meant for the test runner don't reach it.
    setpgid(0, 0);
    execvp(args[0], args.data());
    // Start has already returned true in the parent, so a failed exec shows up only as exit code
    // 127.
    _exit(127);
}

bool ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) return true;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // A child ended by SIGKILL (9) gives 137.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
            return true;
        }
        // Already reaped elsewhere: the status is lost and m_exitCode stays -1.
        if (r < 0 && errno == ECHILD) {
            m_pid = -1;
            return true;
        }
        // Checked after waitpid, so a zero timeout still polls once.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    if (!Wait(std::chrono::seconds(5))) Kill();
}

void ChildProcess::Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    Wait(std::chrono::seconds(5));
}

}  // namespace giftfx::test
