#include "platform/open_files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace parvello::platform {
namespace {

// The kernel's descriptor table doubles as descriptors are opened. In a
// process with threads each doubling waits for an RCU grace period, and
// every thread that opens a file meanwhile waits behind it: 8 to 30 ms a
// time here, five times over with 5,000 folders open. Grown at once instead
// (the table costs the kernel 8 bytes a descriptor).
constexpr rlim_t kTableAhead = 16384;

void GrowDescriptorTable(rlim_t limit) {
  if (limit == 0) return;
  const int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(std::min(limit, kTableAhead) - 1));
  if (high >= 0) close(high);
  close(fd);
}

// ThreadSanitizer keeps one record per descriptor number for the whole
// process: one number open in two tables would show to it as a race.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

}  // namespace

void RaiseOpenFileLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
      const rlim_t soft = limit.rlim_cur;
      limit.rlim_cur = limit.rlim_max;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = soft;
    }
    GrowDescriptorTable(limit.rlim_cur);
  });
}

size_t OpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
}

void UseOwnDescriptorTable() {
  if (!kUnderThreadSanitizer) unshare(CLONE_FILES);
}

}  // namespace parvello::platform
