// A temporary folder for one test, removed with everything in it at the end.
// Safe under `ctest -j`: every instance makes its own folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace parvello::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The folder, with a trailing '/'.
  const std::string& Root() const { return root_; }
  // Root() + relative.
  std::string Path(std::string_view relative) const;
  // Writes `content` to `relative`, making the folders on the way. Returns the full path.
  std::string Write(std::string_view relative, std::string_view content);
  // Makes the folder `relative` and those on the way. Returns the full path with a trailing '/'.
  std::string MakeFolder(std::string_view relative);

 private:
  std::string root_;
};

// What lstat tells of `path` now; all zero when it cannot be told.
platform::FileIdentity IdentityOfPath(const std::string& path);

// The device and inode of the folder `path` (links followed); zero when unknown.
platform::FolderIdentity FolderIdentityOfPath(const std::string& path);

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Whether anything stands at `path`, a dangling link included.
bool Exists(const std::string& path);

// While alive, this thread's file access is checked as for an ordinary user,
// so that a file of mode 000 cannot be read also when the tests run as root.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser();
  ~AsOrdinaryUser();
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  const bool root_;
};

// A small tmpfs mounted on a folder for one test, a file system of its own
// (another device); unmounted when it goes. Mounted() is false where the
// test may not mount (no privilege), and such a test skips.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& folder);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace parvello::testing
