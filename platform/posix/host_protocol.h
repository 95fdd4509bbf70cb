#pragma once
// The host socket's wire format. One SOCK_SEQPACKET record is one host message:
//   bytes 0..3  wParam, 32-bit little-endian (1 is the clear command)
//   bytes 4..7  dwData, 32-bit little-endian
//   bytes 8..   the data (a gift command text), at most kHostMaxData bytes
// The instance answers each message with one 4-byte little-endian result once it has handled it.
#include <endian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/host_reply.h"

namespace platform {

inline constexpr std::size_t kHostHeaderSize = 8;
inline constexpr std::size_t kHostReplySize = 4;

inline void PutLe32(std::uint8_t* out, std::uint32_t value) {
    const std::uint32_t le = htole32(value);
    std::memcpy(out, &le, 4);
}

inline std::uint32_t GetLe32(const std::uint8_t* in) {
    std::uint32_t le;
    std::memcpy(&le, in, 4);
    return le32toh(le);
}

}  // namespace platform
