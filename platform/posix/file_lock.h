#pragma once
// Named locks: an exclusive flock on a file, held by an open descriptor. The kernel drops it
// when the descriptor closes or the process dies, so a crash never leaves one stale.
#include <string>

#include "platform/posix/handle.h"

namespace platform {

enum class LockResult {
    Locked,  // *handle holds the lock
    Busy,    // another open file holds it
    Failed,  // the file could not be opened or locked (error says why)
};

/// Opens (creating with mode 0600) the file at path and takes the lock without waiting.
/// The file is never unlinked: removing a lock file while another process opens it would let
/// two processes each hold a lock on a different file of the same name.
LockResult TryLockFile(const std::string& path, Handle* handle, std::string* error);

}  // namespace platform
