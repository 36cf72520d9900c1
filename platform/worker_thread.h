// The worker-thread class that the search and the deletion run on, and the
// main-thread dispatcher it reports through.
//
// Threading: a WorkerThread is created, configured, resumed, held, terminated,
// waited for and destroyed on the main thread. Execute() runs on the worker.
// Everything the worker hands over (Synchronize, PostLatest, the termination
// event) runs on the main thread, in the order it was handed over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace parvello::platform {

// How a worker reaches the main thread. Wake() must arrange for `fn` to run
// on the main thread soon; it may be called from any thread and must not
// block. The Qt side posts to the event loop; tests and the command line use
// QueueDispatcher below.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  virtual void Wake(std::function<void()> fn) = 0;
};

// A Qt-free dispatcher: Wake() queues, the main thread runs the queue.
class QueueDispatcher final : public Dispatcher {
 public:
  void Wake(std::function<void()> fn) override;
  // Runs what is queued now; returns the number of calls run.
  std::size_t RunPending();
  // Runs queued calls until `done()` holds or `timeout_ms` passed without it.
  // Returns done().
  bool RunUntil(const std::function<bool()>& done, int timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

class WorkerThread {
 public:
  // Created suspended: nothing runs before Resume().
  explicit WorkerThread(Dispatcher& dispatcher);
  // A run still going is stopped and waited for, but only once the derived
  // part is gone: a derived class whose Execute() uses its own members calls
  // StopRun() in its destructor.
  virtual ~WorkerThread();

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // First call starts Execute() on a new thread; later calls release a Hold().
  void Resume();
  // The worker stops at its next check point until Resume().
  void Hold();
  // The cooperative stop request; the worker sees it at its check points.
  void Terminate();
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

  // Main thread: blocks until Execute() has returned and the termination
  // event has run, serving the worker's hand-overs meanwhile (no deadlock
  // with a worker waiting in Synchronize). Returns at once when never started.
  void WaitFor();
  // Execute() has returned and the termination event has run.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  bool Started() const { return thread_.joinable(); }

  // Runs on the main thread after Execute() returns, as the last hand-over.
  // It must not destroy this object.
  std::function<void()> OnTerminate;

 protected:
  virtual void Execute() = 0;

  // Main thread: stops a run still going at its next check point (a hold
  // released) and waits for its end, serving its hand-overs. For derived
  // destructors.
  void StopRun();

  // Worker: waits while held, then tells whether a stop was requested. Every
  // place that polls the stop request calls this, so a hold takes effect
  // there and nowhere else (never inside a lock the main thread needs).
  bool CheckPoint();

  // Worker: runs `fn` on the main thread and waits until it has run. Called
  // from any other thread, `fn` runs at once.
  void Synchronize(const std::function<void()>& fn);

  // Worker: hands `fn` to the main thread without waiting (about a
  // microsecond; many posts cost the main thread one wake-up).
  void Post(std::function<void()> fn) { Deliver(std::move(fn)); }

  // Worker: hands `fn` to the main thread without waiting. Calls with the
  // same `slot` coalesce: while one is pending, a newer one replaces it, so a
  // fast worker costs the main thread one call per turn of its loop at most.
  void PostLatest(std::size_t slot, std::function<void()> fn);

 private:
  struct Mailbox;
  void Run();
  void Deliver(std::function<void()> fn);

  Dispatcher& dispatcher_;
  std::shared_ptr<Mailbox> mailbox_;
  std::thread thread_;
  std::atomic<std::thread::id> worker_id_{};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::mutex hold_mutex_;
  std::condition_variable hold_changed_;
  bool held_ = false;
};

}  // namespace parvello::platform
