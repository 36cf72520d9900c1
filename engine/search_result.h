// What a search found: the folders once each, the files in size-then-name
// order with their groups, the groups in display order, and what could not
// be listed or read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace parvello::engine {

struct FolderRecord {
  std::string path;                   // ends with '/'
  platform::FolderIdentity identity;  // as the search listed it
};

// One file found. What the listing saw of it lets the search take a file
// reached twice once, and the deletion refuse one changed since.
struct FileRecord {
  uint32_t folder = 0;  // index into SearchResult::folders
  std::string name;
  int64_t size = 0;
  platform::StatTime modified;  // st_mtim
  platform::StatTime changed;   // st_ctim
  uint64_t device = 0;
  uint64_t inode = 0;
  int32_t group = 0;  // 0: in no group; groups are numbered 1, 2, 3 ... without gaps
  uint32_t crc = 0;   // CRC-32 of the content; meaningful only while group != 0

  platform::FileIdentity Identity() const { return {device, inode, size, modified, changed}; }
};

// A place, folder or file that the search could not take in, with the
// errno: a folder path ends with '/'.
struct SearchFailure {
  std::string path;
  int error = 0;
};

// The groups as the results list shows them: group after group, each at
// the place of its member that comes first by name, its members by name.
class DisplayGroups {
 public:
  size_t Count() const { return starts_.size(); }
  // The files of group `g` (0 for the top one), as indices into the files.
  std::span<const uint32_t> Group(size_t g) const {
    const size_t end = g + 1 < starts_.size() ? starts_[g + 1] : files_.size();
    return std::span<const uint32_t>(files_).subspan(starts_[g], end - starts_[g]);
  }
  // Every grouped file, group by group.
  const std::vector<uint32_t>& Files() const { return files_; }

  void StartGroup() { starts_.push_back(static_cast<uint32_t>(files_.size())); }
  void Add(uint32_t file) { files_.push_back(file); }

 private:
  std::vector<uint32_t> files_;
  std::vector<uint32_t> starts_;
};

struct SearchResult {
  std::vector<FolderRecord> folders;
  std::vector<FileRecord> files;  // by size, then name (case ignored)
  DisplayGroups display;
  std::vector<SearchFailure> unreadable;  // by path
  bool stopped = false;                   // a stop request ended the search: groups may be missing

  std::string FullPath(const FileRecord& file) const {
    return folders[file.folder].path + file.name;
  }
};

}  // namespace parvello::engine
