// Sorting a large array on the search's pool: in parts, one per thread, then
// merged on the calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/task_pool.h"

namespace parvello::engine {

// Calls emit(item) for every item of `items` in the order of `less`, which
// must be a strict total order (no two items equal), so that the result is
// exactly that of one sort. With `pool`, a list of at least two parts of
// kPartOf items is sorted in up to one part per thread at once, and the
// parts are merged straight into `emit`: a merge in place would take a
// buffer of half the items. `items` is left sorted part by part.
template <typename T, typename Less, typename Emit>
void SortInParts(std::vector<T>& items, Less less, TaskPool* pool, Emit emit) {
  constexpr size_t kPartOf = 1024;
  const size_t n = items.size();
  const size_t parts = pool ? std::clamp<size_t>(n / kPartOf, 1, pool->ThreadCount()) : 1;
  if (parts == 1) {
    std::sort(items.begin(), items.end(), less);
    for (const T& item : items) emit(item);
    return;
  }
  using It = typename std::vector<T>::iterator;
  const auto at = [&](size_t part) { return items.begin() + static_cast<long>(n * part / parts); };
  pool->ParallelFor(parts, [&](size_t part) { std::sort(at(part), at(part + 1), less); });
  std::vector<std::pair<It, It>> heads;  // what is left of each part
  for (size_t part = 0; part < parts; ++part)
    if (at(part) != at(part + 1)) heads.emplace_back(at(part), at(part + 1));
  const auto later = [&](const auto& a, const auto& b) { return less(*b.first, *a.first); };
  std::make_heap(heads.begin(), heads.end(), later);
  while (!heads.empty()) {
    auto& top = heads.front();
    emit(*top.first);
    if (++top.first == top.second) {
      std::pop_heap(heads.begin(), heads.end(), later);
      heads.pop_back();
      continue;
    }
    // The top's part goes on: sifted down from the top, it mostly stays
    // near it, where a pop and a push would walk the whole heap twice.
    for (size_t slot = 0;;) {
      size_t child = 2 * slot + 1;
      if (child >= heads.size()) break;
      if (child + 1 < heads.size() && later(heads[child], heads[child + 1])) ++child;
      if (!later(heads[slot], heads[child])) break;
      std::swap(heads[slot], heads[child]);
      slot = child;
    }
  }
}

}  // namespace parvello::engine
