// The rows a finished search shows: its grouped files, group by group.
#pragma once

#include <vector>

#include "engine/find_utility.h"
#include "ui/unitExtenedListView.h"

namespace parvello::ui {

// The records of `files` that belong to a group, in the display list's order:
// by name, records of equal names in the order a one-by-one sorted insertion
// gives them (the one added last first). The records stay where they are.
std::vector<const engine::TFileItem*> NameOrderedGroupFiles(
    const engine::TUpThreadList::Items& files);

// The rows of `by_name` (name order): each group at the place of its first
// member, its members together in name order, numbered 1, 2, 3 ... Records
// with GroupId 0 are left out. O(n), where scanning the list for every group
// would be quadratic.
std::vector<TResultSource> GroupRows(const std::vector<const engine::TFileItem*>& by_name);

}  // namespace parvello::ui
