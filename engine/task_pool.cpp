#include "engine/task_pool.h"

#include <sched.h>

#include <algorithm>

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
    if (tasks_.size() > waiting_ && workers_.size() + 1 < threads_)
      workers_.emplace_back([this] { Work(); });
  }
  changed_.notify_one();
}

void TaskPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++waiting_;
    changed_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    --waiting_;
    if (tasks_.empty()) return;
    RunTopTask(lock);
  }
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

void TaskPool::ParallelFor(size_t count, const std::function<void(size_t)>& fn) {
  // Helpers that start after every index was taken touch only this state,
  // which they keep alive.
  struct Shared {
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    const std::function<void(size_t)>* fn = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
  };
  auto shared = std::make_shared<Shared>();
  shared->fn = &fn;
  // Indices are taken a few at a time when there are many: two counters
  // that every reader writes for each of a million small files cost more
  // than the reads of some of them.
  const size_t grain = std::clamp<size_t>(count / (threads_ * 256), 1, 64);
  auto work = [grain](Shared& s, size_t count) {
    for (size_t i; (i = s.next.fetch_add(grain)) < count;) {
      const size_t end = std::min(count, i + grain);
      for (size_t k = i; k < end; ++k) (*s.fn)(k);
      if (s.done.fetch_add(end - i) + (end - i) == count) {
        std::lock_guard lock(s.mutex);
        s.finished.notify_all();
      }
    }
  };
  for (size_t t = 1; t < std::min(threads_, count); ++t)
    Push([shared, count, work] { work(*shared, count); });
  work(*shared, count);
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done.load() == count; });
}

}  // namespace parvello::engine
