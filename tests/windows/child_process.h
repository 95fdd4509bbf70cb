#pragma once
// A program started by a Windows test: its stdout and stderr collected through one pipe, waited for
// with a timeout, and never left behind.
#include <windows.h>

#include <string>

namespace windows_test {

/// The folder of the test executable, where the programs under test are built (ends in '\').
std::wstring BinFolder();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts BinFolder() + program with the command line "PROGRAM" args (args verbatim); it
    /// inherits this process's environment. False when it can't be started.
    bool Start(const std::wstring& program, const std::wstring& args);
    /// Reads what the child wrote so far; true once it has ended and nothing more can come.
    bool Poll();
    /// Waits until the output holds what, from byte from on; the position just after it, or npos.
    std::size_t WaitOutput(const std::string& what, int timeoutMs, std::size_t from = 0);
    /// Waits for the end; true when it ended within timeoutMs.
    bool WaitExit(int timeoutMs);
    void Kill();

    DWORD Pid() const { return m_pid; }
    /// The exit code once ended; STILL_ACTIVE before.
    DWORD ExitCode() const;
    const std::string& Output() const { return m_output; }
    /// How often what occurs in the output.
    std::size_t Count(const std::string& what) const;

private:
    HANDLE m_process = nullptr;
    HANDLE m_read = nullptr;
    DWORD m_pid = 0;
    std::string m_output;
};

}  // namespace windows_test
