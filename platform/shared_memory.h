#pragma once
// The single-instance lock and the shared block through which the host finds the window.
#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include "platform/win32/handle.h"
#else
#include "platform/posix/handle.h"
#endif

namespace platform {

class CSharedMemory {
public:
    CSharedMemory();
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    /// The block's view (mapping it on the first call), or null when it can't be used.
    void* MapView();
    /// Takes the "_mtx" lock into m_hMutex; false when another process holds it (m_hMutex stays
    /// unset then).
    bool CreateNamedMutex();

    std::uint32_t m_nSize = 128;
    std::wstring m_sName;
    Handle m_hMutex = kNoHandle;
    Handle m_hMapping = kNoHandle;
    void* m_pView = nullptr;
    std::size_t m_nViewSize = 0;  // the whole object, which may be larger than m_nSize
};

extern CSharedMemory g_sharedMemory;
/// The single-instance lock, held until the instance starts closing (UnregisterInstance).
extern Handle g_hInstanceMutex;

/// False when another instance already runs. Otherwise true, after publishing hWnd in the
/// shared block when that can be done.
bool RegisterInstance(std::uint32_t hWnd);
/// The instance is going away: withdraws hWnd from the shared block (when it is still the handle
/// there) and gives up the single-instance lock, so that a new instance can start at once.
void UnregisterInstance(std::uint32_t hWnd);

/// Unmaps a view of the shared block (the system's own call, per platform).
void UnmapBlockView(void* view, std::size_t size);

}  // namespace platform
