/*
 * Finds the folder of the running program as UTF-8 text with its trailing separator, or "./" when
 * Windows gives no usable path.
 */
#include "platform/executable_path.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace platform {

std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return "./";
        // A truncated path returns n equal to the buffer size: 260 of 260 means double and retry.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return "./";  // longer than any Windows path
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return "./";
    return WideToUtf8(path.substr(0, slash + 1));
}

}  // namespace platform
