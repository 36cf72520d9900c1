#include "engine/search.h"

#include <utility>

#include "engine/compare_runs.h"
#include "engine/display_order.h"
#include "engine/group_numbers.h"
#include "engine/name_order.h"
#include "engine/scan.h"
#include "engine/scan_order.h"
#include "engine/size_order.h"
#include "engine/task_pool.h"
#include "platform/memory.h"
#include "platform/open_files.h"

namespace parvello::engine {
namespace {

// From this many files found on, freed memory is handed back between stages.
constexpr size_t kReleaseMemoryFrom = 50'000;

}  // namespace

SearchResult FindDuplicates(const SearchRequest& request, SearchProgress& progress,
                            const StopToken& stop) {
  // Folders stay open while their subfolders wait to be listed, and a large
  // class of files is read with its files open.
  platform::RaiseOpenFileLimit();
  // The large arrays of ordering and comparing are freed stage by stage.
  platform::ReturnLargeBlocksWhenFreed();
  TaskPool pool(ReaderThreadCount());
  FailureList failures;
  SearchResult result;
  OpenFolders open_folders;
  {
    ScanTree tree = ListPlaces(request, pool, progress, stop, failures);
    // A reader, idle while this thread takes the scan, prepares the name
    // order, which would otherwise wait for it.
    if (tree.files->size() >= 2) pool.Push(PrepareNameOrder);
    TakenScan taken = TakeScan(tree, result);
    tree = {};
    open_folders = std::move(taken.open_folders);
    OrderBySizeThenName(result, pool, std::move(taken.scan_positions));
  }
  // Handing freed pages back costs every core a TLB flush while the readers
  // live: worth it only where the stages above left much memory free.
  const bool large = result.files.size() >= kReleaseMemoryFrom;
  if (large) platform::ReleaseFreeMemory();
  if (!stop.StopRequested()) {
    // In the comparison each file is opened, read and closed on one thread:
    // with a table of descriptors of their own the readers do not wait for
    // each other to open and close files (on 15 cores, three quarters of the
    // time of a search of a million small files went to that lock). The
    // folders open now stay in every reader's copy.
    pool.PrepareWorkers(platform::UseOwnDescriptorTable);
    NumberGroups(CompareRuns(result, open_folders, pool, progress, stop, failures), result);
    // The readers' heaps keep what the comparison freed, which the display
    // order, on this thread, could not use.
    if (large) platform::ReleaseFreeMemory();
    result.display = DisplayOrder(result, &pool);
  }
  open_folders.clear();
  if (large) platform::ReleaseFreeMemory();
  result.unreadable = failures.Take();
  result.stopped = stop.StopRequested();
  return result;
}

}  // namespace parvello::engine
