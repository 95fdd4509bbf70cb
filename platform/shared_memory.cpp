/*
 * Defines the process-wide block and instance lock; the block's destructor unmaps its view before
 * closing the handles.
 */
#include "platform/shared_memory.h"

namespace platform {

CSharedMemory g_sharedMemory;
Handle g_hInstanceMutex = kNoHandle;

CSharedMemory::~CSharedMemory() {
    if (m_pView != nullptr) {
        UnmapBlockView(m_pView, m_nViewSize);
        m_pView = nullptr;
        m_nViewSize = 0;
    }
    CloseHandle(m_hMapping);
    CloseHandle(m_hMutex);
}

}  // namespace platform
