#include "platform/file_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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
    other.fd_ = -1;
  }
  return *this;
}

bool FileReader::Open(const std::string& path, int64_t expected_size) {
  Close();
  limit_ = -1;
  if (const FileFaultHook& hook = FaultHook()) {
    limit_ = hook(path);
    if (limit_ == -2) return false;
  }
  // O_NONBLOCK: a FIFO put in the file's place since the listing must not hang the open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return false;
  if (expected_size < 0 || expected_size >= kAdviseFrom) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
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
