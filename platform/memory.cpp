#include "platform/memory.h"

#include <malloc.h>

namespace parvello::platform {

void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace parvello::platform
