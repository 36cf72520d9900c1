// The search on a worker thread, for the window: it runs FindDuplicates and
// hands the result over; progress reaches the main thread as coalesced
// events, so the worker never waits for the window.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "engine/search_request.h"
#include "engine/search_result.h"
#include "platform/worker_thread.h"

namespace parvello::engine {

// Owner's side, on the main thread: create with the request, bind the
// events and OnTerminate, Resume. Once the termination event has run,
// Result() holds what was found; Terminate() is the stop request, and a
// Hold() takes effect at the search's next check point. After a stop,
// Result().stopped is set and the groups are those of the runs whose
// comparison had finished (Result().display.GroupCount() of them).
// Progress() counts the listing (folders, files) and the comparison
// (bytes_done of bytes_to_compare) for a coalesced progress display.
//
// The events run on the main thread. They are coalesced: a handler sees the
// folder being entered and the pair being compared at the time it runs,
// not every one of them.
class SearchJob final : public platform::WorkerThread {
 public:
  SearchJob(platform::Dispatcher& dispatcher, SearchRequest request);
  ~SearchJob() override;

  std::function<void(const std::string& folder)> OnScanFolder;
  std::function<void(const std::string& path1, const std::string& path2)> OnCompareFiles;

  // The counters of the running search; any thread.
  const SearchProgress& Progress() const { return progress_; }
  // After the termination event: what the search found.
  SearchResult& Result() { return result_; }

 protected:
  void Execute() override;

 private:
  // Keeps the latest folder and pair for the events, posting one at most
  // every few milliseconds.
  class Reporter final : public SearchProgress {
   public:
    explicit Reporter(SearchJob& job) : job_(job) {}
    void EnteringFolder(const std::string& path) override;
    void Comparing(const SearchResult& result, uint32_t a, uint32_t b) override;

   private:
    // Whether an event may be posted now.
    static bool TakeEventTurn(std::atomic<int64_t>& next_ns);

    SearchJob& job_;
    std::mutex mutex_;
    std::string folder_;
    std::string path1_, path2_;
    std::atomic<int64_t> next_folder_event_ns_{0};
    std::atomic<int64_t> next_pair_event_ns_{0};
  };
  // The stop request, with a hold taking effect where it is asked.
  class Stop final : public StopToken {
   public:
    explicit Stop(SearchJob& job) : job_(job) {}
    bool StopRequested() const override { return job_.CheckPoint(); }

   private:
    SearchJob& job_;
  };

  SearchRequest request_;
  Reporter progress_{*this};
  Stop stop_{*this};
  SearchResult result_;
};

}  // namespace parvello::engine
