#include "platform/thread_start.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <utility>

namespace parvello::platform {

std::thread StartThreadElsewhere(std::function<void()> body) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::thread(std::move(body));
  cpu_set_t others = allowed;
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &others);
  if (CPU_COUNT(&others) == 0) return std::thread(std::move(body));
  // The thread takes back all the processors only once it was moved: done
  // the other way round, the move would keep it off the creator's for good.
  auto moved = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([moved, allowed, body = std::move(body)] {
    moved->wait(false);
    sched_setaffinity(0, sizeof allowed, &allowed);
    body();
  });
  pthread_setaffinity_np(thread.native_handle(), sizeof others, &others);
  moved->store(true);
  moved->notify_one();
  return thread;
}

}  // namespace parvello::platform
