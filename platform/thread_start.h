// Starting a helper thread where it can run at once.
#pragma once

#include <functional>
#include <thread>

namespace parvello::platform {

// A new thread running `body`, started on another of the processors the
// calling thread may run on than the one it runs on now, when there is one,
// and free to move among all of them once it runs. Left to the scheduler, a
// new thread often waits on its creator's processor, busy with the creator,
// until the next tick moves it (measured: 0.1 to 3.4 ms on 2 to 5 cores, with
// the others idle).
std::thread StartThreadElsewhere(std::function<void()> body);

}  // namespace parvello::platform
