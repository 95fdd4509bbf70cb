#pragma once
// Shared pieces of the host-link tests: private folders and names, a loop that keeps turning,
// and child processes with their output.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_loop.h"

namespace hostlink_test {

/// A fresh folder of mode 0700 under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

/// A shared-memory name no other test run uses; unlinked on destruction.
class UniqueBlockName {
public:
    UniqueBlockName();
    ~UniqueBlockName();
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

/// Runs the loop (kept awake by a 5 ms timer) until pred() holds or timeoutMs passes.
bool RunFor(platform::EventLoop& loop, const std::function<bool()>& pred, int timeoutMs);

/// Polls pred() every few milliseconds without a loop (for process tests).
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);

struct Child {
    pid_t pid = -1;
    int outFd = -1;  // the child's stdout and stderr, read end
    std::string output;
    int status = -1;  // waitpid status once reaped
    bool Exited() const;
    int ExitCode() const;
};

/// Starts path with args and the current environment plus the given overrides (value nullptr
/// removes the variable). stdout and stderr go to one pipe.
Child Spawn(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, const char*>>& env);
/// Reads what is available, and reaps the child once it has ended; true when it has.
bool Poll(Child& child);
/// Waits up to timeoutMs for the child to end (kills it with SIGKILL after that).
bool WaitExit(Child& child, int timeoutMs);

/// Shared-memory object helpers (name without the leading slash).
bool ShmExists(const std::string& name);
std::vector<std::uint8_t> ShmRead(const std::string& name);
void ShmCreate(const std::string& name, const std::vector<std::uint8_t>& bytes);

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes);

}  // namespace hostlink_test
