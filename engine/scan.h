// Listing the places: every folder below them, on the reader pool, each
// folder's entries in the order the file system gives them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/search_request.h"
#include "engine/search_result.h"
#include "engine/task_pool.h"
#include "platform/safe_open.h"

namespace parvello::engine {

// One folder as its listing gave it.
struct ScanNode {
  std::string path;                                 // as listed, with '/'
  std::string name;                                 // entry name in the parent folder
  std::vector<std::unique_ptr<ScanNode>> children;  // subfolders, in listing order
  std::vector<FileRecord> files;                    // files that matched the mask, in listing order
  // The parent folder, open until this folder is opened from it: a link
  // swapped in for this folder since the parent was listed is not followed.
  std::shared_ptr<platform::UniqueFd> parent;
  platform::FolderIdentity identity;
  ScanNode* alias = nullptr;  // the node that lists the same folder
  bool taken = false;         // put in scan order already
};

// The places, in the order of the request.
struct ScanTree {
  std::vector<std::unique_ptr<ScanNode>> places;
};

// Failures collected from several threads.
class FailureList {
 public:
  void Add(std::string path, int error);
  // Sorted by path, each path once (a file may fail in several tasks).
  std::vector<SearchFailure> Take();

 private:
  std::mutex mutex_;
  std::vector<SearchFailure> failures_;
};

// Lists every place and the folders below it. Symbolic links, sockets,
// FIFOs and devices are passed over; a folder reached again (the same place
// twice, overlapping places, a bind mount) is listed once, the other nodes
// becoming its aliases. A stop seen while a folder is listed ends the
// listing after the entry it is on, and enters none of its subfolders.
ScanTree ListPlaces(const SearchRequest& request, TaskPool& pool, SearchProgress& progress,
                    const StopToken& stop, FailureList& failures);

}  // namespace parvello::engine
