#include "platform/hard_link.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace parvello::platform {

int ReplaceByHardLink(int kept_fd, const char* kept_name, int marked_fd, const char* marked_name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        ".parvello-link-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (linkat(kept_fd, kept_name, marked_fd, temporary.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (renameat(marked_fd, temporary.c_str(), marked_fd, marked_name) == 0) return 0;
    const int error = errno;
    unlinkat(marked_fd, temporary.c_str(), 0);
    return error;
  }
  return EEXIST;
}

}  // namespace parvello::platform
