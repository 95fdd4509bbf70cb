#include <cstdio>

#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"
#include "tools/send/delivery.h"

namespace delivery {

const std::size_t kMaxData = platform::kHostMaxData;
const char* const kInstanceHelp =
    "The instance is found in $XDG_RUNTIME_DIR (or /tmp/giftfx-UID); GIFTFX_SHM_NAME selects\n"
    "an instance started with the same setting (tests and integration).\n";

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "giftfx-send: %s\n", message.c_str());
    return code;
}

namespace {

struct Target {
    std::string socketPath;
    std::string blockName;
};

/// Finds the socket without creating anything; 0 when found, else the exit code.
int FindTarget(Target* target) {
    std::string error;
    const auto dir = platform::RuntimeDir(false, &error);
    if (!dir) return Fail(kExitNoInstance, "no running instance (" + error + ")");
    target->blockName = platform::SharedBlockName();
    target->socketPath = platform::HostSocketPath(*dir, target->blockName);
    return 0;
}

}  // namespace

int Deliver(std::uint32_t wParam, const std::string& text, bool withText) {
    Target target;
    if (const int rc = FindTarget(&target)) return rc;
    platform::HostSocketClient client;
    std::string error;
    switch (client.Connect(target.socketPath, kTimeoutMs, &error)) {
        case platform::HostSocketClient::Result::Ok:
            break;
        case platform::HostSocketClient::Result::NoInstance:
            return Fail(kExitNoInstance, "no running instance (" + error + ")");
        case platform::HostSocketClient::Result::Failed:
            return Fail(kExitFailed, error);
    }
    // The text travels with its terminating NUL, as a host's copy-data text does.
    const void* data = withText ? text.c_str() : nullptr;
    const std::size_t size = withText ? text.size() + 1 : 0;
    std::uint32_t result = 0;
    if (!client.Call(wParam, 0, data, size, kTimeoutMs, &result, &error)) return Fail(kExitFailed, error);
    if (result != 0) return Fail(kExitFailed, "the instance answered " + std::to_string(result));
    return kExitDelivered;
}

int Status() {
    Target target;
    if (const int rc = FindTarget(&target)) {
        std::printf("running: no\n");
        return rc;
    }
    platform::HostSocketClient client;
    std::string error;
    const auto connected = client.Connect(target.socketPath, kTimeoutMs, &error);
    client.Disconnect();
    std::uint32_t handle = 0;
    std::string blockError;
    const bool haveHandle = platform::ReadSharedBlockHandle(target.blockName, &handle, &blockError);
    if (connected == platform::HostSocketClient::Result::Ok) {
        std::printf("running: yes (%s)\n", target.socketPath.c_str());
    } else {
        std::printf("running: no\n");
    }
    if (haveHandle) {
        std::printf("handle: %u (0x%08x) in shared block %s\n", handle, handle, target.blockName.c_str());
    } else {
        std::printf("handle: none (%s)\n", blockError.c_str());
    }
    switch (connected) {
        case platform::HostSocketClient::Result::Ok:
            return kExitDelivered;
        case platform::HostSocketClient::Result::NoInstance:
            return Fail(kExitNoInstance, "no running instance");
        case platform::HostSocketClient::Result::Failed:
            break;
    }
    return Fail(kExitFailed, error);
}

}  // namespace delivery
