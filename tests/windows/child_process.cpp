/*
 * Runs a program from the test executable's own folder with its output and error streams joined in
 * one pipe, and lets a test wait for text or for the exit. Start makes the pipe and the process;
 * Poll moves what has arrived into m_output, which WaitOutput and Count search. No thread reads in
 * the background, so the waits do the draining themselves.
 */
#include "tests/windows/child_process.h"

namespace windows_test {

// Keeps the trailing separator, so a file name can be appended directly: C:\t\bin\a.exe gives
// C:\t\bin\.
std::wstring BinFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

ChildProcess::~ChildProcess() {
    Kill();
    if (m_process) ::CloseHandle(m_process);
    if (m_read) ::CloseHandle(m_read);
}

bool ChildProcess::Start(const std::wstring& program, const std::wstring& args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!::CreatePipe(&m_read, &write, &sa, 1 << 16)) return false;
    ::SetHandleInformation(m_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = write;
    si.hStdError = write;
    const std::wstring path = BinFolder() + program;
    // CreateProcessW may write to its command line, hence the mutable string; the quotes keep a
    // path with spaces one argument.
    std::wstring commandLine = L"\"" + path + L"\" " + args;
    PROCESS_INFORMATION pi{};
    const BOOL ok = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                     &si, &pi);
    ::CloseHandle(write);  // the child's copy is the only writer left: the pipe ends with the child
    if (!ok) return false;
    ::CloseHandle(pi.hThread);
    m_process = pi.hProcess;
    m_pid = pi.dwProcessId;
    return true;
}

// True once the pipe has ended, false when it is merely empty; peeking first keeps ReadFile from
// blocking.
bool ChildProcess::Poll() {
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_read, nullptr, 0, nullptr, &available, nullptr)) return true;  // ended
        if (available == 0) return false;
        char buf[4096];
        DWORD got = 0;
        if (!::ReadFile(m_read, buf, available < sizeof buf ? available : sizeof buf, &got, nullptr)) return true;
        m_output.append(buf, got);
    }
}

std::size_t ChildProcess::WaitOutput(const std::string& what, int timeoutMs, std::size_t from) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        // Polled before the search, so a child's last words are still found after it ends. The
        // result is the offset past the match, usable as the next `from`.
        const bool ended = Poll();
        const std::size_t at = m_output.find(what, from);
        if (at != std::string::npos) return at + what.size();
        if (ended || ::GetTickCount64() >= end) return std::string::npos;
        ::Sleep(10);
    }
}

bool ChildProcess::WaitExit(int timeoutMs) {
    if (!m_process) return true;
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        // Drained while waiting: a child blocked on a full pipe would never exit.
        Poll();
        if (::WaitForSingleObject(m_process, 10) == WAIT_OBJECT_0) {
            Poll();
            return true;
        }
        if (::GetTickCount64() >= end) return false;
    }
}

void ChildProcess::Kill() {
    if (!m_process) return;
    if (::WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(m_process, 99);
        ::WaitForSingleObject(m_process, 5000);
    }
}

DWORD ChildProcess::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (m_process) ::GetExitCodeProcess(m_process, &code);
    return code;
}

std::size_t ChildProcess::Count(const std::string& what) const {
    std::size_t n = 0;
    // Steps by one, so overlapping matches count: "aa" occurs twice in "aaa".
    for (std::size_t at = m_output.find(what); at != std::string::npos; at = m_output.find(what, at + 1)) ++n;
    return n;
}

}  // namespace windows_test
