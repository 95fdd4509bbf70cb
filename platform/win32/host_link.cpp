// Windows: the host sends WM_COPYDATA straight to the window whose handle the instance published;
// the window backend makes each a HostMessage at its edge (win32_backend.cpp) and hands it to the
// sink set here, while the sender waits.
#include "platform/host_link.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/shared_memory.h"
#include "platform/win32/host_objects.h"
#include "platform/window_backend.h"

namespace platform {
namespace {

// How long a second instance waits for the running one to take its text.
constexpr unsigned HAND_ON_TIMEOUT_MS = 15000;

class CopyDataHostLink final : public HostLink {
public:
    CopyDataHostLink(WindowBackend& backend, HostMessageSink sink, HostStatusSource status) : m_backend(backend) {
        m_backend.SetHostMessageSink(std::move(sink));
        m_backend.SetHostStatusSource(std::move(status));
    }
    // Each text was answered when it arrived: nothing is owed.
    ~CopyDataHostLink() override {
        m_backend.SetHostMessageSink(nullptr);
        m_backend.SetHostStatusSource(nullptr);
    }
    // Nothing to shut: from the close decision the window itself answers texts Closing.
    void CloseDoor() override {}

private:
    WindowBackend& m_backend;
};

}  // namespace

std::unique_ptr<HostLink> HostLink::Start(EventLoop& /*loop*/, WindowBackend& backend, std::uint32_t published,
                                          HostMessageSink sink, HostStatusSource status) {
    if (g_hInstanceMutex == kNoHandle) {
        Log("host link not started: the single-instance mutex is not held");
        return nullptr;
    }
    Log("listening window=%u", published);
    return std::make_unique<CopyDataHostLink>(backend, std::move(sink), std::move(status));
}

HandOnResult HandTextOn(const std::string& bytes, std::uint32_t* answer, std::string* error) {
    void* hwnd = PublishedWindow();
    if (hwnd == nullptr) return HandOnResult::NoInstance;
    // As a host sends it: the text with its NUL, cut to what one message carries.
    const std::size_t size = std::min(bytes.size() + 1, kHostMaxData);
    std::intptr_t result = 0;
    unsigned long code = 0;
    switch (SendCopyDataMessage(hwnd, 0, bytes.c_str(), size, HAND_ON_TIMEOUT_MS, &result, &code)) {
        case CopyDataOutcome::Answered:
            break;
        case CopyDataOutcome::NoWindow:
            return HandOnResult::NoInstance;
        case CopyDataOutcome::NoAnswer:
            if (error) *error = "no answer from the running instance (error " + std::to_string(code) + ")";
            return HandOnResult::Failed;
    }
    *answer = static_cast<std::uint32_t>(result);
    return *answer == static_cast<std::uint32_t>(HostReply::Closing) ? HandOnResult::Closing : HandOnResult::Answered;
}

}  // namespace platform
