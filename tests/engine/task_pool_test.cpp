#include "engine/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace parvello::engine {
namespace {

// Counts around the sizes at which indices start to be taken several at a
// time, and where the last few do not fill a whole batch.
TEST(TaskPool, ParallelForCallsEveryIndexOnce) {
  for (size_t threads : {size_t{1}, size_t{3}}) {
    TaskPool pool(threads);
    for (size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{767}, size_t{768}, size_t{1537},
                         size_t{100003}}) {
      std::vector<std::atomic<int>> calls(count);
      pool.ParallelFor(count, [&](size_t i) { calls[i].fetch_add(1); });
      size_t wrong = 0;
      for (const auto& c : calls) wrong += c.load() != 1;
      EXPECT_EQ(wrong, 0u) << threads << " threads, " << count << " indices";
    }
  }
}

// What is started runs on the other threads while this one does other work,
// and is whole once finished; a second loop started meanwhile is not mixed
// with the first.
TEST(TaskPool, StartedLoopsAreWholeOnceFinished) {
  TaskPool pool(4);
  std::vector<std::atomic<int>> first(5000), second(300);
  const std::function<void(size_t)> count_first = [&](size_t i) { first[i].fetch_add(1); };
  const std::function<void(size_t)> count_second = [&](size_t i) { second[i].fetch_add(1); };
  std::shared_ptr<TaskPool::Loop> a = pool.Start(first.size(), count_first);
  std::shared_ptr<TaskPool::Loop> b = pool.Start(second.size(), count_second);
  TaskPool::Finish(*b);
  for (const auto& c : second) EXPECT_EQ(c.load(), 1);
  TaskPool::Finish(*a);
  for (const auto& c : first) EXPECT_EQ(c.load(), 1);
}

}  // namespace
}  // namespace parvello::engine
