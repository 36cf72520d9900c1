// What a search's groups amount to, and the orders the results list can
// show them in besides the display order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/search_result.h"

namespace parvello::engine {

struct GroupSummary {
  uint64_t groups = 0;
  uint64_t files = 0;          // files in groups
  uint64_t bytes_to_free = 0;  // removing all but one file of each group
};

GroupSummary SummariseGroups(const SearchResult& result);

enum class GroupSortKey {
  kSize,         // the files' size
  kSpaceToFree,  // size times the members but one
  kName,         // the first member's name (collation, case ignored)
  kDate,         // the newest member's modification time
  kFolder,       // the first member's folder (collation, case ignored)
};

// The indices of `result.display`'s groups ordered by `key`, ascending or
// descending; groups of equal keys keep their display order either way.
// O(n log n) in the grouped files.
std::vector<uint32_t> GroupOrder(const SearchResult& result, GroupSortKey key, bool descending);

// `result.display` with its groups in `order` (from GroupOrder), each
// group's rows together and in their own order.
DisplayGroups ReorderGroups(const DisplayGroups& display, const std::vector<uint32_t>& order);

}  // namespace parvello::engine
