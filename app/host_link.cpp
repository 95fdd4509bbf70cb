#include "app/host_link.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/shared_memory.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/posix/host_socket_server.h"
#include "platform/posix/runtime_dir.h"

namespace {

// Not a static object: its destructor touches the loop, which is gone by static destruction.
platform::HostSocketServer* g_pHostServer = nullptr;

}  // namespace

bool StartHostLink(platform::EventLoop& loop, platform::WindowId hwnd) {
    if (g_pHostServer != nullptr) return true;
    // Binding removes whatever socket file is there, which is safe only for the lock holder.
    if (g_hInstanceMutex == platform::kNoHandle) {
        platform::Log("host socket not bound: the single-instance lock is not held");
        return false;
    }
    std::string error;
    const auto dir = platform::RuntimeDir(true, &error);
    if (!dir) {
        std::fprintf(stderr, "giftfx: host socket not bound: %s\n", error.c_str());
        return false;
    }
    const std::string path = platform::HostSocketPath(*dir, platform::SharedBlockName());
    auto* server = new platform::HostSocketServer(
        loop, [&loop, hwnd](std::uint32_t wParam, std::uint32_t dwData, const std::uint8_t* data,
                            std::size_t size) {
            platform::Log("received source=socket bytes=%zu", size);
            SendCopyData(loop, hwnd, wParam, dwData, data, size);
        });
    if (!server->Listen(path, &error)) {
        std::fprintf(stderr, "giftfx: host socket not bound: %s\n", error.c_str());
        delete server;
        return false;
    }
    g_pHostServer = server;
    platform::Log("listening path=%s", path.c_str());
    return true;
}

void StopHostLink() {
    if (g_pHostServer == nullptr) return;
    g_pHostServer->Close(true);
    delete g_pHostServer;
    g_pHostServer = nullptr;
}
