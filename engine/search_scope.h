// The scope of a search prepared for the listing: each folder entry is
// checked against the exclusions in constant time however many there are
// (folder paths and plain names are hashed); only name patterns with
// wildcards (and the rare plain name whose letters fold apart) are tried
// one by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/file_mask.h"
#include "engine/search_request.h"

namespace parvello::engine {

class SearchScope {
 public:
  explicit SearchScope(const SearchRequest& request);

  // `path` ends with '/'.
  bool FolderExcluded(const std::string& path) const {
    return !folders_.empty() && folders_.contains(path);
  }
  bool NameExcluded(std::string_view name) const;
  bool SizeTaken(int64_t size) const {
    return size >= min_size_ && size <= max_size_ && !(size == 0 && leave_out_empty_);
  }

 private:
  std::unordered_set<std::string> folders_;
  // Patterns without wildcards by their case-folded form.
  std::unordered_multimap<std::string, const MaskPart*> plain_names_;
  std::vector<const MaskPart*> wildcard_names_;
  int64_t min_size_;
  int64_t max_size_;
  bool leave_out_empty_;
};

}  // namespace parvello::engine
