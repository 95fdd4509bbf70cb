// POSIX: the running instance listens on its host socket in the runtime folder; the shared block
// holds the window handle it published.
#include <cstdio>

#include "platform/executable_path.h"
#include "platform/host_reply.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/process_start.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"
#include "tools/send/delivery.h"

namespace delivery {

const std::size_t kMaxData = platform::kHostMaxData;
const char* const kInstanceHelp =
    "The instance is found in $XDG_RUNTIME_DIR (or /tmp/giftfx-UID); GIFTFX_SHM_NAME selects\n"
    "an instance started with the same setting (tests and integration). Texts are sent as they\n"
    "are given, in the locale's character set.\n"
    "\n";
const char* const kAnswerHelp =
    "The instance answers each text once it has processed it; the answer is printed in words:\n"
    "  0  accepted                  handed to the effect stage (for --clear: done)\n"
    "  1  rejected: too few fields  fewer than 8 ';'-separated fields\n"
    "  2  rejected: duplicate key   its three key numbers were accepted before\n"
    "  3  rejected: not ready       the instance had no effect stage yet\n"
    "  4  closing                   the instance is going away and took nothing: start a new one\n"
    "  6  busy                      more play time waits than the backlog budget allows: the text\n"
    "                               was not queued (its key is recorded); show the gift in the chat\n"
    "\n"
    "With --start, when a giftfx is started for the text (also when the running one went away\n"
    "without an answer), \"started: ...\" is printed instead; that giftfx keeps this tool's\n"
    "stdout and stderr.\n"
    "\n";

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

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

/// Sends one message and reads its answer; 0 with the answer, else the exit code.
int Exchange(std::uint32_t wParam, const std::string& text, bool withText, std::uint32_t* answer) {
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
    if (!client.Call(wParam, 0, data, size, kTimeoutMs, answer, &error)) return Fail(kExitFailed, error);
    return 0;
}

}  // namespace

int Deliver(std::uint32_t wParam, const std::string& text, bool withText) {
    std::uint32_t answer = 0;
    if (const int rc = Exchange(wParam, text, withText, &answer)) return rc;
    return Report(answer);
}

/// --start: the running instance takes the text, or a new giftfx is started with it.
int StartOrDeliver(const std::string& text) {
    std::uint32_t answer = 0;
    {
        // Without an instance Exchange says so on stderr; here that is the ordinary case.
        std::string error;
        const auto dir = platform::RuntimeDir(false, &error);
        if (dir) {
            platform::HostSocketClient probe;
            const auto found =
                probe.Connect(platform::HostSocketPath(*dir, platform::SharedBlockName()), kTimeoutMs, &error);
            if (found == platform::HostSocketClient::Result::Failed) return Fail(kExitFailed, error);
            if (found == platform::HostSocketClient::Result::Ok) {
                // An instance that ends without answering never took the text (it answers all it
                // read): a new one is started for it, as for closing.
                if (probe.Call(0, 0, text.c_str(), text.size() + 1, kTimeoutMs, &answer, &error)) {
                    if (answer != static_cast<std::uint32_t>(platform::HostReply::Closing)) return Report(answer);
                } else {
                    std::fprintf(stderr, "giftfx-send: the instance went away without an answer (%s)\n",
                                 error.c_str());
                }
            }
        }
    }
    const std::string program = platform::ExecutableFolder() + "giftfx";
    std::string error;
    const int pid = platform::StartDetached(program, {text}, &error);
    if (pid < 0) return Fail(kExitFailed, "cannot start giftfx: " + error);
    std::printf("started: %s (pid %d) plays the text\n", program.c_str(), pid);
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
    std::uint8_t record[platform::kHostReplySize + platform::kHostStatusFields * 4];
    bool told = false;
    if (connected == platform::HostSocketClient::Result::Ok) {
        told = client.Send(platform::kHostStatusWParam, platform::kHostStatusDwData, nullptr, 0, &error) &&
               client.ReadRecord(kTimeoutMs, record, sizeof record, &error);
    }
    client.Disconnect();
    if (connected == platform::HostSocketClient::Result::Ok) {
        std::printf("running: yes (%s)\n", target.socketPath.c_str());
        // The block keeps the last handle written after its instance ends: only a running
        // instance's handle is worth showing.
        std::uint32_t handle = 0;
        std::string blockError;
        if (platform::ReadSharedBlockHandle(target.blockName, &handle, &blockError)) {
            std::printf("handle: %u (0x%08x) in shared block %s\n", handle, handle, target.blockName.c_str());
        } else {
            std::printf("handle: none (%s)\n", blockError.c_str());
        }
        if (!told) return Fail(kExitFailed, "the instance did not tell its status: " + error);
        platform::HostStatus status;
        for (std::uint32_t i = 0; i < platform::kHostStatusFields; ++i) {
            platform::SetHostStatusValue(status, static_cast<platform::HostStatusField>(i),
                                         platform::GetLe32(record + platform::kHostReplySize + i * 4));
        }
        PrintStatus(status);
    } else {
        std::printf("running: no\n");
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
