// A pool of threads working through a shared stack of tasks; tasks may push
// more tasks. Used for listing folders and reading files on every core. The
// threads live as long as the pool: one that ends while others read costs
// them all a TLB flush (its stack is handed back).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace parvello::engine {

// The readers a search uses: one per core it may run on, at most 16.
size_t ReaderThreadCount();

class TaskPool {
 public:
  // Up to threads - 1 workers, started as tasks wait for them; the thread
  // that calls Run() is the last one.
  explicit TaskPool(size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  size_t ThreadCount() const { return threads_; }

  // Any thread. Tasks run last pushed first, which keeps a walk depth first
  // and its working set small.
  void Push(std::function<void()> task);
  // Works on the tasks with the pool's threads and returns when none is
  // left and none runs.
  void Run();
  // Calls fn(0) .. fn(count - 1), each once, on this thread and on the
  // pool's idle threads, and returns when all have returned.
  void ParallelFor(size_t count, const std::function<void(size_t)>& fn);
  // ParallelFor in two steps: the idle threads take up the calls from
  // Start() on, while this thread goes on with other work; Finish() takes
  // part in those left and returns when all have returned. `fn` lives
  // until then.
  class Loop;
  std::shared_ptr<Loop> Start(size_t count, const std::function<void(size_t)>& fn);
  static void Finish(Loop& loop);
  // From now on each worker (not the threads that call Run or ParallelFor)
  // calls `prepare` once before its next task, and so does each worker
  // started later.
  void PrepareWorkers(std::function<void()> prepare);

 private:
  void Work();
  // With the lock held and a task on the stack: pops and runs it unlocked.
  void RunTopTask(std::unique_lock<std::mutex>& lock);

  size_t threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> tasks_;
  size_t busy_ = 0;
  size_t waiting_ = 0;  // workers waiting for a task
  bool stopping_ = false;
  std::function<void()> prepare_;
  uint64_t prepared_ = 0;  // how many times PrepareWorkers was called
  std::vector<std::thread> workers_;
};

}  // namespace parvello::engine
