/*
 * Keeps a second instance from running and publishes this one's window handle in the shared block.
 * Registering takes the single-instance lock and keeps it, then maps the block and stores the
 * handle under a second lock held just for the write. Unregistering withdraws the handle first and
 * gives up the instance lock last. Both work on the process-wide g_sharedMemory and
 * g_hInstanceMutex. Trouble with the block leaves the instance running, merely unpublished.
 */
#include "platform/shared_memory.h"

#include <cstdio>

#include "platform/log.h"
#include "platform/posix/file_lock.h"
#include "platform/posix/runtime_dir.h"
#include "platform/posix/shared_block.h"

namespace {

// Block names are checked to be plain ASCII (IsValidObjectName), so this loses nothing.
std::string Narrow(const std::wstring& s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) out.push_back(static_cast<char>(c));
    return out;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

namespace platform {

// The name is settled at construction. For the global g_sharedMemory that is during static
// initialisation, so changing GIFTFX_SHM_NAME later has no effect.
CSharedMemory::CSharedMemory() : m_sName(Widen(SharedBlockName())) {}

void UnmapBlockView(void* view, std::size_t size) { UnmapSharedBlock(view, size); }

void* CSharedMemory::MapView() {
    if (m_pView != nullptr) return m_pView;
    std::string error;
    // The handle is kept when mapping fails, so a later call tries only the mapping again.
    if (m_hMapping == platform::kNoHandle) {
        m_hMapping = platform::OpenSharedBlock(Narrow(m_sName), m_nSize, &error);
        if (m_hMapping == platform::kNoHandle) {
            platform::Log("unpublished: %s", error.c_str());
            return nullptr;
        }
    }
    m_pView = platform::MapSharedBlock(m_hMapping, &m_nViewSize, &error);
    if (m_pView == nullptr) platform::Log("unpublished: %s", error.c_str());
    return m_pView;
}

// False means just one thing, that the lock is busy. True also covers a missing folder and a
// failed attempt, so it is no proof that the lock is held.
bool CSharedMemory::CreateNamedMutex() {
    std::string error;
    const auto dir = platform::RuntimeDir(true, &error);
    if (!dir) return true;  // nothing to coordinate with: nobody else can hold it either
    const std::string path = platform::BlockMutexPath(*dir, Narrow(m_sName));
    switch (platform::TryLockFile(path, &m_hMutex, &error)) {
        case platform::LockResult::Locked:
            return true;
        case platform::LockResult::Busy:
            return false;
        case platform::LockResult::Failed:
            platform::Log("%s", error.c_str());
            return true;
    }
    return true;
}

bool RegisterInstance(std::uint32_t hWnd) {
    // A process that already holds the instance lock gets the same answer as a second instance.
    if (g_hInstanceMutex != platform::kNoHandle) return false;

    std::string error;
    const auto dir = platform::RuntimeDir(true, &error);
    if (!dir) {
        // Without the folder there is no lock, no socket and no way for the host to reach us;
        // the command-line text still plays.
        std::fprintf(stderr, "giftfx: no usable runtime folder (%s); running unreachable\n",
                     error.c_str());
        return true;
    }
    switch (platform::TryLockFile(platform::InstanceLockPath(*dir), &g_hInstanceMutex, &error)) {
        case platform::LockResult::Busy:
            platform::Log("another instance runs");
            return false;
        case platform::LockResult::Failed:
            std::fprintf(stderr, "giftfx: single-instance lock failed (%s); running unreachable\n",
                         error.c_str());
            return true;
        case platform::LockResult::Locked:
            break;
    }

    try {
        void* view = g_sharedMemory.MapView();
        // From here on the result is true whatever happens: the instance lock is held, and that
        // alone decides whether this instance may run.
        if (view == nullptr) return true;
        // A busy lock is logged but doesn't stop the store, which is a single atomic write.
        if (!g_sharedMemory.CreateNamedMutex()) platform::Log("%s_mtx is held by another process",
                                                              Narrow(g_sharedMemory.m_sName).c_str());
        platform::StoreHandle32(view, hWnd);
        platform::CloseHandle(g_sharedMemory.m_hMutex);
        platform::Log("registered handle=%u block=%s", hWnd, Narrow(g_sharedMemory.m_sName).c_str());
    } catch (...) {
        // Publishing is best effort: the instance runs all the same.
    }
    return true;
}

void UnregisterInstance(std::uint32_t hWnd) {
    // RegisterInstance stores a handle only after taking this lock, so without it there is nothing
    // to withdraw.
    if (g_hInstanceMutex == platform::kNoHandle) return;
    if (g_sharedMemory.m_pView != nullptr) {
        g_sharedMemory.CreateNamedMutex();
        if (platform::ClearHandle32If(g_sharedMemory.m_pView, hWnd)) platform::Log("unpublished handle=%u", hWnd);
        platform::CloseHandle(g_sharedMemory.m_hMutex);
    }
    // Released last: a new instance can't get past this lock, and so can't publish its handle,
    // before the old one has been withdrawn.
    platform::CloseHandle(g_hInstanceMutex);
    platform::Log("instance lock released");
}

}  // namespace platform
