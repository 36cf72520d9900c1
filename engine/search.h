// The duplicate search: the places listed, each file taken once in the
// order a depth-first scan meets it, the files ordered by size and name, the
// runs of equal size compared byte for byte, the groups numbered and put in
// display order.
#pragma once

#include "engine/search_request.h"
#include "engine/search_result.h"

namespace parvello::engine {

// Runs one search on the calling thread and a pool of readers (one per
// core, at most 16). A stop request is seen at every folder, after every
// entry of a listing and at every chunk of the comparison: the files found
// so far are kept, and so are the groups of the runs of equal size whose
// comparison had finished, numbered and ordered among themselves as a whole
// search would (a stop before the comparison leaves every file in no
// group); `stopped` is set.
// O(n log n) in the files found, plus the bytes read.
SearchResult FindDuplicates(const SearchRequest& request, SearchProgress& progress,
                            const StopToken& stop);

}  // namespace parvello::engine
