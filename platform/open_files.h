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

}  // namespace parvello::platform
