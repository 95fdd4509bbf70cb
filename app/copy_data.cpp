// The road every host text takes to the window, on every platform.
#include <cstring>
#include <vector>

#include "app/copydata_result.h"
#include "app/host_link.h"
#include "platform/log.h"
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

platform::LRESULT AnswerCopyData(platform::EventLoop& loop, platform::WindowId hwnd, platform::WPARAM wParam,
                                 const platform::COPYDATASTRUCT& data) {
    using platform::HostReply;
    if (!loop.IsWindow(hwnd)) return static_cast<platform::LRESULT>(HostReply::Closing);
    // Every wParam but 1 means a text; none of them may pass for the clear command when cut short.
    if (wParam == 1) return SendCopyData(loop, hwnd, 1, 0, nullptr, 0);
    if (data.cbData > platform::kHostMaxData) {
        platform::Log("refused source=copydata reason=oversized bytes=%u", data.cbData);
        return static_cast<platform::LRESULT>(HostReply::RejectedTooLarge);
    }
    const std::size_t size = data.lpData != nullptr ? data.cbData : 0;
    platform::Log("received source=copydata bytes=%zu", size);
    const platform::LRESULT result = SendCopyData(loop, hwnd, 0, 0, data.lpData, size);
    // A queued text's outcome can't be told later: the sender's call has returned by then.
    return result >= COPYDATA_FIRST_TICKET ? 0 : result;
}
