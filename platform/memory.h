// Keeping the resident size of a large job close to what it really holds.
#pragma once

namespace parvello::platform {

// Returns the free pages of every heap arena to the system (glibc keeps
// them otherwise, also those a finished thread's arena holds).
void ReleaseFreeMemory();

// One heap arena for all threads: the readers of a search then leave no
// freed memory stranded in arenas of their own (about a seventh of the peak
// on a tree of 200,000 files), for about a sixth more time. Call before any
// thread starts.
void UseCompactHeap();

}  // namespace parvello::platform
