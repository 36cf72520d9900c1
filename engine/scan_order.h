// Taking what the listing found in the order one depth-first scan meets it:
// a folder's files in listing order, then its subfolders, each folder once.
#pragma once

#include "engine/scan.h"
#include "engine/search_result.h"

namespace parvello::engine {

// Moves the files of `tree` into `result.files` in scan order, and each
// folder once into `result.folders` (a folder reached again through an
// alias adds nothing: its files were taken at the first path). Each file's
// folder index is set. `tree` is left without files. Returns the folders
// kept open, by index into `result.folders`.
OpenFolders TakeInScanOrder(ScanTree& tree, SearchResult& result);

}  // namespace parvello::engine
