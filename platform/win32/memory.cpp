/*
 * Hands unused C runtime heap memory back to the system.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void ReturnFreeMemory() { ::_heapmin(); }

}  // namespace platform
