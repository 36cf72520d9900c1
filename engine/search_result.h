// What a search found: the folders once each, the files in size-then-name
// order with their groups, the groups in display order, and what could not
// be listed or read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/grouped_list.h"

namespace parvello::engine {

struct FolderRecord {
  std::string path;                   // ends with '/'
  platform::FolderIdentity identity;  // as the search listed it
};

// One file found. What the listing saw of it lets the search take a file
// reached twice once, and the deletion refuse one changed since.
struct FileRecord {
  std::string name;
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  platform::StatTime modified;  // st_mtim
  platform::StatTime changed;   // st_ctim
  uint32_t folder = 0;  // index into SearchResult::folders
  int32_t group = 0;    // 0: in no group; groups are numbered 1, 2, 3 ... without gaps
  uint32_t crc = 0;     // CRC-32 of the content; meaningful only while group != 0

  platform::FileIdentity Identity() const { return {device, inode, size, modified, changed}; }
  void SetIdentity(const platform::FileIdentity& identity) {
    device = identity.device;
    inode = identity.inode;
    size = identity.size;
    modified = identity.modified;
    changed = identity.changed;
  }
};

// A place, folder or file that the search could not take in, with the
// errno: a folder path ends with '/'.
struct SearchFailure {
  std::string path;
  int error = 0;
};

// The groups as the results list shows them: group after group, each at
// the place of its member that comes first by name, its members by name;
// the items are indices into the files.
using DisplayGroups = platform::GroupedList<uint32_t>;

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
