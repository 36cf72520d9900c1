// Listing one folder, standing in for find-first / find-next: every entry,
// hidden (dot) ones included, with what the search needs of it. Symbolic
// links are reported as kOther, never followed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace parvello::platform {

enum class EntryKind { kFile, kFolder, kOther };

struct FolderEntry {
  std::string_view name;  // valid until the next call of Next()
  EntryKind kind = EntryKind::kOther;
  // Filled by Describe():
  int64_t size = 0;
  int64_t modified_ns = 0;  // st_mtim, nanoseconds since 1970 UTC
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 0;  // hard links to the entry
};

// Threading: one listing per thread; listings of different folders may run
// at the same time.
class FolderListing {
 public:
  FolderListing() = default;
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // False when `path` cannot be listed (missing, not a folder, refused).
  bool Open(const std::string& path);
  // The device and inode of the open folder.
  uint64_t Device() const { return device_; }
  uint64_t Inode() const { return inode_; }

  // The next entry in the order the file system returns them, "." and ".."
  // passed over; false at the end or on a read failure. The kind comes from
  // the listing itself where it tells (no stat call for it).
  bool Next(FolderEntry& entry);
  // Fills size, time, device, inode and links of `entry` (lstat-like) and corrects
  // its kind; false when the entry vanished meanwhile.
  bool Describe(FolderEntry& entry) const;

  void Close();

 private:
  int fd_ = -1;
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
