// A plain, slow implementation of the search: a recursive scan that
// inserts each file at its sorted place, then the pivot
// loop that compares files pairwise in chunks of 200000 bytes with the table
// CRC. With the mends of this program: links and special files passed over,
// a file reached twice taken at its first path, a short read a difference.
// The engine must leave exactly the state this leaves.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/crc32.h"
#include "engine/file_mask.h"
#include "engine/search_request.h"
#include "platform/collation.h"
#include "platform/file_reader.h"
#include "platform/folder_listing.h"
#include "tests/engine/crc_table.h"

namespace parvello::testing {

// Equality covers all four fields, so a comparison of two result lists also checks order, group
// numbers and CRCs. The crc is 0 for a file in no group.
struct ReferenceRecord {
  std::string path;
  int64_t size = 0;
  int32_t group = 0;
  uint32_t crc = 0;
  bool operator==(const ReferenceRecord&) const = default;
};

// Make a new object for each search: the file list and the set of seen inodes are not cleared by
// Run, so a second Run would add to the first and pass over files already taken.
class ReferenceSearch {
 public:
  // The exclusions and size limits of `scope` apply; its places and mask do not.
  explicit ReferenceSearch(engine::SearchRequest scope = {}) : scope_(std::move(scope)) {
    for (std::string folder : scope_.excluded_folders) {
      while (folder.ends_with('/')) folder.pop_back();
      // Brings each folder to exactly one closing '/', the form that Scan builds: "/a/b" and
      // "/a/b//" both become "/a/b/", and "/" stays "/".
      excluded_.insert(folder + '/');
    }
  }

  std::vector<ReferenceRecord> Run(const std::vector<std::string>& places,
                                   const std::string& mask) {
    engine::ParseFileMask(mask, masks_);
    for (std::string place : places) {
      // A place is tested only against the excluded folder paths, not the excluded names, so a
      // place called "x.tmp" is searched even when "*.tmp" is excluded.
      if (place.empty() || place.back() != '/') place += '/';
      if (!excluded_.contains(place)) Scan(place);
    }
    Group();
    std::vector<ReferenceRecord> out;
    for (const Item& i : files_)
      out.push_back({i.folder + i.name, i.size, i.group, i.group ? i.crc : 0});
    return out;
  }

 private:
  struct Item {
    std::string folder, name;
    int64_t size;
    platform::FileIdentity identity;
    int32_t group = 0;
    uint32_t crc = 0;
  };

  // The path must end with '/'. A folder that cannot be opened is skipped without a word, along
  // with all below it.
  void Scan(const std::string& path) {
    platform::FolderListing listing;
    if (!listing.Open(path)) return;
    std::vector<std::string> subfolders;
    platform::FolderEntry e;
    while (listing.Next(e)) {
      const bool excluded = engine::MatchesAnyMask(e.name, scope_.excluded_names, false);
      if (e.kind == platform::EntryKind::kFolder) {
        const std::string sub = path + std::string(e.name) + "/";
        if (!excluded && !excluded_.contains(sub)) subfolders.push_back(sub);
        continue;
      }
      if (e.kind != platform::EntryKind::kFile || excluded) continue;
      if (!engine::MatchesAnyMask(e.name, masks_, true)) continue;
      // Describe comes after the cheap tests on the name, and the identity is used only once it
      // has succeeded. The kind is tested again because it may have changed since the listing.
      if (!listing.Describe(e) || e.kind != platform::EntryKind::kFile) continue;
      const int64_t size = e.identity.size;
      if (size < scope_.min_size || size > scope_.max_size) continue;
      if (size == 0 && scope_.leave_out_empty) continue;
      // The inode is noted only after all filters have passed, so a hard link whose first name
      // fails the mask can still be taken under a later one.
      if (!seen_.insert({e.identity.device, e.identity.inode}).second) continue;
      Item item{path, std::string(e.name), e.identity.size, e.identity};
      // Files with equal size and name thus end up in reverse order of discovery: "a/x" found
      // before "b/x" is listed after it. This order decides the group numbers as well.
      size_t lo = 0, hi = files_.size();  // lower bound: equal keys go in front
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (Less(files_[mid], item))
          lo = mid + 1;
        else
          hi = mid;
      }
      files_.insert(files_.begin() + static_cast<long>(lo), item);
    }
    listing.Close();
    // Subfolders wait until the listing is closed, so only one is open at any depth, and a
    // folder's own files are all found before those below it.
    for (const std::string& sub : subfolders) Scan(sub);
  }

  // Size comes first so that files of one size lie next to each other, which Group relies on to
  // find its runs.
  bool Less(const Item& a, const Item& b) const {
    if (a.size != b.size) return a.size < b.size;
    return collator_.Less(a.name, b.name);
  }

  // The crc is meaningful only when the result is true; a difference leaves it part-way. Two empty
  // files are equal if both can be opened.
  bool Compare(const Item& a, const Item& b, uint32_t& crc) {
    crc = engine::kCrcStart;
    platform::FileReader f1, f2;
    if (!f1.Open(-1, a.folder, a.name, a.identity)) return false;
    if (!f2.Open(-1, b.folder, b.name, b.identity)) return false;
    std::vector<char> b1(200000), b2(200000);
    int64_t remaining = a.size, offset = 0;
    while (remaining > 0) {
      // A file of 450001 bytes is read in pieces of 200000, 200000 and 50001.
      const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, 200000));
      if (f1.ReadAt(b1.data(), chunk, offset) != static_cast<int64_t>(chunk)) return false;
      if (f2.ReadAt(b2.data(), chunk, offset) != static_cast<int64_t>(chunk)) return false;
      for (size_t i = 0; i < chunk; ++i) {
        // Only the first file's bytes enter the CRC; when the comparison succeeds, the value holds
        // for both.
        crc = CrcTable()[(crc ^ static_cast<unsigned char>(b1[i])) & 0xFF] ^ (crc >> 8);
        if (b1[i] != b2[i]) return false;
      }
      remaining -= static_cast<int64_t>(chunk);
      offset += static_cast<int64_t>(chunk);
    }
    crc = ~crc;
    return true;
  }

  // Numbers groups from 1 in the order of their first file, with 0 meaning no group. For contents
  // A, B, A, C, B of one size, the first and third files become group 1, the second and fifth
  // group 2, and C stays 0.
  void Group() {
    int32_t next = 1;
    for (size_t start = 0; start < files_.size();) {
      size_t end = start;
      while (end + 1 < files_.size() && files_[end + 1].size == files_[start].size) ++end;
      for (size_t i = start; i < end; ++i) {
        if (files_[i].group != 0) continue;
        bool found = false;
        // Each file is compared with file i alone; files equal to it are equal to one another, so
        // they need no comparison among themselves.
        for (size_t j = i + 1; j <= end; ++j) {
          uint32_t c;
          if (files_[j].group == 0 && Compare(files_[i], files_[j], c)) {
            found = true;
            files_[i].crc = files_[j].crc = c;
            files_[i].group = files_[j].group = next;
          }
        }
        // The number moves on only after a match, which leaves no gaps for files without a copy.
        if (found) ++next;
      }
      start = end + 1;
    }
  }

  engine::SearchRequest scope_;
  std::set<std::string> excluded_;  // folders, with '/'
  engine::MaskList masks_;
  platform::Collator collator_;
  std::vector<Item> files_;
  std::set<std::pair<uint64_t, uint64_t>> seen_;
};

}  // namespace parvello::testing
