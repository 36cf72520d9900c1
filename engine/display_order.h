// The order in which the results list and the command line show the groups.
#pragma once

#include "engine/search_result.h"
#include "engine/task_pool.h"

namespace parvello::engine {

// The grouped files of `result` by name (case ignored; of equal names the
// one later in the list first), each group at the place of its member that
// comes first, its members in that order. O(n log n) in the grouped files;
// the names of many are ordered on `pool` when one is given.
DisplayGroups DisplayOrder(const SearchResult& result, TaskPool* pool = nullptr);

}  // namespace parvello::engine
