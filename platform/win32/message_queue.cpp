// The thread's message queue: waiting on it and delivering it; the timer resolution.
#include <windows.h>

#include <map>

#include "platform/win32/win32_native.h"

namespace platform::win32 {

namespace {

std::map<UINT, std::function<void(std::uintptr_t)>>& ThreadHandlers() {
    static std::map<UINT, std::function<void(std::uintptr_t)>> handlers;
    return handlers;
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

void HighResolutionTimer(bool on) {
    static int count = 0;
    if (on && count++ == 0) ::timeBeginPeriod(1);
    if (!on && count > 0 && --count == 0) ::timeEndPeriod(1);
}

}  // namespace platform::win32
