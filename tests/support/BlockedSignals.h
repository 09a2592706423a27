// Which of the signals that end the program the calling thread has blocked. The GUI thread alone takes
// them: every thread the program starts has them blocked from its start.
#pragma once
#include <signal.h>

#include <vector>

namespace testsignals {

// The termination signals in the order SIGINT, SIGTERM, SIGHUP, as far as the calling thread blocks them.
inline std::vector<int> BlockedTerminationSignals() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  std::vector<int> blocked;
  for (int signo : {SIGINT, SIGTERM, SIGHUP})
    if (sigismember(&mask, signo)) blocked.push_back(signo);
  return blocked;
}

// What a thread that has all of them blocked sees.
inline const std::vector<int> AllTerminationSignals{SIGINT, SIGTERM, SIGHUP};

}  // namespace testsignals
