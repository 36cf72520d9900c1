#include "engine/size_order.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/name_order.h"

namespace parvello::engine {

void OrderBySizeThenName(SearchResult& result, TaskPool& pool,
                         std::vector<uint32_t> scan_positions) {
  std::vector<FileRecord>& files = result.files;
  // By size, then names within each run of equal size: few files need a
  // sort key at a time, and the runs are keyed on all readers.
  struct Entry {
    int64_t size;
    uint32_t position;  // in the scan
    uint32_t index;     // in `files`
  };
  std::vector<Entry> order;
  order.reserve(files.size());
  for (uint32_t i = 0; i < files.size(); ++i)
    order.push_back({files[i].size, scan_positions.empty() ? i : scan_positions[i], i});
  scan_positions = {};
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return a.size != b.size ? a.size < b.size : a.position < b.position;
  });
  std::vector<std::pair<uint32_t, uint32_t>> ties;  // runs of equal size: begin, end
  for (uint32_t begin = 0; begin < order.size();) {
    uint32_t end = begin + 1;
    while (end < order.size() && order[end].size == order[begin].size) ++end;
    if (end - begin >= 2) ties.emplace_back(begin, end);
    begin = end;
  }
  std::vector<uint8_t> dropped(files.size(), 0);
  std::atomic<bool> any_dropped{false};
  pool.ParallelFor(ties.size(), [&](size_t t) {
    const auto [begin, end] = ties[t];
    // In scan order within the run: the first of equal identities is kept.
    // The arrays here are freed once the run is ordered: kept by the thread,
    // they would hold a large run's size all through the comparison.
    std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> identities;  // device, inode, at
    identities.reserve(end - begin);
    for (uint32_t i = begin; i < end; ++i) {
      const FileRecord& file = files[order[i].index];
      identities.emplace_back(file.device, file.inode, i);
    }
    std::sort(identities.begin(), identities.end());
    for (size_t i = 1; i < identities.size(); ++i) {
      if (std::get<0>(identities[i]) == std::get<0>(identities[i - 1]) &&
          std::get<1>(identities[i]) == std::get<1>(identities[i - 1])) {
        dropped[order[std::get<2>(identities[i])].index] = 1;
        any_dropped.store(true, std::memory_order_relaxed);
      }
    }
    identities = {};
    std::vector<uint32_t> run;
    run.reserve(end - begin);
    for (uint32_t i = begin; i < end; ++i) run.push_back(order[i].index);
    const std::vector<uint32_t> by_name = NameOrder(files, run);
    run = {};
    for (uint32_t i = 0; i < by_name.size(); ++i) run.push_back(order[begin + by_name[i]].index);
    for (uint32_t i = 0; i < by_name.size(); ++i) order[begin + i].index = run[i];
  });
  if (any_dropped.load()) {
    std::erase_if(order, [&](const Entry& entry) { return dropped[entry.index] != 0; });
    std::vector<uint32_t> kept_index(files.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < files.size(); ++i) {
      if (dropped[i]) continue;
      kept_index[i] = kept;
      if (kept != i) files[kept] = std::move(files[i]);
      ++kept;
    }
    files.resize(kept);
    for (Entry& entry : order) entry.index = kept_index[entry.index];
  }
  std::vector<uint8_t>().swap(dropped);
  // Put the records in that order in place: a second array of records is
  // memory the largest searches feel.
  for (uint32_t k = 0; k < order.size(); ++k) {
    // Cycle: position k takes the record from order[k].index, and so on round.
    uint32_t hole = k;
    FileRecord held = std::move(files[k]);
    while (order[hole].index != k) {
      const uint32_t from = order[hole].index;
      files[hole] = std::move(files[from]);
      order[hole].index = hole;
      hole = from;
    }
    files[hole] = std::move(held);
    order[hole].index = hole;
  }
}

}  // namespace parvello::engine
