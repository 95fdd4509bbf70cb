#pragma once
// A kernel object held by this process: a Win32 HANDLE, or kNoHandle.
namespace platform {

using Handle = void*;
constexpr Handle kNoHandle = nullptr;

/// Closes the handle when it is set and sets it to kNoHandle.
void CloseHandle(Handle& handle);

}  // namespace platform
