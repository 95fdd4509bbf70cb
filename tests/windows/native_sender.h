#pragma once
// What another process does to the overlay window, done from another thread of the test (a message
// sent from another thread waits in the window thread's queue as one from another process does).
// Kept apart from the platform's headers: <windows.h> defines their message names as macros.
#include <cstddef>
#include <cstdint>
#include <future>

namespace testing_win32 {

struct SendOutcome {
    bool delivered = false;  ///< SendMessageTimeout returned (not timed out)
    std::intptr_t result = 0;
};

/// Sends WM_COPYDATA (wParam; dwData, the bytes) to window from a new thread.
std::future<SendOutcome> SendCopyDataFromThread(std::uint32_t window, std::uintptr_t wParam, std::uintptr_t dwData,
                                                const void* bytes, std::uint32_t size);
/// Posts WM_CLOSE to window, as another process may.
bool PostNativeClose(std::uint32_t window);

}  // namespace testing_win32
