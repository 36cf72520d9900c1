// Numbering the groups of identical files.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/search_result.h"

namespace parvello::engine {

// Sets each file's group from `classes` (per file, its class's first file or
// kNoClass): groups are numbered 1, 2, 3 ... in the order a pairwise search
// of the sorted list finds them, by ascending size, then by the position of
// their first member. Files in no class get 0.
void NumberGroups(const std::vector<uint32_t>& classes, SearchResult& result);

}  // namespace parvello::engine
