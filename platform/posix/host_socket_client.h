#pragma once
// The host's end of the host socket, for giftfx-send and the tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class HostSocketClient {
public:
    enum class Result {
        Ok,
        NoInstance,  // no socket, or nobody listening on it
        Failed,
    };

    HostSocketClient() = default;
    ~HostSocketClient();
    HostSocketClient(const HostSocketClient&) = delete;
    HostSocketClient& operator=(const HostSocketClient&) = delete;

    /// Connects, waiting at most timeoutMs while the instance's backlog is full.
    Result Connect(const std::string& path, int timeoutMs, std::string* error);
    /// Sends one message (header and data as one record) without waiting for the reply.
    bool Send(std::uint32_t wParam, std::uint32_t dwData, const void* data, std::size_t size,
              std::string* error);
    /// Waits at most timeoutMs for the next 4-byte result.
    bool ReadReply(int timeoutMs, std::uint32_t* result, std::string* error);
    /// Waits at most timeoutMs for the next reply record, which must be exactly size bytes (the
    /// status request's).
    bool ReadRecord(int timeoutMs, std::uint8_t* record, std::size_t size, std::string* error);
    /// Send, then ReadReply.
    bool Call(std::uint32_t wParam, std::uint32_t dwData, const void* data, std::size_t size,
              int timeoutMs, std::uint32_t* result, std::string* error);
    void Disconnect();

    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace platform
