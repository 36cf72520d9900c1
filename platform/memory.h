// Keeping the resident size of a large job close to what it really holds.
#pragma once

namespace parvello::platform {

// Returns the free pages of every heap arena to the system (glibc keeps
// them otherwise, also those a finished thread's arena holds).
void ReleaseFreeMemory();

// From now on, blocks of a megabyte and more are the system's own pages, back
// to it as soon as they are freed: glibc's threshold moves up otherwise
// (to 32 MiB), and a large array freed in the heap stays resident.
void ReturnLargeBlocksWhenFreed();

}  // namespace parvello::platform
