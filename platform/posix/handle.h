#pragma once
// A kernel object held by this process: an open file descriptor, or kNoHandle.
namespace platform {

using Handle = int;
constexpr Handle kNoHandle = -1;

/// Closes the handle when it is set and sets it to kNoHandle.
void CloseHandle(Handle& handle);

}  // namespace platform
