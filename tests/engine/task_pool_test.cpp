#include "engine/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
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

// Each worker is prepared once for each call, before any task it runs from
// then on, whether it started before the call or after; the thread that
// takes part in the loops is not.
TEST(TaskPool, WorkersArePreparedOnceBeforeTheirNextTask) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::map<std::pair<std::thread::id, int>, int> prepared;  // calls by thread and round
  size_t unprepared_tasks = 0;
  size_t worker_tasks = 0;
  {
    TaskPool pool(4);
    pool.ParallelFor(2, [](size_t) {});  // one worker may start before the first round
    for (int round = 1; round <= 2; ++round) {
      pool.PrepareWorkers([&, round] {
        std::lock_guard lock(mutex);
        ++prepared[{std::this_thread::get_id(), round}];
      });
      pool.ParallelFor(20000, [&, round](size_t) {
        const std::thread::id id = std::this_thread::get_id();
        if (id == caller) return;
        std::lock_guard lock(mutex);
        ++worker_tasks;
        if (!prepared.count({id, round})) ++unprepared_tasks;
      });
    }
  }  // the workers have ended: every call they made is counted
  EXPECT_EQ(unprepared_tasks, 0u) << "of " << worker_tasks << " run on workers";
  for (const auto& [key, calls] : prepared) {
    EXPECT_NE(key.first, caller) << "round " << key.second;
    EXPECT_EQ(calls, 1) << "round " << key.second;
  }
}

}  // namespace
}  // namespace parvello::engine
