/*
 * Reads a folder in raw getdents64 batches and hands out one entry per call. Open and OpenIn both
 * drop the previous folder, ask the fault hook, then pass a descriptor or a negative errno to
 * Start, which allocates the buffer and records the folder's identity. Next walks the records in
 * that buffer and refills it when they run out, calling Describe only where the file system gives
 * no type. Entry names point into the buffer, so they end with the next refill or Close.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace parvello::platform {
namespace {

constexpr long kBufferSize = 32 * 1024;

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

// A function-local static is built on first use, so the hook can be set during static
// initialisation too.
std::function<bool(const std::string&)>& FaultHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

}  // namespace

void SetFolderFaultHook(std::function<bool(const std::string& path)> hook) {
  FaultHook() = std::move(hook);
}

FolderListing::~FolderListing() { Close(); }

bool FolderListing::Open(const std::string& path) {
  Close();
  if (FaultHook() && FaultHook()(path)) return Start(-EACCES);
  return Start(OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
}

bool FolderListing::OpenIn(int parent_fd, std::string_view name, const std::string& path) {
  Close();
  if (FaultHook() && FaultHook()(path)) return Start(-EACCES);
  const int fd = ::openat(parent_fd, std::string(name).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return Start(fd >= 0 ? fd : -errno);
}

bool FolderListing::Start(int fd) {
  if (fd < 0) {
    error_ = -fd;
    return false;
  }
  fd_ = fd;
  owned_ = true;
  struct stat st;
  buffer_ = static_cast<char*>(std::malloc(kBufferSize));
  if (::fstat(fd_, &st) != 0 || buffer_ == nullptr) {
    // The errno is saved before Close, whose own calls may change it.
    error_ = buffer_ == nullptr ? ENOMEM : errno;
    Close();
    return false;
  }
  error_ = 0;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  filled_ = offset_ = 0;
  return true;
}

UniqueFd FolderListing::TakeFolder() {
  // Only ownership moves: fd_ stays set so that Next can go on reading, and the returned
  // descriptor must stay open that long. Take it once per opened folder, as each call wraps the
  // same number.
  owned_ = false;
  return UniqueFd(fd_);
}

bool FolderListing::Next(FolderEntry& entry) {
  if (fd_ < 0) return false;
  for (;;) {
    if (offset_ >= filled_) {
      filled_ = ::syscall(SYS_getdents64, fd_, buffer_, kBufferSize);
      offset_ = 0;
      if (filled_ <= 0) return false;
    }
    const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer_ + offset_);
    // Advanced before the checks below, so that a skipped entry is not read again.
    offset_ += d->d_reclen;
    const char* name = d->d_name;
    // Matches "." and ".." exactly: ".git" fails at its second character and "..a" at its third,
    // so both are reported.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    entry = FolderEntry{};
    entry.name = std::string_view(name);
    switch (d->d_type) {
      case DT_REG:
        entry.kind = EntryKind::kFile;
        break;
      case DT_DIR:
        entry.kind = EntryKind::kFolder;
        break;
      case DT_UNKNOWN:
        // Some file systems do not say; ask, and drop an entry gone meanwhile.
        if (!Describe(entry)) continue;
        break;
      default:
        entry.kind = EntryKind::kOther;
    }
    return true;
  }
}

bool FolderListing::Describe(FolderEntry& entry) const {
  struct stat st;
  // The name is zero-terminated in the listing buffer.
  if (::fstatat(fd_, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry.kind = KindOfMode(st.st_mode);
  entry.identity = IdentityOf(st);
  return true;
}

void FolderListing::Close() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  std::free(buffer_);
  buffer_ = nullptr;
  filled_ = offset_ = 0;
}

}  // namespace parvello::platform
