#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace parvello::platform {
namespace {

// A worker scripted by the test: runs `steps` check points, reporting each.
class ScriptedWorker : public WorkerThread {
 public:
  ScriptedWorker(Dispatcher& d, int steps) : WorkerThread(d), steps_(steps) {}
  ~ScriptedWorker() override { StopRun(); }
  std::vector<int> synchronized;  // main thread only
  std::atomic<int> reached{0};
  int latest_seen = -1;  // main thread only
  bool aborted = false;

 protected:
  void Execute() override {
    for (int i = 0; i < steps_; ++i) {
      if (CheckPoint()) break;
      reached = i + 1;
      Synchronize([this, i] { synchronized.push_back(i); });
      PostLatest(0, [this, i] { latest_seen = i; });
    }
    aborted = Terminated();
  }

 private:
  int steps_;
};

TEST(WorkerThread, RunsHandOversInOrderAndTheTerminationEventLast) {
  QueueDispatcher dispatcher;
  ScriptedWorker worker(dispatcher, 50);
  std::vector<std::string> order;
  worker.OnTerminate = [&] { order.push_back("terminate"); };
  EXPECT_FALSE(worker.Started());
  worker.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return worker.Finished(); }, 10000));
  ASSERT_EQ(worker.synchronized.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(worker.synchronized[i], i);
  EXPECT_EQ(worker.latest_seen, 49) << "the newest coalesced value must arrive";
  EXPECT_EQ(order, std::vector<std::string>{"terminate"});
  EXPECT_FALSE(worker.aborted);
}

TEST(WorkerThread, WaitForServesHandOversWithoutTheDispatcher) {
  QueueDispatcher dispatcher;  // never run: WaitFor alone must serve the worker
  ScriptedWorker worker(dispatcher, 20);
  bool terminated = false;
  worker.OnTerminate = [&] { terminated = true; };
  worker.Resume();
  worker.WaitFor();
  EXPECT_TRUE(worker.Finished());
  EXPECT_TRUE(terminated);
  EXPECT_EQ(worker.synchronized.size(), 20u);
  // Wake-ups left in the dispatcher find nothing more to run.
  dispatcher.RunPending();
  EXPECT_EQ(worker.synchronized.size(), 20u);
}

TEST(WorkerThread, HoldStopsAtTheNextCheckPointAndTerminateEndsTheRun) {
  QueueDispatcher dispatcher;
  ScriptedWorker worker(dispatcher, 1000000);
  worker.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return worker.reached > 10; }, 10000));
  worker.Hold();
  dispatcher.RunPending();  // let a hand-over under way finish
  dispatcher.RunPending();
  const int held_at = worker.reached;
  // While held, serving hand-overs makes no further progress.
  dispatcher.RunUntil([] { return false; }, 50);
  EXPECT_LE(worker.reached - held_at, 1);
  const int after_hold = worker.reached;
  dispatcher.RunUntil([] { return false; }, 50);
  EXPECT_EQ(worker.reached, after_hold);
  worker.Terminate();
  worker.Resume();
  worker.WaitFor();
  EXPECT_TRUE(worker.aborted);
  EXPECT_LT(worker.reached, 1000000);
}

// A worker that posts while the main thread runs its calls must not keep the
// main thread in one turn: what is posted meanwhile waits for the next turn.
class PostingWorker : public WorkerThread {
 public:
  using WorkerThread::WorkerThread;
  std::atomic<bool> first_ran{false};
  std::atomic<bool> second_posted{false};
  bool second_ran = false;  // main thread only

 protected:
  void Execute() override {
    Post([this] {
      first_ran = true;
      while (!second_posted) std::this_thread::yield();
    });
    while (!first_ran) std::this_thread::yield();
    Post([this] { second_ran = true; });
    second_posted = true;
  }
};

TEST(WorkerThread, OneTurnRunsOnlyTheCallsQueuedWhenItBegan) {
  QueueDispatcher dispatcher;
  PostingWorker worker(dispatcher);
  worker.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return worker.first_ran.load(); }, 10000));
  EXPECT_FALSE(worker.second_ran);
  ASSERT_TRUE(dispatcher.RunUntil([&] { return worker.Finished(); }, 10000));
  EXPECT_TRUE(worker.second_ran);
}

TEST(WorkerThread, NeverStartedAndDestroyedMidRunAreSafe) {
  QueueDispatcher dispatcher;
  { ScriptedWorker idle(dispatcher, 5); }
  auto worker = std::make_unique<ScriptedWorker>(dispatcher, 1000000);
  bool terminated = false;
  worker->OnTerminate = [&] { terminated = true; };
  worker->Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return worker->reached > 3; }, 10000));
  worker->Hold();  // a held run, too, ends when its worker goes
  worker.reset();  // mid-run: the destructor stops the run and waits for its end
  EXPECT_TRUE(terminated);
  // Stale wake-ups of a destroyed worker must do nothing (checked by the sanitizers).
  dispatcher.RunPending();
}

}  // namespace
}  // namespace parvello::platform
