/*
 * Collects the items whose GroupId is not 0, sorts them by name, then gathers each group's members
 * into consecutive rows by counting, with no further name comparison. NameOrderedGroupFiles feeds
 * GroupRows. TNameOrder holds plain pointers into the caller's list, so that list has to outlive
 * it.
 */
#include "ui/search_results.h"

#include <unordered_map>

namespace parvello::ui {

TNameOrder NameOrderedGroupFiles(const engine::TUpThreadList::Items& files) {
  std::vector<const engine::TFileItem*> grouped;
  std::vector<int32_t> groups;
  for (const auto& item : files)
    if (item->GroupId != 0) {
      grouped.push_back(item.get());
      groups.push_back(item->GroupId);
    }
  TNameOrder by_name;
  by_name.items.reserve(grouped.size());
  by_name.groups.reserve(grouped.size());
  for (const std::size_t i : engine::SortedOrder(grouped, 2)) {
    by_name.items.push_back(grouped[i]);
    by_name.groups.push_back(groups[i]);
  }
  return by_name;
}

std::vector<TResultSource> GroupRows(const TNameOrder& by_name) {
  // A counting sort by group, the groups in order of their first member.
  const std::size_t n = by_name.items.size();
  std::unordered_map<int32_t, uint32_t> slot_of_group;
  slot_of_group.reserve(n / 2 + 1);
  std::vector<uint32_t> slot_of_item(n);
  std::vector<std::size_t> slot_start;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [it, added] =
        slot_of_group.try_emplace(by_name.groups[i], static_cast<uint32_t>(slot_start.size()));
    if (added) slot_start.push_back(0);
    slot_of_item[i] = it->second;
    ++slot_start[it->second];
  }
  // Turns member counts into start positions, which the last loop then advances as write cursors.
  // For groups 7, 3, 7 the slots are 0, 1, 0, the counts 2, 1 and the starts 0, 2, so the rows
  // come out numbered 1, 1, 2.
  std::size_t total = 0;
  for (std::size_t& start : slot_start) {
    const std::size_t members = start;
    start = total;
    total += members;
  }
  std::vector<TResultSource> rows(total);
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t slot = slot_of_item[i];
    rows[slot_start[slot]++] = {by_name.items[i], static_cast<int32_t>(slot) + 1};
  }
  return rows;
}

}  // namespace parvello::ui
