// POSIX: hosts reach the instance through the host socket in the runtime folder. Each message
// becomes a HostMessage here; a queued text's answer is given when the window has processed it.
#include "platform/host_link.h"

#include <algorithm>
#include <cstdio>

#include "platform/log.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/host_socket_server.h"
#include "platform/posix/runtime_dir.h"
#include "platform/shared_memory.h"

namespace platform {
namespace {

class SocketHostLink final : public HostLink {
public:
    SocketHostLink(EventLoop& loop, HostMessageSink sink, HostStatusSource status)
        : m_sink(std::move(sink)), m_status(std::move(status)) {
        m_server = std::make_shared<HostSocketServer>(
            loop, HostSocketServer::DeferringHandler([this](std::uint32_t wParam, std::uint32_t dwData,
                                                            const std::uint8_t* data, std::size_t size,
                                                            HostSocketServer::ReplyTicket ticket) {
                return OnMessage(wParam, dwData, data, size, ticket);
            }));
    }

    ~SocketHostLink() override {
        // Whatever is still owed: this instance takes nothing more.
        m_server->AnswerAll(static_cast<std::uint32_t>(HostReply::Closing));
        m_server->Close(true);
    }

    bool Listen(const std::string& path, std::string* error) { return m_server->Listen(path, error); }

    void CloseDoor() override {
        // Connections already made stay until their texts are answered (closing, by the window).
        m_server->StopListening(true);
        Log("socket closed for new hosts");
    }

private:
    std::optional<HostSocketServer::Reply> OnMessage(std::uint32_t wParam, std::uint32_t dwData,
                                                     const std::uint8_t* data, std::size_t size,
                                                     HostSocketServer::ReplyTicket ticket) {
        // The status request: answered at once, the numbers after the answer; nothing is queued.
        if (wParam == kHostStatusWParam && dwData == kHostStatusDwData) {
            const HostStatus status = m_status ? m_status() : HostStatus{};
            std::vector<std::uint8_t> numbers(kHostStatusFields * 4);
            for (std::uint32_t i = 0; i < kHostStatusFields; ++i)
                PutLe32(numbers.data() + i * 4, HostStatusValue(status, static_cast<HostStatusField>(i)));
            return HostSocketServer::Reply(static_cast<std::uint32_t>(HostReply::Accepted), std::move(numbers));
        }
        Log("received source=socket bytes=%zu", size);
        // Every wParam but 1 means a text; none of them may pass for the clear command when cut short.
        if (wParam == 1) {
            const std::optional<HostReply> reply = m_sink(HostMessage::Clear(), {});
            return HostSocketServer::Reply(static_cast<std::uint32_t>(reply.value_or(HostReply::Accepted)));
        }
        // The answer may come after this link is gone (the window answers what it still holds when
        // it goes): then everything owed was answered Closing already.
        const std::weak_ptr<HostSocketServer> server = m_server;
        HostAnswer answer = [server, ticket](HostReply reply) {
            if (const auto s = server.lock()) s->Answer(ticket, static_cast<std::uint32_t>(reply));
        };
        const std::optional<HostReply> reply = m_sink(HostMessage::Text(data, size), std::move(answer));
        if (!reply) return std::nullopt;  // answered with the text's outcome, once the window has processed it
        return HostSocketServer::Reply(static_cast<std::uint32_t>(*reply));
    }

    HostMessageSink m_sink;
    HostStatusSource m_status;
    std::shared_ptr<HostSocketServer> m_server;
};

}  // namespace

std::unique_ptr<HostLink> HostLink::Start(EventLoop& loop, WindowBackend& /*backend*/, std::uint32_t /*published*/,
                                          HostMessageSink sink, HostStatusSource status) {
    // Binding removes whatever socket file is there, which is safe only for the lock holder.
    if (g_hInstanceMutex == kNoHandle) {
        Log("host socket not bound: the single-instance lock is not held");
        return nullptr;
    }
    std::string error;
    const auto dir = RuntimeDir(true, &error);
    if (!dir) {
        std::fprintf(stderr, "giftfx: host socket not bound: %s\n", error.c_str());
        return nullptr;
    }
    const std::string path = HostSocketPath(*dir, SharedBlockName());
    auto link = std::make_unique<SocketHostLink>(loop, std::move(sink), std::move(status));
    if (!link->Listen(path, &error)) {
        std::fprintf(stderr, "giftfx: host socket not bound: %s\n", error.c_str());
        return nullptr;
    }
    Log("listening path=%s", path.c_str());
    return link;
}

HandOnResult HandTextOn(const std::string& bytes, std::uint32_t* answer, std::string* error) {
    const auto dir = RuntimeDir(false, error);
    if (!dir) return HandOnResult::NoInstance;
    HostSocketClient client;
    switch (client.Connect(HostSocketPath(*dir, SharedBlockName()), 5000, error)) {
        case HostSocketClient::Result::Ok:
            break;
        case HostSocketClient::Result::NoInstance:
            return HandOnResult::NoInstance;
        case HostSocketClient::Result::Failed:
            return HandOnResult::Failed;
    }
    // As a host sends it: the text with its NUL, cut to what one message carries.
    const std::size_t size = std::min(bytes.size() + 1, kHostMaxData);
    if (!client.Call(0, 0, bytes.c_str(), size, 15000, answer, error)) return HandOnResult::Failed;
    return *answer == static_cast<std::uint32_t>(HostReply::Closing) ? HandOnResult::Closing : HandOnResult::Answered;
}

}  // namespace platform
