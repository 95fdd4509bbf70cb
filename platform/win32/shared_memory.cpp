// Windows: the named mutex "CuYtebPhncaiYrj" keeps to one instance, and the paging-file mapping
// "kvGiftEffectShare" carries the window handle at offset 0 for the host.
#include "platform/shared_memory.h"

#include <windows.h>

#include <cstdio>

#include "platform/log.h"
#include "platform/win32/host_objects.h"

namespace platform {
namespace {

// How long the handle's write waits for a host that holds the "_mtx" mutex around its read.
constexpr DWORD BLOCK_MUTEX_WAIT_MS = 200;

void ReleaseBlockMutex() {
    if (g_sharedMemory.m_hMutex == platform::kNoHandle) return;
    ::ReleaseMutex(g_sharedMemory.m_hMutex);
    platform::CloseHandle(g_sharedMemory.m_hMutex);
}

volatile LONG* HandleSlot(void* view) { return static_cast<volatile LONG*>(view); }

}  // namespace

CSharedMemory::CSharedMemory() : m_sName(kSharedBlockName) {}

void UnmapBlockView(void* view, std::size_t /*size*/) { ::UnmapViewOfFile(view); }

void* CSharedMemory::MapView() {
    if (m_pView != nullptr) return m_pView;
    if (m_hMapping == platform::kNoHandle) {
        // An existing mapping (the host may have made it, larger) is opened as it is.
        m_hMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, m_nSize, m_sName.c_str());
        if (m_hMapping == platform::kNoHandle) {
            platform::Log("unpublished: mapping %ls: error %lu", m_sName.c_str(), ::GetLastError());
            return nullptr;
        }
    }
    m_pView = ::MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (m_pView == nullptr) {
        platform::Log("unpublished: mapping %ls: view error %lu", m_sName.c_str(), ::GetLastError());
        return nullptr;
    }
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(m_pView, &info, sizeof info) == sizeof info) m_nViewSize = info.RegionSize;
    return m_pView;
}

bool CSharedMemory::CreateNamedMutex() {
    if (m_hMutex != platform::kNoHandle) return true;
    const std::wstring name = m_sName + platform::kBlockMutexSuffix;
    m_hMutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (m_hMutex == platform::kNoHandle) return false;
    // Owned around the write, so a host that takes it around its read sees the old or the new value.
    const DWORD wait = ::WaitForSingleObject(m_hMutex, BLOCK_MUTEX_WAIT_MS);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return true;
    platform::CloseHandle(m_hMutex);
    return false;
}

bool RegisterInstance(std::uint32_t hWnd) {
    if (g_hInstanceMutex != platform::kNoHandle) return false;
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, platform::kInstanceMutexName);
    const DWORD error = ::GetLastError();
    if (mutex != nullptr && error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        platform::Log("another instance runs");
        return false;
    }
    if (mutex == nullptr) {
        // Another user's instance in this session: the name exists but is not ours to open.
        if (error == ERROR_ACCESS_DENIED) {
            platform::Log("another instance runs (access denied)");
            return false;
        }
        std::fprintf(stderr, "giftfx: single-instance mutex failed (error %lu); running unreachable\n", error);
        return true;
    }
    g_hInstanceMutex = mutex;

    void* view = g_sharedMemory.MapView();
    if (view == nullptr) return true;
    if (!g_sharedMemory.CreateNamedMutex())
        platform::Log("%ls%ls is held by another process; writing all the same", g_sharedMemory.m_sName.c_str(),
                      platform::kBlockMutexSuffix);
    ::InterlockedExchange(HandleSlot(view), static_cast<LONG>(hWnd));
    ReleaseBlockMutex();
    platform::Log("registered handle=%u block=%ls", hWnd, g_sharedMemory.m_sName.c_str());
    return true;
}

void UnregisterInstance(std::uint32_t hWnd) {
    if (g_hInstanceMutex == platform::kNoHandle) return;
    if (g_sharedMemory.m_pView != nullptr) {
        g_sharedMemory.CreateNamedMutex();
        // Only our own handle: a newer instance may have published its own already.
        const LONG ours = static_cast<LONG>(hWnd);
        if (::InterlockedCompareExchange(HandleSlot(g_sharedMemory.m_pView), 0, ours) == ours)
            platform::Log("unpublished handle=%u", hWnd);
        ReleaseBlockMutex();
    }
    platform::CloseHandle(g_hInstanceMutex);
    platform::Log("instance lock released");
}

}  // namespace platform
