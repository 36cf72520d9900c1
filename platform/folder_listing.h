// Listing one folder with getdents64: every entry, hidden (dot) ones included, with what the search needs of it. Symbolic
// links are reported as kOther, never followed; a folder below a place is
// opened from its parent's descriptor without following a link, so one
// swapped in after the parent was listed leads nowhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/safe_open.h"

namespace parvello::platform {

enum class EntryKind { kFile, kFolder, kOther };

struct FolderEntry {
  std::string_view name;  // valid until the next call of Next()
  EntryKind kind = EntryKind::kOther;
  FileIdentity identity;  // filled by Describe()
};

// Threading: one listing per thread; listings of different folders may run
// at the same time.
class FolderListing {
 public:
  FolderListing() = default;
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // Opens a place, following the links in the path the user gave. False
  // when it cannot be listed (missing, not a folder, refused): see Error().
  bool Open(const std::string& path);
  // Opens the folder `name` of the folder open as `parent_fd`, refusing a
  // link; `path` is its full path, for the fault hook.
  bool OpenIn(int parent_fd, std::string_view name, const std::string& path);
  // The errno of the last Open or OpenIn that failed.
  int Error() const { return error_; }
  // The descriptor of the open folder, for opening what lies in it. Listing
  // may go on; Close() does not close a descriptor taken.
  UniqueFd TakeFolder();
  // The device and inode of the open folder.
  uint64_t Device() const { return device_; }
  uint64_t Inode() const { return inode_; }

  // The next entry in the order the file system returns them, "." and ".."
  // passed over; false at the end or on a read failure. The kind comes from
  // the listing itself where it tells (no stat call for it).
  bool Next(FolderEntry& entry);
  // Fills the identity of `entry` (lstat-like) and corrects its kind; false
  // when the entry vanished meanwhile.
  bool Describe(FolderEntry& entry) const;

  void Close();

 private:
  bool Start(int fd);

  int fd_ = -1;
  bool owned_ = false;  // fd_ is closed by Close()
  int error_ = 0;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  char* buffer_ = nullptr;
  long filled_ = 0;
  long offset_ = 0;
};

// Fault injection for tests (processes running as root can list every
// folder): Open() of a path for which the hook returns true fails. Set it
// while no folder is being listed.
void SetFolderFaultHook(std::function<bool(const std::string& path)> hook);

}  // namespace parvello::platform
