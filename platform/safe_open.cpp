/*
 * Opens files and folders with errors carried as negative numbers in the descriptor's place, which
 * UniqueFd treats as nothing open.
 */
#include "platform/safe_open.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvello::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // Release comes first, so the destructor cannot close the number again after another thread has
  // been given it.
  const int failed = ::close(Release());
  return failed != 0 && errno != EINTR ? errno : 0;
}

int OpenAt(int dir_fd, const std::string& path, int flags, mode_t mode) {
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) {
    const int fd = ::openat(dir_fd, path.c_str(), flags, mode);
    return fd >= 0 ? fd : -errno;
  }
  // Folders a part at a time (each part shorter than PATH_MAX), then the rest.
  UniqueFd folder;
  int at = dir_fd;
  size_t begin = 0;
  while (path.size() - begin >= PATH_MAX) {
    // With a PATH_MAX of 4096 the first search starts at index 4095, so a part has at most 4095
    // bytes and fits with its ending zero.
    const size_t cut = path.rfind('/', begin + PATH_MAX - 1);
    // No '/' but at `begin` in the window: a name longer than any allowed.
    if (cut == std::string::npos || cut <= begin) return -ENAMETOOLONG;
    const std::string part = path.substr(begin, cut - begin);
    const int fd = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    // The previous folder is closed only now, after serving as the base for this open.
    folder.Reset(fd);
    at = fd;
    begin = cut + 1;
  }
  const int fd = ::openat(at, path.c_str() + begin, flags, mode);
  return fd >= 0 ? fd : -errno;
}

int OpenSameFolder(const std::string& path, const FolderIdentity& seen) {
  UniqueFd folder(OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
  // Release hands back the negative errno that OpenAt returned; the later failures close the
  // folder on return.
  if (!folder.IsOpen()) return folder.Release();
  struct stat status;
  if (::fstat(folder.Get(), &status) != 0) return -errno;
  if (status.st_dev != seen.device || status.st_ino != seen.inode) return -ESTALE;
  return folder.Release();
}

bool IsOpenableFolder(const std::string& path) {
  return UniqueFd(OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NONBLOCK)).IsOpen();
}

}  // namespace parvello::platform
