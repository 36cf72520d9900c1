// Keeping the resident size of a large job close to what it really holds.
#pragma once

namespace parvello::platform {

// Returns the free pages of every heap arena to the system (glibc keeps
// them otherwise, also those a finished thread's arena holds).
void ReleaseFreeMemory();

}  // namespace parvello::platform
