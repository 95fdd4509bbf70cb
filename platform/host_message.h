#pragma once
// A host's message as the program's own event. Each platform's host link makes one at its edge
// (the host socket on POSIX systems, WM_COPYDATA on Windows) and hands it to the window through a
// HostMessageSink; nothing above the edge knows how it travelled.
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/host_reply.h"

namespace platform {

struct HostMessage {
    /// The clear command: the effects still waiting are dropped.
    bool bClear = false;
    /// A text's bytes in the host's character set, up to its first NUL (the terminator and whatever
    /// follows it are not the text).
    std::string sBytes;
    /// The sender is answered as the text arrives, before it is processed (WM_COPYDATA returns
    /// then): whether it is busy is decided now, and it is queued or not as answered.
    bool bAnswerOnArrival = false;

    static HostMessage Clear() {
        HostMessage m;
        m.bClear = true;
        return m;
    }
    /// A text from size bytes at data (a copy, cut at the first NUL).
    static HostMessage Text(const void* data, std::size_t size) {
        HostMessage m;
        if (data != nullptr && size > 0) {
            const char* bytes = static_cast<const char*>(data);
            const void* nul = std::memchr(bytes, 0, size);
            m.sBytes.assign(bytes, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size);
        }
        return m;
    }
};

/// Tells a message's sender what became of it; called at most once. Empty: nobody waits for the
/// outcome (on Windows the sender's call returned when its text arrived).
using HostAnswer = std::function<void(HostReply)>;

/// Where a host link hands each message, on the loop's thread. Returns the reply when it is known at
/// once (the clear command, a message refused), or nothing when the text was queued: `answer` then
/// tells its outcome once the window has processed it.
using HostMessageSink = std::function<std::optional<HostReply>(HostMessage message, HostAnswer answer)>;

}  // namespace platform
