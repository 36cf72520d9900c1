/*
 * Opens a listed file and reads it by position, so no file offset is shared between calls. Open
 * records the listed device and inode and checks them at once or leaves that to the end; ReadAt
 * does the plain reads, and ReadEnd closes the sequence by reading the last part and comparing the
 * whole identity. With a late check, data from ReadAt is provisional until ReadEnd or Unchanged
 * returns true. Failures leave their errno in `error_`, which Close does not clear.
 */
#include "platform/file_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "platform/safe_open.h"

namespace parvello::platform {
namespace {

// 8 MiB, that is 8388608 bytes.
constexpr int64_t kAdviseFrom = 8 << 20;

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { FaultHook() = std::move(hook); }

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    limit_ = other.limit_;
    error_ = other.error_;
    device_ = other.device_;
    inode_ = other.inode_;
    unchecked_ = other.unchecked_;
    // The descriptor now has one owner; the destructor of `other` closes nothing.
    other.fd_ = -1;
  }
  return *this;
}

bool FileReader::Open(int folder_fd, const std::string& folder_path, const std::string& name,
                      const FileIdentity& seen, Check check) {
  Close();
  // A limit from the previously opened file must not carry over.
  limit_ = -1;
  if (const FileFaultHook& hook = FaultHook()) {
    limit_ = hook(folder_path + name);
    if (limit_ == -2) {
      error_ = EACCES;
      return false;
    }
  }
  // O_NONBLOCK: a FIFO put in the file's place since the listing must not hang the open.
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  fd_ = folder_fd >= 0 ? ::openat(folder_fd, name.c_str(), kFlags | O_CLOEXEC)
                       : OpenAt(AT_FDCWD, folder_path + name, kFlags);
  if (fd_ < 0) {
    // openat reports through errno, OpenAt by a negative errno as its result.
    error_ = folder_fd >= 0 ? errno : -fd_;
    fd_ = -1;
    return false;
  }
  device_ = seen.device;
  inode_ = seen.inode;
  unchecked_ = check == Check::kAtEnd;
  if (!unchecked_ && !IsTheListedFile()) {
    error_ = ESTALE;
    Close();
    return false;
  }
  if (seen.size >= kAdviseFrom) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// Size and times are left out here; Unchanged compares those.
bool FileReader::IsTheListedFile() const {
  struct stat status;
  return ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == device_ &&
         status.st_ino == inode_;
}

bool FileReader::ReadLast(void* buffer, size_t count, int64_t offset) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  const auto wanted = static_cast<int64_t>(count);
  char past;  // must stay unread: the file ends at the listed size
  int64_t got = -1;
  bool past_asked = false;  // whether `got` includes the attempt at the byte past the end
  // With a limit from the hook the read must go through ReadAt, which applies it; preadv would
  // pass over it.
  if (limit_ < 0) {
    // For the last 100 bytes at offset 900 this asks for 101. Getting 100 is right, and 101 means
    // the file grew. Getting 60 sends ReadAt for 40 more at 960.
    struct iovec parts[2] = {{buffer, count}, {&past, 1}};
    ssize_t n;
    do {
      n = ::preadv(fd_, parts, 2, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      error_ = errno;
    } else if (n >= wanted) {
      got = n;
      past_asked = true;
    } else {  // short of the end: the rest as ReadAt reads it
      const int64_t rest =
          ReadAt(static_cast<char*>(buffer) + n, count - static_cast<size_t>(n), offset + n);
      got = rest < 0 ? -1 : n + rest;
    }
  } else {
    got = ReadAt(buffer, count, offset);
  }
  // Reached when ReadAt supplied the end: the byte past it has not been asked for yet.
  if (got == wanted && !past_asked) {
    const int64_t more = ReadAt(&past, 1, offset + wanted);
    got = more < 0 ? -1 : got + more;
  }
  if (got < 0) return false;  // error_ is the read's
  if (got != wanted) {
    error_ = ESTALE;
    return false;
  }
  return true;
}

bool FileReader::Unchanged(const FileIdentity& seen) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  // Cleared whatever the outcome, so later read errors keep their own errno.
  unchecked_ = false;
  struct stat status;
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || IdentityOf(status) != seen) {
    error_ = ESTALE;
    return false;
  }
  return true;
}

bool FileReader::ReadEnd(void* buffer, size_t count, int64_t offset, const FileIdentity& seen) {
  const bool read = ReadLast(buffer, count, offset);
  // Unchanged stands first so that it runs after a failed read too, and its ESTALE replaces the
  // read's errno. If it passes, the read's error stays.
  return Unchanged(seen) && read;
}

int64_t FileReader::ReadAt(void* buffer, size_t count, int64_t offset) {
  if (fd_ < 0) return -1;
  // With limit 10, offset 8 and count 5, 2 bytes remain; from offset 10 on, none.
  if (limit_ >= 0) count = static_cast<size_t>(std::clamp<int64_t>(limit_ - offset, 0, count));
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, as the fstat in IsTheListedFile may overwrite errno.
      const int error = errno;
      error_ = unchecked_ && !IsTheListedFile() ? ESTALE : error;
      return -1;
    }
    // End of file: the bytes read so far are returned, not an error.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close harmless; Open and the destructor both rely on that.
  fd_ = -1;
}

}  // namespace parvello::platform
