// Opening what the program reads, lists, writes or removes without following
// a link that could have been swapped in since the search looked.
#pragma once

#include <fcntl.h>

#include <string>

#include "platform/file_identity.h"

namespace parvello::platform {

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);
  // Closes now and tells how: 0 or the errno. Some file systems report a
  // failed write (a full disk) only here; EINTR is no failure, the
  // descriptor is gone either way.
  int Close();

 private:
  int fd_ = -1;
};

// openat(dir_fd, path, flags, mode), also for a path longer than PATH_MAX:
// such a path is opened a part at a time. O_CLOEXEC is always added.
// Returns the descriptor, or -errno.
int OpenAt(int dir_fd, const std::string& path, int flags, mode_t mode = 0);

// Opens the folder `path` for listing and checks that it is still the folder
// `seen` (links in the path the user gave are followed, so the check is what
// guards against one swapped in). Returns the descriptor, -errno, or -ESTALE
// when the path now leads to another folder.
int OpenSameFolder(const std::string& path, const FolderIdentity& seen);

// Whether `path` leads to a folder that can be opened for listing (links
// followed, as in a place the user gives).
bool IsOpenableFolder(const std::string& path);

}  // namespace parvello::platform
