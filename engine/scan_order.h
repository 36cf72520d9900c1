// Taking what the listing found in the order one depth-first scan meets it:
// a folder's files in listing order, then its subfolders, each folder once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scan.h"
#include "engine/search_result.h"

namespace parvello::engine {

struct TakenScan {
  OpenFolders open_folders;  // by index into the result's folders
  // Per file of the result: its place in the scan, the files in the order
  // the store holds them.
  std::vector<uint32_t> scan_positions;
};

// Moves the files of `tree` to the end of `result.files`, and each folder
// once into `result.folders` in scan order (a folder reached again through
// an alias adds nothing: its files were taken at the first path). Each
// file's folder index is set. `tree` is left without files.
TakenScan TakeScan(ScanTree& tree, SearchResult& result);

}  // namespace parvello::engine
