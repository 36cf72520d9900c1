#include "engine/size_order.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/name_order.h"
#include "engine/sort_in_parts.h"

namespace parvello::engine {

void OrderBySizeThenName(SearchResult& result, TaskPool& pool,
                         std::vector<uint32_t> scan_positions) {
  std::vector<FileRecord>& files = result.files;
  // The indices of the files by size, then names within each run of equal
  // size: few files need a sort key at a time, and the runs are keyed on all
  // readers.
  std::vector<uint32_t> order(files.size());
  std::vector<std::pair<uint32_t, uint32_t>> ties;  // runs of equal size: begin, end
  {
    // Freed before the names are keyed: the largest runs' keys are memory
    // the largest searches feel.
    struct Entry {
      int64_t size;
      uint32_t position;  // in the scan
      uint32_t index;     // in `files`
    };
    std::vector<Entry> by_size;
    by_size.reserve(files.size());
    for (uint32_t i = 0; i < files.size(); ++i)
      by_size.push_back({files[i].size, scan_positions.empty() ? i : scan_positions[i], i});
    scan_positions = std::vector<uint32_t>();  // "= {}" would keep its capacity
    // Positions are unique: a strict total order.
    const auto less = [](const Entry& a, const Entry& b) {
      return a.size != b.size ? a.size < b.size : a.position < b.position;
    };
    uint32_t at = 0;
    uint32_t run_begin = 0;
    int64_t run_size = 0;
    SortInParts(by_size, less, &pool, [&](const Entry& entry) {
      if (at == 0 || entry.size != run_size) {
        if (at - run_begin >= 2) ties.emplace_back(run_begin, at);
        run_begin = at;
        run_size = entry.size;
      }
      order[at++] = entry.index;
    });
    if (at - run_begin >= 2) ties.emplace_back(run_begin, at);
  }
  std::vector<uint8_t> dropped(files.size(), 0);
  std::atomic<bool> any_dropped{false};
  pool.ParallelFor(ties.size(), [&](size_t t) {
    const auto [begin, end] = ties[t];
    // In scan order within the run: the first of equal identities is kept.
    // The arrays here are freed once the run is ordered: kept by the thread,
    // they would hold a large run's size all through the comparison.
    using Identity = std::tuple<uint64_t, uint64_t, uint32_t>;  // device, inode, at
    std::vector<Identity> identities;
    identities.reserve(end - begin);
    for (uint32_t i = begin; i < end; ++i) {
      const FileRecord& file = files[order[i]];
      identities.emplace_back(file.device, file.inode, i);
    }
    const Identity* previous = nullptr;
    SortInParts(identities, std::less<Identity>(), &pool, [&](const Identity& identity) {
      if (previous && std::get<0>(identity) == std::get<0>(*previous) &&
          std::get<1>(identity) == std::get<1>(*previous)) {
        dropped[order[std::get<2>(identity)]] = 1;
        any_dropped.store(true, std::memory_order_relaxed);
      }
      previous = &identity;
    });
    identities = decltype(identities)();
    const std::span<uint32_t> run(order.data() + begin, end - begin);
    std::vector<uint32_t> by_name = NameOrder(files, run, &pool);
    for (uint32_t& at : by_name) at = run[at];
    std::copy(by_name.begin(), by_name.end(), run.begin());
  });
  if (any_dropped.load()) {
    std::erase_if(order, [&](uint32_t index) { return dropped[index] != 0; });
    std::vector<uint32_t> kept_index(files.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < files.size(); ++i) {
      if (dropped[i]) continue;
      kept_index[i] = kept;
      if (kept != i) files[kept] = std::move(files[i]);
      ++kept;
    }
    files.resize(kept);
    for (uint32_t& index : order) index = kept_index[index];
  }
  std::vector<uint8_t>().swap(dropped);
  // Put the records in that order in place: a second array of records is
  // memory the largest searches feel. The records come from all over the
  // array, each a cache miss: a walk a few steps ahead along the cycle
  // fetches them early.
  constexpr int kAhead = 8;
  for (uint32_t k = 0; k < order.size(); ++k) {
    if (order[k] == k) continue;
    // Cycle: position k takes the record from order[k], and so on round.
    uint32_t hole = k;
    uint32_t ahead = k;
    for (int step = 0; step < kAhead; ++step) ahead = order[ahead];
    FileRecord held = std::move(files[k]);
    while (order[hole] != k) {
      ahead = order[ahead];
      __builtin_prefetch(&files[ahead]);
      __builtin_prefetch(reinterpret_cast<const char*>(&files[ahead] + 1) - 1);
      const uint32_t from = order[hole];
      files[hole] = std::move(files[from]);
      order[hole] = hole;
      hole = from;
    }
    files[hole] = std::move(held);
    order[hole] = hole;
  }
}

}  // namespace parvello::engine
