#include "platform/rtl/WorkerThread.h"

#include <mutex>
#include <utility>

#include "platform/rtl/ThreadTestHooks.h"

namespace {

std::mutex watchMutex;
std::function<void()> startWatch;  // for tests: called first on every started thread

std::function<void()> StartWatch() {
  std::lock_guard lock(watchMutex);
  return startWatch;
}

// Blocks the termination signals on the calling thread while it lives, then restores its mask. A
// thread started meanwhile inherits the blocked mask; a signal that arrives meanwhile stays pending
// and is taken when the mask is restored.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signo : WorkerBlockedSignals) sigaddset(&blocked, signo);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
  TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::thread StartWorkerThread(std::function<void()> body) {
  TerminationSignalsBlocked blocked;
  return std::thread([watch = StartWatch(), body = std::move(body)] {
    if (watch) watch();
    body();
  });
}

void WatchWorkerThreadStarts(std::function<void()> watch) {
  std::lock_guard lock(watchMutex);
  startWatch = std::move(watch);
}
