#include "platform/worker_thread.h"

#include <chrono>

namespace parvello::platform {

void QueueDispatcher::Wake(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

std::size_t QueueDispatcher::RunPending() {
  std::deque<std::function<void()>> now;
  {
    std::lock_guard lock(mutex_);
    now.swap(queue_);
  }
  for (auto& fn : now) fn();
  return now.size();
}

bool QueueDispatcher::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (RunPending() > 0) continue;
    std::unique_lock lock(mutex_);
    if (!wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
  }
  return true;
}

// What the worker hands to the main thread. It outlives the WorkerThread when
// a dispatcher still holds a wake-up for it; a closed mailbox drops its calls.
struct WorkerThread::Mailbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> calls;
  std::vector<std::function<void()>> latest;  // per coalescing slot
  std::vector<bool> latest_queued;
  bool wake_pending = false;
  bool closed = false;

  // Main thread: runs the calls queued now, not those queued meanwhile, so a
  // worker that posts faster than they run cannot keep the main loop from
  // painting: later calls bring a wake-up of their own. Returns whether any ran.
  bool Drain() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      wake_pending = false;
      if (closed) return false;
      now.swap(calls);
    }
    for (auto& fn : now) {
      {
        std::lock_guard lock(mutex);
        if (closed) return true;  // a call destroyed the worker
      }
      fn();
    }
    return !now.empty();
  }
};

WorkerThread::WorkerThread(Dispatcher& dispatcher)
    : dispatcher_(dispatcher), mailbox_(std::make_shared<Mailbox>()) {}

void WorkerThread::StopRun() {
  if (!thread_.joinable()) return;
  Terminate();
  {
    std::lock_guard lock(hold_mutex_);
    held_ = false;
  }
  hold_changed_.notify_all();
  WaitFor();
  thread_.join();
}

WorkerThread::~WorkerThread() {
  StopRun();
  std::lock_guard lock(mailbox_->mutex);
  mailbox_->closed = true;
  mailbox_->calls.clear();
}

void WorkerThread::Resume() {
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { Run(); });
    return;
  }
  {
    std::lock_guard lock(hold_mutex_);
    held_ = false;
  }
  hold_changed_.notify_all();
}

void WorkerThread::Hold() {
  std::lock_guard lock(hold_mutex_);
  held_ = true;
}

void WorkerThread::Terminate() { terminated_.store(true, std::memory_order_release); }

bool WorkerThread::CheckPoint() {
  std::unique_lock lock(hold_mutex_);
  hold_changed_.wait(lock, [this] { return !held_; });
  return Terminated();
}

void WorkerThread::Run() {
  worker_id_.store(std::this_thread::get_id());
  Execute();
  // Finished turns true on the main thread, right after the termination
  // event, so whoever runs the main thread's loop sees it without a wake-up.
  Synchronize([this] {
    if (OnTerminate) OnTerminate();
    finished_.store(true, std::memory_order_release);
  });
}

void WorkerThread::Deliver(std::function<void()> fn) {
  bool wake = false;
  {
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->calls.push_back(std::move(fn));
    if (!mailbox_->wake_pending) mailbox_->wake_pending = wake = true;
  }
  mailbox_->changed.notify_all();
  if (wake) {
    std::weak_ptr<Mailbox> box = mailbox_;
    dispatcher_.Wake([box] {
      if (auto alive = box.lock()) alive->Drain();
    });
  }
}

void WorkerThread::Synchronize(const std::function<void()>& fn) {
  if (std::this_thread::get_id() != worker_id_.load()) {
    fn();
    return;
  }
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;
  Deliver([&] {
    fn();
    std::lock_guard lock(done_mutex);
    done = true;
    done_changed.notify_all();
  });
  std::unique_lock lock(done_mutex);
  done_changed.wait(lock, [&] { return done; });
}

void WorkerThread::PostLatest(std::size_t slot, std::function<void()> fn) {
  bool queue = false;
  {
    std::lock_guard lock(mailbox_->mutex);
    if (mailbox_->latest.size() <= slot) {
      mailbox_->latest.resize(slot + 1);
      mailbox_->latest_queued.resize(slot + 1, false);
    }
    mailbox_->latest[slot] = std::move(fn);
    if (!mailbox_->latest_queued[slot]) mailbox_->latest_queued[slot] = queue = true;
  }
  if (!queue) return;
  Mailbox* box = mailbox_.get();
  Deliver([box, slot] {
    std::function<void()> current;
    {
      std::lock_guard lock(box->mutex);
      current = std::move(box->latest[slot]);
      box->latest_queued[slot] = false;
    }
    if (current) current();
  });
}

void WorkerThread::WaitFor() {
  if (!thread_.joinable()) return;
  for (;;) {
    mailbox_->Drain();
    std::unique_lock lock(mailbox_->mutex);
    if (Finished()) break;
    mailbox_->changed.wait(lock, [this] { return !mailbox_->calls.empty() || Finished(); });
  }
  mailbox_->Drain();
}

}  // namespace parvello::platform
