// The rows a finished search shows: its grouped files, group by group.
#pragma once

#include <vector>

#include "engine/find_utility.h"
#include "ui/unitExtenedListView.h"

namespace parvello::ui {

// Copies of the records of `files` that belong to a group, ordered by name
// (the display list: SortMode 2). Locks `files` while copying.
engine::TUpThreadList::Items NameOrderedGroupFiles(engine::TUpThreadList& files);

// The rows of `by_name` (name order): each group at the place of its first
// member, its members together in name order, numbered 1, 2, 3 ... Records
// with GroupId 0 are left out. O(n), where scanning the list for every group
// would be quadratic. The rows point into `by_name`.
std::vector<TResultSource> GroupRows(const engine::TUpThreadList::Items& by_name);

}  // namespace parvello::ui
