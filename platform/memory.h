#pragma once
// Handing memory the process has freed back to the system. The allocator keeps what a flood of
// texts freed (many small blocks scattered through its heap) unless asked.

namespace platform {

/// Returns the allocator's free pages to the system; worth its cost only after much was freed.
void ReturnFreeMemory();

}  // namespace platform
