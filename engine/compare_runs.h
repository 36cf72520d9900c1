// Comparing the files of each run of equal size byte for byte, on the
// reader pool. Files of one size are read in lock step, each only until it
// is known to differ from all others; a hash of each chunk only buckets,
// equality is decided by the bytes. A read that delivers less than the
// listed size, a file opened that is not the one listed, and a file changed
// by the time it has been read whole (times, size, a byte past the listed
// size) are differences.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scan.h"
#include "engine/search_request.h"
#include "engine/search_result.h"
#include "engine/task_pool.h"

namespace parvello::engine {

inline constexpr uint32_t kNoClass = UINT32_MAX;

// Per file of `result.files` (in size-then-name order): the index of the
// first file of its class of identical files, or kNoClass for a file that
// equals no other; the crc of each file in a class is set to the CRC-32 of
// its content. A stop ends the comparison at its next chunk: the runs
// finished by then keep their classes, every other run has none, so the
// groups left are those a whole search finds in the finished runs.
// `open_folders`: result.folders kept open, from which their files are read.
std::vector<uint32_t> CompareRuns(SearchResult& result, const OpenFolders& open_folders,
                                  TaskPool& pool, SearchProgress& progress, const StopToken& stop,
                                  FailureList& failures);

}  // namespace parvello::engine
