// A pool of threads working through a shared stack of tasks; tasks may push
// more tasks. Used for listing folders and reading files on every core.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace parvello::engine {

// The readers a search uses: one per core, at most 16.
size_t ReaderThreadCount();

// Calls fn(0) .. fn(count - 1) on `threads` threads (the calling one among
// them), each index once, in no fixed order.
void RunParallel(size_t threads, size_t count, const std::function<void(size_t)>& fn);

class TaskPool {
 public:
  explicit TaskPool(size_t threads) : threads_(threads == 0 ? 1 : threads) {}

  // Any thread. Tasks run last pushed first, which keeps a walk depth first
  // and its working set small.
  void Push(std::function<void()> task);
  // Runs the tasks on the pool's threads (the calling one among them) and
  // returns when none is left and none runs.
  void Run();

 private:
  void Work();

  size_t threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> tasks_;
  size_t busy_ = 0;
};

}  // namespace parvello::engine
