// The number of files a process may hold open.
#pragma once

namespace parvello::platform {

// Raises the soft limit on open files to the hard limit, once per process.
void RaiseOpenFileLimit();

}  // namespace parvello::platform
