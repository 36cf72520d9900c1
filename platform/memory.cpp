#include "platform/memory.h"

#include <malloc.h>

namespace parvello::platform {

void ReleaseFreeMemory() { malloc_trim(0); }

void UseCompactHeap() { mallopt(M_ARENA_MAX, 1); }

}  // namespace parvello::platform
