// The radar's texture worker starts as every thread of the program does: with the termination signals
// blocked, so that only the GUI thread takes them.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/rtl/ThreadTestHooks.h"
#include "platform/vcl/Forms.h"
#include "screens/locate/RadarSprites.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(RadarTextures, WorkerRunsWithTheTerminationSignalsBlocked) {
  Application->Initialize();
  std::mutex mutex;
  std::vector<std::vector<int>> blockedPerThread;  // as each started thread sees its own mask
  WatchWorkerThreadStarts([&] {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::vector<int> blocked;
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
      if (sigismember(&mask, signo)) blocked.push_back(signo);
    std::lock_guard lock(mutex);
    blockedPerThread.push_back(blocked);
  });
  {
    TempFolder folder;
    RadarTextures textures(0x404040, folder.path());
  }  // the worker has ended
  WatchWorkerThreadStarts(nullptr);
  ASSERT_EQ(blockedPerThread.size(), 1u) << "the worker did not start through the program's thread start";
  EXPECT_EQ(blockedPerThread[0], (std::vector<int>{SIGINT, SIGTERM, SIGHUP}));
}

}  // namespace
