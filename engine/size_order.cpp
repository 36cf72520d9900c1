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

void OrderBySizeThenName(SearchResult& result, TaskPool& pool) {
  std::vector<FileRecord>& files = result.files;
  // By size, then names within each run of equal size: few files need a
  // sort key at a time, and the runs are keyed on all readers.
  std::vector<std::pair<int64_t, uint32_t>> order;  // size and scan position
  order.reserve(files.size());
  for (uint32_t i = 0; i < files.size(); ++i) order.emplace_back(files[i].size, i);
  std::sort(order.begin(), order.end());
  std::vector<std::pair<uint32_t, uint32_t>> ties;  // runs of equal size: begin, end
  for (uint32_t begin = 0; begin < order.size();) {
    uint32_t end = begin + 1;
    while (end < order.size() && order[end].first == order[begin].first) ++end;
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
    std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> identities;
    identities.reserve(end - begin);
    for (uint32_t i = begin; i < end; ++i) {
      const FileRecord& file = files[order[i].second];
      identities.emplace_back(file.device, file.inode, order[i].second);
    }
    std::sort(identities.begin(), identities.end());
    for (size_t i = 1; i < identities.size(); ++i) {
      if (std::get<0>(identities[i]) == std::get<0>(identities[i - 1]) &&
          std::get<1>(identities[i]) == std::get<1>(identities[i - 1])) {
        dropped[std::get<2>(identities[i])] = 1;
        any_dropped.store(true, std::memory_order_relaxed);
      }
    }
    std::vector<uint32_t> run;
    run.reserve(end - begin);
    for (uint32_t i = begin; i < end; ++i) run.push_back(order[i].second);
    identities = {};
    const std::vector<uint32_t> by_name = NameOrder(files, run);
    run = {};
    for (uint32_t i = 0; i < by_name.size(); ++i) run.push_back(order[begin + by_name[i]].second);
    for (uint32_t i = 0; i < by_name.size(); ++i) order[begin + i].second = run[i];
  });
  if (any_dropped.load()) {
    std::erase_if(order, [&](const auto& entry) { return dropped[entry.second] != 0; });
    std::vector<uint32_t> kept_index(files.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < files.size(); ++i) {
      if (dropped[i]) continue;
      kept_index[i] = kept;
      if (kept != i) files[kept] = std::move(files[i]);
      ++kept;
    }
    files.resize(kept);
    for (auto& entry : order) entry.second = kept_index[entry.second];
  }
  std::vector<uint8_t>().swap(dropped);
  // Put the records in that order in place: a second array of records is
  // memory the largest searches feel.
  for (uint32_t k = 0; k < order.size(); ++k) {
    // Cycle: position k takes the record from order[k].second, and so on round.
    uint32_t hole = k;
    FileRecord held = std::move(files[k]);
    while (order[hole].second != k) {
      const uint32_t from = order[hole].second;
      files[hole] = std::move(files[from]);
      order[hole].second = hole;
      hole = from;
    }
    files[hole] = std::move(held);
    order[hole].second = hole;
  }
}

}  // namespace parvello::engine
