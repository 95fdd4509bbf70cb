// Windows: the running instance publishes its window handle at the start of the paging-file mapping
// "kvGiftEffectShare"; a text reaches it as WM_COPYDATA.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tools/send/delivery.h"

namespace delivery {

const std::size_t kMaxData = 64 * 1024;
const char* const kInstanceHelp =
    "The instance is found through the shared mapping \"kvGiftEffectShare\", which holds its\n"
    "window handle.\n";

namespace {

constexpr wchar_t kMappingName[] = L"kvGiftEffectShare";

/// The published handle, or null when no instance published one.
HWND PublishedWindow() {
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName);
    if (!mapping) return nullptr;
    HWND hwnd = nullptr;
    if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4)) {
        std::uint32_t value = 0;
        std::memcpy(&value, view, 4);
        ::UnmapViewOfFile(view);
        hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    }
    ::CloseHandle(mapping);
    return hwnd && ::IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace

int Deliver(std::uint32_t wParam, const std::string& text, bool withText) {
    HWND hwnd = PublishedWindow();
    if (!hwnd) return Fail(kExitNoInstance, "no running instance");
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = withText ? static_cast<DWORD>(text.size() + 1) : 0;
    data.lpData = withText ? const_cast<char*>(text.c_str()) : nullptr;
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                               kTimeoutMs, &result))
        return Fail(kExitFailed, "the instance did not answer (error " + std::to_string(::GetLastError()) + ")");
    if (result != 0) return Fail(kExitFailed, "the instance answered " + std::to_string(result));
    return kExitDelivered;
}

// Starting an instance comes with the Windows host link; until then --start only delivers.
int StartOrDeliver(const std::string& text) { return Deliver(0, text, true); }

int Status() {
    HWND hwnd = PublishedWindow();
    if (!hwnd) {
        std::printf("running: no\n");
        return Fail(kExitNoInstance, "no running instance");
    }
    const auto handle = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hwnd));
    std::printf("running: yes\nhandle: %u (0x%08x) in shared mapping kvGiftEffectShare\n", handle, handle);
    return kExitDelivered;
}

}  // namespace delivery
