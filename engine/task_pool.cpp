#include "engine/task_pool.h"

#include <sched.h>

#include <algorithm>

#include "platform/thread_start.h"

namespace parvello::engine {

size_t ReaderThreadCount() {
  // The cores this process may run on (a taskset or a container's share),
  // not all the machine has: each reader costs its buffers. Asked once: it
  // is asked for every run of equal size.
  static const size_t count = [] {
    cpu_set_t allowed;
    const size_t cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                             ? static_cast<size_t>(CPU_COUNT(&allowed))
                             : std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores, 1, 16);
  }();
  return count;
}

TaskPool::TaskPool(size_t threads) : threads_(std::max<size_t>(threads, 1)) {
  workers_.reserve(threads_ - 1);
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& t : workers_) t.join();
}

void TaskPool::Push(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Workers start when there is work for them: a small search starts and
    // ends few threads, and every thread's end costs all cores a TLB flush.
    // Each starts off the pushing thread's processor, which that thread
    // keeps busy.
    if (tasks_.size() > waiting_ && workers_.size() + 1 < threads_)
      workers_.push_back(platform::StartThreadElsewhere([this] { Work(); }));
  }
  changed_.notify_one();
}

void TaskPool::Work() {
  std::unique_lock lock(mutex_);
  uint64_t prepared = 0;
  for (;;) {
    ++waiting_;
    changed_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    --waiting_;
    if (tasks_.empty()) return;
    if (prepared != prepared_) {
      prepared = prepared_;
      const std::function<void()> prepare = prepare_;
      lock.unlock();
      prepare();
      lock.lock();
      continue;
    }
    RunTopTask(lock);
  }
}

void TaskPool::PrepareWorkers(std::function<void()> prepare) {
  std::lock_guard lock(mutex_);
  prepare_ = std::move(prepare);
  ++prepared_;
}

void TaskPool::RunTopTask(std::unique_lock<std::mutex>& lock) {
  std::function<void()> task = std::move(tasks_.back());
  tasks_.pop_back();
  ++busy_;
  lock.unlock();
  task();
  task = nullptr;  // what it holds goes before the lock is taken again
  lock.lock();
  if (--busy_ == 0 && tasks_.empty()) changed_.notify_all();
}

void TaskPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || busy_ == 0; });
    if (tasks_.empty()) return;
    RunTopTask(lock);
  }
}

class TaskPool::Loop {
 public:
  Loop(size_t count, size_t grain, const std::function<void(size_t)>& fn)
      : count_(count), grain_(grain), fn_(&fn) {}

  void Work() {
    for (size_t i; (i = next_.fetch_add(grain_)) < count_;) {
      const size_t end = std::min(count_, i + grain_);
      for (size_t k = i; k < end; ++k) (*fn_)(k);
      if (done_.fetch_add(end - i) + (end - i) == count_) {
        std::lock_guard lock(mutex_);
        finished_.notify_all();
      }
    }
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_.load() == count_; });
  }

 private:
  const size_t count_;
  const size_t grain_;
  const std::function<void(size_t)>* fn_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> done_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
};

std::shared_ptr<TaskPool::Loop> TaskPool::Start(size_t count,
                                                const std::function<void(size_t)>& fn) {
  // Indices are taken a few at a time when there are many: two counters
  // that every reader writes for each of a million small files cost more
  // than the reads of some of them.
  const size_t grain = std::clamp<size_t>(count / (threads_ * 256), 1, 64);
  auto loop = std::make_shared<Loop>(count, grain, fn);
  // Helpers that start after every index was taken touch only the loop,
  // which they keep alive.
  for (size_t t = 1; t < std::min(threads_, count); ++t) Push([loop] { loop->Work(); });
  return loop;
}

void TaskPool::Finish(Loop& loop) {
  loop.Work();
  loop.Wait();
}

void TaskPool::ParallelFor(size_t count, const std::function<void(size_t)>& fn) {
  Finish(*Start(count, fn));
}

}  // namespace parvello::engine
