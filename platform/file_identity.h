// What the system says of a file at one moment, kept by the search and
// checked again right before the file is touched: a file whose identity
// differs was changed or replaced since, and its content was never compared.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstdint>

namespace parvello::platform {

// A time of the file system, seconds and nanoseconds apart so that any date
// a file system stores stays exact (nanoseconds in one 64-bit count end in 2262).
// Twelve bytes, not sixteen: every file found holds two.
#pragma pack(push, 4)
struct StatTime {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  friend auto operator<=>(const StatTime&, const StatTime&) = default;
};
#pragma pack(pop)
static_assert(sizeof(StatTime) == 12);

StatTime StatTimeOf(const struct timespec& time);

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  StatTime modified;  // st_mtim
  // st_ctim: users cannot set it, so an edit with the modification time set
  // back, or an inode reused for a new file, still shows.
  StatTime changed;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& status);

// The device and inode of a folder, as the search opened it.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

}  // namespace parvello::platform
