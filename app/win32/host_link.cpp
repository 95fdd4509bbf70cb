// Windows: the host sends WM_COPYDATA straight to the window whose handle the instance published;
// the window backend hands each such message here while the sender waits.
#include "app/host_link.h"

#include <algorithm>

#include "app/shared_memory.h"
#include "kit/paint_manager.h"
#include "platform/log.h"
#include "platform/win32/host_objects.h"
#include "platform/window_backend.h"

namespace {

platform::WindowBackend* g_pBackend = nullptr;

// How long a second instance waits for the running one to take its text.
constexpr unsigned HAND_ON_TIMEOUT_MS = 15000;

}  // namespace

bool StartHostLink(platform::EventLoop& loop, platform::WindowId hwnd) {
    if (g_hInstanceMutex == platform::kNoHandle) {
        platform::Log("host link not started: the single-instance mutex is not held");
        return false;
    }
    platform::WindowBackend* backend = kit::CPaintManagerUI::GetPlatform().backend;
    if (backend == nullptr) return false;
    g_pBackend = backend;
    backend->SetHostMessageHandler(
        [&loop](platform::WindowId id, platform::WPARAM wParam, const platform::COPYDATASTRUCT& data) {
            return AnswerCopyData(loop, id, wParam, data);
        });
    platform::Log("listening window=%u", backend->NativeHandle(hwnd));
    return true;
}

// Nothing to shut: from the close decision the window itself answers texts Closing.
void CloseHostDoor() {}

HandOnResult HandTextOn(const std::string& bytes, std::uint32_t* answer, std::string* error) {
    void* hwnd = platform::PublishedWindow();
    if (hwnd == nullptr) return HandOnResult::NoInstance;
    // As a host sends it: the text with its NUL, cut to what one message carries.
    const std::size_t size = std::min(bytes.size() + 1, platform::kHostMaxData);
    std::intptr_t result = 0;
    unsigned long code = 0;
    switch (platform::SendCopyDataMessage(hwnd, 0, bytes.c_str(), size, HAND_ON_TIMEOUT_MS, &result, &code)) {
        case platform::CopyDataOutcome::Answered:
            break;
        case platform::CopyDataOutcome::NoWindow:
            return HandOnResult::NoInstance;
        case platform::CopyDataOutcome::NoAnswer:
            if (error) *error = "no answer from the running instance (error " + std::to_string(code) + ")";
            return HandOnResult::Failed;
    }
    *answer = static_cast<std::uint32_t>(result);
    return *answer == static_cast<std::uint32_t>(platform::HostReply::Closing) ? HandOnResult::Closing
                                                                                : HandOnResult::Answered;
}

// A queued text's sender was answered when its text was queued: nobody waits for the outcome.
void AnswerHostText(std::uint64_t /*nTicket*/, platform::HostReply /*reply*/) {}

void StopHostLink() {
    if (g_pBackend == nullptr) return;
    g_pBackend->SetHostMessageHandler(nullptr);
    g_pBackend = nullptr;
}
