#include "app/host_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "app/copydata_result.h"
#include "app/shared_memory.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/host_socket_server.h"
#include "platform/posix/runtime_dir.h"

namespace {

// Not a static object: its destructor touches the loop, which is gone by static destruction.
platform::HostSocketServer* g_pHostServer = nullptr;
// Host messages whose texts wait in the window's queue: the window's ticket -> the answer owed.
std::map<std::uint64_t, platform::HostSocketServer::ReplyTicket> g_mapAwaiting;

std::optional<std::uint32_t> DeliverCopyData(platform::EventLoop& loop, platform::WindowId hwnd, std::uint32_t wParam,
                                             std::uint32_t dwData, const std::uint8_t* data, std::size_t size,
                                             platform::HostSocketServer::ReplyTicket answer) {
    // The window is gone, or going: nothing sent now can be played by this instance.
    if (!loop.IsWindow(hwnd)) return static_cast<std::uint32_t>(platform::HostReply::Closing);
    platform::Log("received source=socket bytes=%zu", size);
    const platform::LRESULT result = SendCopyData(loop, hwnd, wParam, dwData, data, size);
    if (result >= COPYDATA_FIRST_TICKET) {
        g_mapAwaiting[static_cast<std::uint64_t>(result)] = answer;
        return std::nullopt;  // answered with the text's outcome, once the window has processed it
    }
    return static_cast<std::uint32_t>(result);
}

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
        loop, platform::HostSocketServer::DeferringHandler(
                  [&loop, hwnd](std::uint32_t wParam, std::uint32_t dwData, const std::uint8_t* data, std::size_t size,
                                platform::HostSocketServer::ReplyTicket answer) {
                      return DeliverCopyData(loop, hwnd, wParam, dwData, data, size, answer);
                  }));
    if (!server->Listen(path, &error)) {
        std::fprintf(stderr, "giftfx: host socket not bound: %s\n", error.c_str());
        delete server;
        return false;
    }
    g_pHostServer = server;
    platform::Log("listening path=%s", path.c_str());
    return true;
}

HandOnResult HandTextOn(const std::string& bytes, std::uint32_t* answer, std::string* error) {
    const auto dir = platform::RuntimeDir(false, error);
    if (!dir) return HandOnResult::NoInstance;
    platform::HostSocketClient client;
    switch (client.Connect(platform::HostSocketPath(*dir, platform::SharedBlockName()), 5000, error)) {
        case platform::HostSocketClient::Result::Ok:
            break;
        case platform::HostSocketClient::Result::NoInstance:
            return HandOnResult::NoInstance;
        case platform::HostSocketClient::Result::Failed:
            return HandOnResult::Failed;
    }
    // As a host sends it: the text with its NUL, cut to what one message carries.
    const std::size_t size = std::min(bytes.size() + 1, platform::kHostMaxData);
    if (!client.Call(0, 0, bytes.c_str(), size, 15000, answer, error)) return HandOnResult::Failed;
    return *answer == static_cast<std::uint32_t>(platform::HostReply::Closing) ? HandOnResult::Closing
                                                                                : HandOnResult::Answered;
}

void CloseHostDoor() {
    if (g_pHostServer == nullptr) return;
    // Connections already made stay until their texts are answered (closing, by the window).
    g_pHostServer->StopListening(true);
    platform::Log("socket closed for new hosts");
}

void AnswerHostText(std::uint64_t nTicket, platform::HostReply reply) {
    auto it = g_mapAwaiting.find(nTicket);
    if (it == g_mapAwaiting.end()) return;
    const platform::HostSocketServer::ReplyTicket answer = it->second;
    g_mapAwaiting.erase(it);
    if (g_pHostServer) g_pHostServer->Answer(answer, static_cast<std::uint32_t>(reply));
}

void StopHostLink() {
    if (g_pHostServer == nullptr) return;
    // Whatever is still owed: this instance takes nothing more.
    g_mapAwaiting.clear();
    g_pHostServer->AnswerAll(static_cast<std::uint32_t>(platform::HostReply::Closing));
    g_pHostServer->Close(true);
    delete g_pHostServer;
    g_pHostServer = nullptr;
}
