/*
 * Sends to a window by its 32-bit id, either blocking a separate thread until the answer or
 * queueing and returning.
 */
#include "tests/windows/native_sender.h"

#include <windows.h>

namespace testing_win32 {

namespace {
// Sign-extends the id, as 64-bit Windows does with handles: 0x80000000 becomes 0xFFFFFFFF80000000.
HWND Hwnd(std::uint32_t window) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window))); }
}  // namespace

std::future<SendOutcome> SendCopyDataFromThread(std::uint32_t window, std::uintptr_t wParam, std::uintptr_t dwData,
                                                const void* bytes, std::uint32_t size) {
    // Captures the pointer, not the bytes: the caller's buffer must live until the future is
    // ready, at most about ten seconds.
    return std::async(std::launch::async, [=] {
        COPYDATASTRUCT cds{};
        cds.dwData = dwData;
        cds.cbData = size;
        cds.lpData = const_cast<void*>(bytes);
        DWORD_PTR result = 0;
        SendOutcome out;
        out.delivered = ::SendMessageTimeoutW(Hwnd(window), WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&cds),
                                              SMTO_NORMAL, 10000, &result) != 0;
        out.result = static_cast<std::intptr_t>(result);
        return out;
    });
}

bool PostNativeClose(std::uint32_t window) { return ::PostMessageW(Hwnd(window), WM_CLOSE, 0, 0) != FALSE; }

}  // namespace testing_win32
