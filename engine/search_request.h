// What a search is asked to do, how it reports its progress and how it is
// told to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_mask.h"

namespace parvello::engine {

struct SearchResult;

struct SearchRequest {
  std::vector<std::string> places;  // folder paths, in order; '/' added where missing
  MaskList mask;                    // empty: every file
  // Folders not entered, as absolute paths, with or without a last '/'. A
  // place that is one of them is left out too.
  std::vector<std::string> excluded_folders;
  // Names of files and folders met inside the places that are passed over;
  // a place itself is searched whatever its name.
  MaskList excluded_names;
  int64_t min_size = 0;                                    // inclusive
  int64_t max_size = std::numeric_limits<int64_t>::max();  // inclusive
  bool leave_out_empty = false;
};

// A request for `places` and the mask text `mask_text` ("*.jpg;*.png").
SearchRequest MakeSearchRequest(std::vector<std::string> places, std::string_view mask_text);

// Adds the exclusion `pattern` to `request`: with a '/' in it, an absolute
// folder path; otherwise a list of name patterns in the mask syntax
// ("*.tmp;~*;.git").
void AddExclusion(std::string_view pattern, SearchRequest& request);

// Told by the search as it goes, from its reader threads: the counters may
// be read from any thread at any time; the calls must be cheap and
// thread-safe (the defaults do nothing).
class SearchProgress {
 public:
  virtual ~SearchProgress() = default;

  std::atomic<uint64_t> folders{0};         // folders entered
  std::atomic<uint64_t> files{0};           // files taken in
  std::atomic<uint64_t> bytes_compared{0};  // bytes read by the comparison
  // For a progress bar over the comparison: set once the files are listed,
  // the bytes of every file that has another of its size (the most the
  // comparison could need); and the part of them done, read or no longer
  // needed since the file was told apart from the others (so it may jump
  // ahead). bytes_done never passes bytes_to_compare.
  std::atomic<uint64_t> bytes_to_compare{0};
  std::atomic<uint64_t> bytes_done{0};

  // A folder is about to be listed.
  virtual void EnteringFolder(const std::string& /*path*/) {}
  // Files `a` and `b` of `result` (indices into its files) are about to be
  // compared.
  virtual void Comparing(const SearchResult& /*result*/, uint32_t /*a*/, uint32_t /*b*/) {}
};

// Asked at every check point of the search; true ends it there.
class StopToken {
 public:
  virtual ~StopToken() = default;
  virtual bool StopRequested() const = 0;
};

// A stop request that any thread may set.
class StopFlag final : public StopToken {
 public:
  void RequestStop() { stop_.store(true, std::memory_order_release); }
  bool StopRequested() const override { return stop_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> stop_{false};
};

}  // namespace parvello::engine
