#pragma once
// What a host is told about each message it sends: the outcome of its text. The numbers travel as
// the 4-byte answer of the host socket, and as the result of WM_COPYDATA on Windows; hosts and
// giftfx-send read them.
#include <cstddef>
#include <cstdint>

namespace platform {

/// The most data one host message carries (a text and its NUL), on the socket as in WM_COPYDATA.
inline constexpr std::size_t kHostMaxData = 64 * 1024;

enum class HostReply : std::uint32_t {
    Accepted = 0,              ///< handed to the stage (or the clear command done)
    RejectedTooFewFields = 1,  ///< fewer than 8 fields (an empty text too)
    RejectedDuplicateKey = 2,  ///< its three key numbers were accepted before
    RejectedNotReady = 3,      ///< reached the window before its stage existed
    Closing = 4,               ///< this instance is going away and took nothing: start a new one
    RejectedTooLarge = 5,      ///< more data than kHostMaxData (WM_COPYDATA; the socket drops the peer)
    Busy = 6,                  ///< not queued: the play time ahead would pass the backlog budget (its key is recorded)
};

/// Words for people: "accepted", "rejected: duplicate key", "closing", ...
inline const char* HostReplyText(std::uint32_t reply) {
    switch (static_cast<HostReply>(reply)) {
        case HostReply::Accepted: return "accepted";
        case HostReply::RejectedTooFewFields: return "rejected: too few fields";
        case HostReply::RejectedDuplicateKey: return "rejected: duplicate key";
        case HostReply::RejectedNotReady: return "rejected: not ready";
        case HostReply::Closing: return "closing: the instance is going away; start a new one";
        case HostReply::RejectedTooLarge: return "rejected: too large";
        case HostReply::Busy: return "busy: too much is waiting to play; show the gift another way";
    }
    return nullptr;
}

}  // namespace platform
