#include "engine/display_order.h"

#include <algorithm>
#include <vector>

#include "engine/name_order.h"

namespace parvello::engine {

DisplayGroups DisplayOrder(const SearchResult& result, TaskPool* pool) {
  std::vector<uint32_t> grouped;
  for (uint32_t i = 0; i < result.files.size(); ++i)
    if (result.files[i].group != 0) grouped.push_back(i);
  // The files of one size are in name order already: when all the grouped
  // files have one size, no keys are needed.
  std::vector<uint32_t> by_name;
  if (!grouped.empty() && result.files[grouped.front()].size == result.files[grouped.back()].size) {
    by_name = std::move(grouped);
  } else {
    by_name = NameOrder(result.files, grouped, pool);
    for (uint32_t& k : by_name) k = grouped[k];
    grouped = std::vector<uint32_t>();
  }
  // A counting sort by group, the groups in the order of their first member
  // by name: scanning the names once per group would be quadratic.
  int32_t groups = 0;
  for (uint32_t i : by_name) groups = std::max(groups, result.files[i].group);
  constexpr uint32_t kUnseen = UINT32_MAX;
  std::vector<uint32_t> slot_of_group(static_cast<size_t>(groups) + 1, kUnseen);
  std::vector<uint32_t> members;  // per slot
  for (uint32_t i : by_name) {
    uint32_t& slot = slot_of_group[static_cast<size_t>(result.files[i].group)];
    if (slot == kUnseen) {
      slot = static_cast<uint32_t>(members.size());
      members.push_back(0);
    }
    ++members[slot];
  }
  std::vector<uint32_t> next(members.size());
  uint32_t total = 0;
  for (size_t s = 0; s < members.size(); ++s) {
    next[s] = total;
    total += members[s];
  }
  std::vector<uint32_t> rows(total);
  for (uint32_t i : by_name)
    rows[next[slot_of_group[static_cast<size_t>(result.files[i].group)]]++] = i;
  DisplayGroups display;
  uint32_t at = 0;
  for (uint32_t count : members) {
    display.StartGroup();
    for (uint32_t k = 0; k < count; ++k) display.Add(rows[at++]);
  }
  return display;
}

}  // namespace parvello::engine
