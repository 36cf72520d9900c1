// Removing files in the folder the search saw, without following a link
// that could have been swapped in for a folder of the path, refusing a file
// the user may not write (a read-only file stays, also for root).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/safe_open.h"

namespace parvello::platform {

// What lstat tells of a path (links are not followed).
struct FileStatus {
  FileIdentity identity;
  uint32_t mode = 0;  // st_mode: type and permission bits
  uint32_t owner = 0;
  uint32_t group = 0;

  bool IsRegular() const;
};

// lstat of `path`: 0 and `status` filled, or the errno.
int StatNoFollow(const std::string& path, FileStatus& status);

// Whether the effective user may write to a file of this status, decided from
// its permission bits as access(W_OK) would, except that root too is refused a
// file without any write bit (root may delete anything on Linux; the program
// must still not delete what the user marked read-only).
bool MayWrite(const FileStatus& status);

// One folder at a time, opened by its path and checked against what the
// search saw of it, then kept open: the names below are looked up and
// removed in that folder wherever it is renamed and whatever is swapped in
// at its path meanwhile, so no link in the path is followed after the check.
class SearchedFolder {
 public:
  // Makes `folder` (its path, as the search gave it) the open folder, unless
  // it already is. 0, the errno, or ESTALE when the path now leads to
  // another folder than `seen`; after a failure no folder is open.
  int Open(std::string_view folder, const FolderIdentity& seen);
  // fstatat of `name` in the open folder, the name's link not followed: 0
  // and `status` filled, or the errno.
  int Stat(const char* name, FileStatus& status) const;
  // unlinkat of `name` in the open folder: 0 or the errno.
  int Remove(const char* name) const;
  // The open folder's descriptor, -1 when none is open.
  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
  std::string path_;
  FolderIdentity identity_;
};

// What IsUnchanged and DeleteIfUnchanged tell beside 0 and the errno values:
// the file, or the folder its path leads to, is not what the search saw.
inline constexpr int kFileChanged = -1;

// Looks at the file `path` in its folder, made the open folder of `folder`
// (checked against `folder_seen`), its name not followed if a link: 0 when
// it is still the regular file `seen` (same device, inode, size,
// modification and change time), kFileChanged, or the errno.
int IsUnchanged(SearchedFolder& folder, const std::string& path, const FolderIdentity& folder_seen,
                const FileIdentity& seen);

// As IsUnchanged, then whether the user may write the file (MayWrite): 0
// when both hold, kFileChanged, EACCES, or the errno of the look. `name` is
// set to the file's name within `path` and `status` to what was seen.
int MayRemove(SearchedFolder& folder, const std::string& path, const FolderIdentity& folder_seen,
              const FileIdentity& seen, const char*& name, FileStatus& status);

// As IsUnchanged, with the same one look at the file, then removes it if the
// user may write it (MayWrite): 0 once removed, kFileChanged, EACCES, or the
// errno of the look or of the removal.
int DeleteIfUnchanged(SearchedFolder& folder, const std::string& path,
                      const FolderIdentity& folder_seen, const FileIdentity& seen);

// Tests only: called with the full path right before each Remove; a non-zero
// errno it returns is taken as the system's refusal and nothing is removed,
// 0 lets the removal go on. An empty function ends it. Set it only while no
// deletion runs.
void SetUnlinkForTesting(std::function<int(const std::string& path)> unlink_fault);

}  // namespace parvello::platform
