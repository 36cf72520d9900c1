// Ordering the files found by size, then by name, case ignored; among equal
// names the file met last in the scan stands first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/search_result.h"
#include "engine/task_pool.h"

namespace parvello::engine {

// Puts `result.files` in size-then-name order, dropping a file met again at
// another path (hard links, a bind mount of a file, which shows one link
// only): it is kept at the path the scan met first. Such paths share a
// size, so only runs of equal size are looked at. O(n log n); the names of
// each run of equal size are keyed on the pool's threads. `scan_positions`:
// each file's place in the scan, where the files are not in scan order
// (taken, and freed once read).
void OrderBySizeThenName(SearchResult& result, TaskPool& pool,
                         std::vector<uint32_t> scan_positions = {});

}  // namespace parvello::engine
