#include "engine/search_job.h"

#include <chrono>
#include <utility>

#include "engine/search.h"

namespace parvello::engine {
namespace {

// Events are posted at most this often (each costs the main thread a
// wake-up); the handler shows the latest folder or pair when it runs.
constexpr int64_t kEventGapNs = 10'000'000;

}  // namespace

SearchJob::SearchJob(platform::Dispatcher& dispatcher, SearchRequest request)
    : WorkerThread(dispatcher), request_(std::move(request)) {}

// The request and the result must not go while the search works on them.
SearchJob::~SearchJob() { StopRun(); }

void SearchJob::Execute() { result_ = FindDuplicates(request_, progress_, stop_); }

bool SearchJob::Reporter::TakeEventTurn(std::atomic<int64_t>& next_ns) {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t next = next_ns.load(std::memory_order_relaxed);
  return now >= next && next_ns.compare_exchange_strong(next, now + kEventGapNs);
}

void SearchJob::Reporter::EnteringFolder(const std::string& path) {
  if (!job_.OnScanFolder) return;
  {
    std::lock_guard lock(mutex_);
    folder_ = path;
  }
  if (!TakeEventTurn(next_folder_event_ns_)) return;
  job_.PostLatest(0, [this] {
    std::string folder;
    {
      std::lock_guard lock(mutex_);
      folder = folder_;
    }
    job_.OnScanFolder(folder);
  });
}

void SearchJob::Reporter::Comparing(const SearchResult& result, uint32_t a, uint32_t b) {
  if (!job_.OnCompareFiles) return;
  {
    // Readers that find the pair being written by another pass on.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock) return;
    const FileRecord& first = result.files[a];
    const FileRecord& second = result.files[b];
    path1_.assign(result.folders[first.folder].path).append(first.name);
    path2_.assign(result.folders[second.folder].path).append(second.name);
  }
  if (!TakeEventTurn(next_pair_event_ns_)) return;
  job_.PostLatest(1, [this] {
    std::string path1, path2;
    {
      std::lock_guard lock(mutex_);
      path1 = path1_;
      path2 = path2_;
    }
    job_.OnCompareFiles(path1, path2);
  });
}

}  // namespace parvello::engine
