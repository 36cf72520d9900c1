// The number of files a process may hold open.
#pragma once

#include <cstddef>

namespace parvello::platform {

// Raises the soft limit on open files to the hard limit, and makes room
// for many descriptors now rather than as they are opened; once per
// process.
void RaiseOpenFileLimit();

// The soft limit on open files now.
size_t OpenFileLimit();

// Gives the calling thread a descriptor table of its own, a copy of the
// process's: descriptors it opens from then on are its alone, and opening
// and closing them takes no lock that the other threads wait on. The
// copies keep what they hold open until the thread ends. Where the system
// refuses, and under ThreadSanitizer, the thread goes on sharing the table.
void UseOwnDescriptorTable();

}  // namespace parvello::platform
