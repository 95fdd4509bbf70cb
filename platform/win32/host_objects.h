#pragma once
// The named kernel objects through which a host finds the running instance on Windows, and the
// host's side of them: read the published window handle, hand the window a message by WM_COPYDATA.
// Plain names: they live in the session's own namespace, as a host in the same session opens them.
#include <cstddef>
#include <cstdint>

namespace platform {

/// Exists while an instance runs (until it starts closing).
inline constexpr wchar_t kInstanceMutexName[] = L"CuYtebPhncaiYrj";
/// The paging-file mapping; its first 4 bytes hold the running instance's window handle.
inline constexpr wchar_t kSharedBlockName[] = L"kvGiftEffectShare";
inline constexpr std::uint32_t kSharedBlockSize = 128;
/// Held around each write of the handle: the block's name followed by this.
inline constexpr wchar_t kBlockMutexSuffix[] = L"_mtx";

/// The 32-bit value published at offset 0 of kSharedBlockName, read without creating the mapping;
/// 0 when there is none.
std::uint32_t ReadPublishedHandle();
/// A published 32-bit value as the window handle it stands for (handles are sign-extended).
void* HandleFromPublished(std::uint32_t value);
/// The published handle when it names a live window; null otherwise.
void* PublishedWindow();

enum class CopyDataOutcome {
    Answered,  ///< *result holds the window's answer
    NoWindow,  ///< the window is gone
    NoAnswer,  ///< it did not answer in time, or the call failed (*error: the system's code)
};
/// Sends WM_COPYDATA (dwData 0, size bytes at data) to hwnd and waits at most timeoutMs.
CopyDataOutcome SendCopyDataMessage(void* hwnd, std::uintptr_t wParam, const void* data, std::size_t size,
                                    unsigned timeoutMs, std::intptr_t* result, unsigned long* error);

}  // namespace platform
