#include "platform/file_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/safe_open.h"

namespace parvello::platform {
namespace {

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
    other.fd_ = -1;
  }
  return *this;
}

bool FileReader::Open(const std::string& path, const FileIdentity& seen) {
  Close();
  limit_ = -1;
  if (const FileFaultHook& hook = FaultHook()) {
    limit_ = hook(path);
    if (limit_ == -2) {
      error_ = EACCES;
      return false;
    }
  }
  // O_NONBLOCK: a FIFO put in the file's place since the listing must not hang the open.
  fd_ = OpenAt(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd_ < 0) {
    error_ = -fd_;
    fd_ = -1;
    return false;
  }
  struct stat status;
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != seen.device ||
      status.st_ino != seen.inode) {
    error_ = ESTALE;
    Close();
    return false;
  }
  if (seen.size >= kAdviseFrom) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

bool FileReader::StillAsListed(const FileIdentity& seen) {
  struct stat status;
  char byte;
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || IdentityOf(status) != seen ||
      ReadAt(&byte, 1, seen.size) != 0) {
    error_ = ESTALE;
    return false;
  }
  return true;
}

int64_t FileReader::ReadAt(void* buffer, size_t count, int64_t offset) {
  if (fd_ < 0) return -1;
  if (limit_ >= 0) count = static_cast<size_t>(std::clamp<int64_t>(limit_ - offset, 0, count));
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace parvello::platform
