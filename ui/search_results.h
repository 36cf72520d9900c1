// The rows a finished search shows: its grouped files, group by group.
#pragma once

#include <vector>

#include "engine/find_utility.h"
#include "ui/unitExtenedListView.h"

namespace parvello::ui {

// Grouped records in the display list's order: by name, records of equal
// names in the order a one-by-one sorted insertion gives them (the one added
// last first). The records stay where they are.
struct TNameOrder {
  std::vector<const engine::TFileItem*> items;
  std::vector<int32_t> groups;  // groups[i] == items[i]->GroupId, never 0
};

// The records of `files` that belong to a group, in name order. Reads each
// record's group once, in the list's own (memory) order.
TNameOrder NameOrderedGroupFiles(const engine::TUpThreadList::Items& files);

// The rows: each group at the place of its first member in name order, its
// members together in name order, numbered 1, 2, 3 ... O(n), where scanning
// the list for every group would be quadratic.
std::vector<TResultSource> GroupRows(const TNameOrder& by_name);

}  // namespace parvello::ui
