// The order of file names as the results show them: the user's collation,
// case ignored, accents kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/search_result.h"
#include "engine/task_pool.h"

namespace parvello::engine {

// The positions 0 .. which.size() - 1 of the files `files[which[k]]` in name
// order; of equal names the one at the later position stands first (as
// inserting them one by one at the lower bound of their name leaves them).
// O(n log n) with ICU sort keys, built and sorted in parts on `pool`, when
// one is given, for lists of thousands.
std::vector<uint32_t> NameOrder(const std::vector<FileRecord>& files,
                                std::span<const uint32_t> which, TaskPool* pool = nullptr);

// Builds what every name order of this process shares (0.2 ms, once), so
// that a thread with nothing else to do can build it ahead of the first.
void PrepareNameOrder();

}  // namespace parvello::engine
