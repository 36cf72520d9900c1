#include "engine/task_pool.h"

#include <algorithm>
#include <atomic>

namespace parvello::engine {

size_t ReaderThreadCount() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
}

void RunParallel(size_t threads, size_t count, const std::function<void(size_t)>& fn) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) fn(i);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < std::min(threads, count); ++t) helpers.emplace_back(work);
  work();
  for (auto& t : helpers) t.join();
}

void TaskPool::Push(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_one();
}

void TaskPool::Run() {
  std::vector<std::thread> helpers;
  helpers.reserve(threads_ - 1);
  for (size_t i = 1; i < threads_; ++i) helpers.emplace_back([this] { Work(); });
  Work();
  for (auto& t : helpers) t.join();
}

void TaskPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || busy_ == 0; });
    if (tasks_.empty()) break;
    std::function<void()> task = std::move(tasks_.back());
    tasks_.pop_back();
    ++busy_;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    if (--busy_ == 0 && tasks_.empty()) changed_.notify_all();
  }
  changed_.notify_all();
}

}  // namespace parvello::engine
