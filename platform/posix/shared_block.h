#pragma once
// The shared block: a POSIX shared-memory object through which the host finds the window.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/handle.h"

namespace platform {

/// Opens the object /name, creating it with mode 0600 when absent. A smaller object is grown
/// to minSize; a larger one is kept whole. An object of another user is refused (kNoHandle).
Handle OpenSharedBlock(const std::string& name, std::size_t minSize, std::string* error);

/// Maps the whole object read-write; null on failure. *size receives the mapped length.
void* MapSharedBlock(Handle block, std::size_t* size, std::string* error);
void UnmapSharedBlock(void* view, std::size_t size);

/// One aligned 32-bit little-endian store at offset 0: a reader never sees half a handle.
void StoreHandle32(void* view, std::uint32_t value);

/// Sets the value at offset 0 to 0 only while it still equals value (one atomic exchange): an
/// instance that goes away withdraws its handle, never a newer instance's. True when cleared.
bool ClearHandle32If(void* view, std::uint32_t value);

/// Reads the 32-bit value at offset 0 of an existing object without creating or changing it
/// (giftfx-send --status). False when there is no such object of this user.
bool ReadSharedBlockHandle(const std::string& name, std::uint32_t* value, std::string* error);

}  // namespace platform
