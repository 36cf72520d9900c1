/*
 * Links the kept file under a temporary name beside the marked one, checks through that name what
 * was really linked, and only then renames it into place. Checking after linking matters: the
 * temporary name holds on to one inode, whatever happens to the kept name meanwhile.
 */
#include "platform/hard_link.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/file_delete.h"

namespace parvello::platform {

int ReplaceByHardLink(int kept_fd, const char* kept_name, const FileIdentity& kept, int marked_fd,
                      const char* marked_name) {
  // Shared by all threads, so that two calls in one process never try the same number at once.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        ".parvello-link-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (linkat(kept_fd, kept_name, marked_fd, temporary.c_str(), 0) != 0) {
      // A name already taken costs one attempt; the next has a new number.
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat st;
    int error = 0;
    if (fstatat(marked_fd, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
    } else {
      const FileIdentity linked = IdentityOf(st);
      if (linked.device != kept.device || linked.inode != kept.inode || linked.size != kept.size ||
          linked.modified != kept.modified) {
        error = kFileChanged;
      } else if (renameat(marked_fd, temporary.c_str(), marked_fd, marked_name) == 0) {
        return 0;
      } else {
        error = errno;
      }
    }
    unlinkat(marked_fd, temporary.c_str(), 0);
    return error;
  }
  return EEXIST;
}

}  // namespace parvello::platform
