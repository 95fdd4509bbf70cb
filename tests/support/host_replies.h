#pragma once
// Many host peers, each owed one reply to the one message it sent (POSIX host socket).
#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/posix/host_socket_client.h"

namespace testing_support {

/// One pass over the peers, without waiting: each peer whose reply has arrived has it read and hangs
/// up, as giftfx-send does after its reply; peers that hung up are passed over. Returns how many of
/// the replies read were 0 (accepted). Call it from a wait loop until the total reaches the peers'
/// number.
inline int ReadArrivedReplies(std::vector<std::unique_ptr<platform::HostSocketClient>>& peers) {
    int accepted = 0;
    for (auto& peer : peers) {
        if (peer->Fd() < 0) continue;
        pollfd pfd{peer->Fd(), POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0) continue;
        std::uint32_t result = 1;
        if (peer->ReadReply(0, &result, nullptr) && result == 0) ++accepted;
        peer->Disconnect();
    }
    return accepted;
}

}  // namespace testing_support
