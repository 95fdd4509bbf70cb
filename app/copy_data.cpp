// The road every host text takes to the window, on every platform.
#include <cstring>
#include <vector>

#include "app/host_link.h"
#include "platform/messages.h"

platform::LRESULT SendCopyData(platform::EventLoop& loop, platform::WindowId hwnd, std::uint32_t wParam,
                               std::uint32_t dwData, const void* data, std::size_t size) {
    std::vector<std::uint8_t> copy(size + 1, 0);
    if (size > 0) std::memcpy(copy.data(), data, size);
    platform::COPYDATASTRUCT cds;
    cds.dwData = dwData;
    cds.cbData = static_cast<std::uint32_t>(size);
    cds.lpData = copy.data();
    return loop.SendMessage(hwnd, platform::WM_COPYDATA, wParam, reinterpret_cast<platform::LPARAM>(&cds));
}
