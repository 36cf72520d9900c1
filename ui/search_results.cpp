#include "ui/search_results.h"

#include <unordered_map>

namespace parvello::ui {

std::vector<const engine::TFileItem*> NameOrderedGroupFiles(
    const engine::TUpThreadList::Items& files) {
  std::vector<const engine::TFileItem*> grouped;
  for (const auto& item : files)
    if (item->GroupId != 0) grouped.push_back(item.get());
  std::vector<const engine::TFileItem*> by_name;
  by_name.reserve(grouped.size());
  for (const std::size_t i : engine::SortedOrder(grouped, 2)) by_name.push_back(grouped[i]);
  return by_name;
}

std::vector<TResultSource> GroupRows(const std::vector<const engine::TFileItem*>& by_name) {
  // A counting sort by group, the groups in order of their first member. The
  // records are read once: the second pass works on the slots alone.
  constexpr uint32_t kNoGroup = UINT32_MAX;
  std::unordered_map<int32_t, uint32_t> slot_of_group;
  slot_of_group.reserve(by_name.size() / 2 + 1);
  std::vector<uint32_t> slot_of_item(by_name.size(), kNoGroup);
  std::vector<std::size_t> slot_start;
  for (std::size_t i = 0; i < by_name.size(); ++i) {
    const int32_t group = by_name[i]->GroupId;
    if (group == 0) continue;
    auto [it, added] = slot_of_group.try_emplace(group, static_cast<uint32_t>(slot_start.size()));
    if (added) slot_start.push_back(0);
    slot_of_item[i] = it->second;
    ++slot_start[it->second];
  }
  std::size_t total = 0;
  for (std::size_t& start : slot_start) {
    const std::size_t members = start;
    start = total;
    total += members;
  }
  std::vector<TResultSource> rows(total);
  for (std::size_t i = 0; i < by_name.size(); ++i) {
    const uint32_t slot = slot_of_item[i];
    if (slot == kNoGroup) continue;
    rows[slot_start[slot]++] = {by_name[i], static_cast<int32_t>(slot) + 1};
  }
  return rows;
}

}  // namespace parvello::ui
