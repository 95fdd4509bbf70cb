// The starter's console: joining it, and its control events (Ctrl+C, Ctrl+Break, closing it).
#include "platform/console.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "platform/win32/win32_native.h"

namespace platform {

namespace {

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN; }

}  // namespace

void JoinStarterConsole() {
    static bool done = false;
    if (done) return;
    done = true;
    const bool hadStdout = Usable(::GetStdHandle(STD_OUTPUT_HANDLE));
    const bool hadStderr = Usable(::GetStdHandle(STD_ERROR_HANDLE));
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The C library set its streams up before there was a console: connect those that had nothing.
    if (!hadStdout) std::freopen("CONOUT$", "w", stdout);
    if (!hadStderr) std::freopen("CONOUT$", "w", stderr);
}

namespace win32 {

namespace {

// Posted to the loop's thread by the console's handler thread.
constexpr UINT kConsoleControlMessage = WM_APP + 0x100;

// Read by the handler thread: set before the handler is installed, never changed while it is.
DWORD g_consoleThread = 0;
std::function<void(int)> g_onConsole;

BOOL WINAPI OnConsoleControl(DWORD type) {
    int sig = SIGTERM;
    if (type == CTRL_C_EVENT) sig = SIGINT;
    if (type == CTRL_BREAK_EVENT) sig = SIGBREAK;
    ::PostThreadMessageW(g_consoleThread, kConsoleControlMessage, static_cast<WPARAM>(sig), 0);
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
    // Closing the console, logoff, shutdown: the process ends when this returns. Give the loop the
    // system's grace time to close orderly; its exit ends this thread too.
    ::Sleep(4500);
    return TRUE;
}

}  // namespace

bool WatchConsoleControl(std::function<void(int)> onEvent) {
    if (!onEvent) {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        SetThreadMessageHandler(kConsoleControlMessage, nullptr);
        g_onConsole = nullptr;
        return true;
    }
    g_onConsole = std::move(onEvent);
    g_consoleThread = ::GetCurrentThreadId();
    JoinStarterConsole();
    // A thread has a queue only once it has asked for one: make sure posts to it are kept.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetThreadMessageHandler(kConsoleControlMessage, [](std::uintptr_t sig) {
        const std::function<void(int)> cb = g_onConsole;
        if (cb) cb(static_cast<int>(sig));
    });
    // Ctrl+C may have been set to be ignored by whoever started this process: this one handles it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}

}  // namespace win32

}  // namespace platform
