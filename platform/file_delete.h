// The stand-in for DeleteFileA: unlink, refusing a file the user may not
// write as Windows refuses a read-only file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_identity.h"

namespace parvello::platform {

// What lstat tells of a path (links are not followed).
struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  StatTime modified;  // st_mtim
  StatTime changed;   // st_ctim
  uint32_t mode = 0;        // st_mode: type and permission bits
  uint32_t owner = 0;
  uint32_t group = 0;

  bool IsRegular() const;
  bool IsSymlink() const;
};

// lstat of `path`: 0 and `status` filled, or the errno.
int StatNoFollow(const std::string& path, FileStatus& status);

// Whether the effective user may write to a file of this status, decided from
// its permission bits as access(W_OK) would, except that root too is refused a
// file without any write bit (root may delete anything on Linux; the program
// must still not delete what the user marked read-only).
bool MayWrite(const FileStatus& status);

// Deletes `path` (no link followed, no permission changed first). Returns 0,
// EACCES for a file the user may not write, or unlink's errno.
int DeleteFile(const std::string& path);

// Tests only: replaces unlink (0 or an errno). An empty function restores it.
// Set it only while no deletion runs.
void SetUnlinkForTesting(std::function<int(const std::string& path)> unlink_fn);

}  // namespace parvello::platform
