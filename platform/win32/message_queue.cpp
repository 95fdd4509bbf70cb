// The thread's message queue: waiting on it, delivering it, and the console's control events.
#include <windows.h>

#include <csignal>
#include <map>

#include "platform/win32/win32_native.h"

namespace platform::win32 {

namespace {

// Posted to the loop's thread by the console's handler thread.
constexpr UINT kConsoleControlMessage = WM_APP + 0x100;

std::map<UINT, std::function<void(std::uintptr_t)>>& ThreadHandlers() {
    static std::map<UINT, std::function<void(std::uintptr_t)>> handlers;
    return handlers;
}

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

DWORD Milliseconds(std::int64_t timeoutMs) {
    return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs > 0x7FFFFFFE ? 0x7FFFFFFE : timeoutMs);
}

}  // namespace

void SleepMs(std::int64_t timeoutMs) {
    if (timeoutMs != 0) ::Sleep(Milliseconds(timeoutMs));
}

bool WaitForMessages(std::int64_t timeoutMs) {
    const DWORD ms = Milliseconds(timeoutMs);
    // MWMO_INPUTAVAILABLE: input already in the queue counts too, not only input new since the last look.
    return ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == nullptr) {
            auto it = ThreadHandlers().find(msg.message);
            if (it != ThreadHandlers().end()) {
                // Copied: the handler may replace itself.
                const std::function<void(std::uintptr_t)> handler = it->second;
                handler(msg.wParam);
            }
            continue;
        }
        ::DispatchMessageW(&msg);
    }
}

void SetThreadMessageHandler(std::uint32_t msg, std::function<void(std::uintptr_t wParam)> handler) {
    if (handler)
        ThreadHandlers()[msg] = std::move(handler);
    else
        ThreadHandlers().erase(msg);
}

bool WatchConsoleControl(std::function<void(int)> onEvent) {
    if (!onEvent) {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        SetThreadMessageHandler(kConsoleControlMessage, nullptr);
        g_onConsole = nullptr;
        return true;
    }
    g_onConsole = std::move(onEvent);
    g_consoleThread = ::GetCurrentThreadId();
    // A GUI program gets no console of its own: started from one (a person's command prompt), it
    // joins it, so that Ctrl+C there and closing it reach the handler. Started by a host, there is none.
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    // Ctrl+C may have been set to be ignored by whoever started this process: this one handles it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    // A thread has a queue only once it has asked for one: make sure posts to it are kept.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetThreadMessageHandler(kConsoleControlMessage, [](std::uintptr_t sig) {
        const std::function<void(int)> cb = g_onConsole;
        if (cb) cb(static_cast<int>(sig));
    });
    return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}

void HighResolutionTimer(bool on) {
    static int count = 0;
    if (on && count++ == 0) ::timeBeginPeriod(1);
    if (!on && count > 0 && --count == 0) ::timeEndPeriod(1);
}

}  // namespace platform::win32
