/*
 * Adjusts glibc's malloc for the whole process through its tuning calls.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace parvello::platform {

void ReleaseFreeMemory() { malloc_trim(0); }

void ReturnLargeBlocksWhenFreed() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

}  // namespace parvello::platform
