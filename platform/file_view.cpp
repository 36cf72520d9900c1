#include "platform/file_view.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <mutex>
#include <utility>

namespace parvello::platform {
namespace {

// Where a fault on a view's page returns to, while this thread touches views.
thread_local sigjmp_buf* touching = nullptr;
struct sigaction previous_handler;

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* back = touching) siglongjmp(*back, 1);
  // Not ours: as the handler before would have, else the default (which
  // ends the process, as it would have without views).
  if (previous_handler.sa_flags & SA_SIGINFO) {
    if (previous_handler.sa_sigaction) return previous_handler.sa_sigaction(signal, info, context);
  } else if (previous_handler.sa_handler != SIG_DFL && previous_handler.sa_handler != SIG_IGN) {
    return previous_handler.sa_handler(signal);
  }
  ::signal(SIGBUS, SIG_DFL);  // the access faults again on return, and ends here
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_handler);
  });
}

}  // namespace

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void FileView::Release() {
  if (base_) ::munmap(base_, mapped_);
  base_ = nullptr;
  mapped_ = 0;
  data_ = nullptr;
  size_ = 0;
}

bool RunTouchingViews(void (*touch)(void*), void* context) {
  InstallHandler();
  sigjmp_buf back;
  sigjmp_buf* const outer = touching;
  // The mask is not saved, which would take a system call on every call:
  // only after a fault is SIGBUS, blocked while its handler ran, unblocked.
  if (sigsetjmp(back, 0) != 0) {
    touching = outer;
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    return false;
  }
  touching = &back;
  touch(context);
  touching = outer;
  return true;
}

}  // namespace parvello::platform
