/*
 * Reaches the running instance from another process. PublishedWindow reads the 32-bit handle from
 * the shared block, widens it and checks that it names a window; SendCopyDataMessage then delivers
 * bytes there and sorts the outcome. Nothing is cached, so each lookup opens and closes the
 * mapping anew.
 */
#include "platform/win32/host_objects.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/handle.h"

namespace platform {

void CloseHandle(Handle& handle) {
    if (handle != kNoHandle) ::CloseHandle(handle);
    handle = kNoHandle;
}

std::uint32_t ReadPublishedHandle() {
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, kSharedBlockName);
    if (!mapping) return 0;
    std::uint32_t value = 0;
    if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4)) {
        // One aligned 4-byte load: the instance writes the value with one store.
        value = static_cast<std::uint32_t>(*static_cast<const volatile LONG*>(view));
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(mapping);
    return value;
}

void* HandleFromPublished(std::uint32_t value) {
    // Sign extension restores the upper half on 64-bit: 0xFFFF0001 becomes 0xFFFFFFFFFFFF0001.
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(value)));
}

void* PublishedWindow() {
    const std::uint32_t value = ReadPublishedHandle();
    if (value == 0) return nullptr;
    HWND hwnd = static_cast<HWND>(HandleFromPublished(value));
    // The block can outlive its window while another process keeps the mapping open, so a stale
    // value becomes null.
    return ::IsWindow(hwnd) ? hwnd : nullptr;
}

CopyDataOutcome SendCopyDataMessage(void* hwnd, std::uintptr_t wParam, const void* data, std::size_t size,
                                    unsigned timeoutMs, std::intptr_t* result, unsigned long* error) {
    COPYDATASTRUCT cds{};
    cds.dwData = 0;
    cds.cbData = static_cast<DWORD>(size);
    cds.lpData = size > 0 ? const_cast<void*>(data) : nullptr;
    DWORD_PTR answer = 0;
    ::SetLastError(0);
    if (::SendMessageTimeoutW(static_cast<HWND>(hwnd), WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&cds),
                              SMTO_ABORTIFHUNG, timeoutMs, &answer)) {
        if (result) *result = static_cast<std::intptr_t>(answer);
        return CopyDataOutcome::Answered;
    }
    const DWORD code = ::GetLastError();
    if (error) *error = code;
    // The window may vanish during the wait and leave a different code, so IsWindow is asked as
    // well.
    if (code == ERROR_INVALID_WINDOW_HANDLE || !::IsWindow(static_cast<HWND>(hwnd))) return CopyDataOutcome::NoWindow;
    return CopyDataOutcome::NoAnswer;
}

}  // namespace platform
