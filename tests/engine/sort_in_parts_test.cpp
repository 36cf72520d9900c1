#include "engine/sort_in_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/task_pool.h"

namespace parvello::engine {
namespace {

// Around the size from which a list is split, with parts of unequal length,
// on a pool and on none: every item comes out once, in one sort's order.
// Many equal keys (told apart by their index) put equal runs across the
// parts' borders.
TEST(SortInParts, EmitsWhatOneSortGives) {
  TaskPool pool(4);
  std::mt19937 random(7);
  for (size_t n : {size_t{0}, size_t{1}, size_t{1023}, size_t{2048}, size_t{4099}, size_t{60001}}) {
    std::vector<std::pair<uint32_t, uint32_t>> items(n);  // key, index
    for (uint32_t i = 0; i < n; ++i) items[i] = {static_cast<uint32_t>(random() % 50), i};
    std::vector<std::pair<uint32_t, uint32_t>> expected = items;
    std::sort(expected.begin(), expected.end());
    for (TaskPool* on : {&pool, static_cast<TaskPool*>(nullptr)}) {
      std::vector<std::pair<uint32_t, uint32_t>> sorted = items, emitted;
      SortInParts(sorted, std::less<>(), on, [&](const auto& item) { emitted.push_back(item); });
      EXPECT_EQ(emitted, expected) << n << " items, " << (on ? "on a pool" : "on no pool");
    }
  }
}

}  // namespace
}  // namespace parvello::engine
