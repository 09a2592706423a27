// The radar's texture worker starts as every thread of the program does: with the termination signals
// blocked, so that only the GUI thread takes them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/ThreadTestHooks.h"
#include "platform/vcl/Forms.h"
#include "screens/locate/RadarSprites.h"
#include "tests/support/BlockedSignals.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(RadarTextures, WorkerRunsWithTheTerminationSignalsBlocked) {
  Application->Initialize();
  std::mutex mutex;
  std::vector<std::vector<int>> blockedPerThread;  // as each started thread sees its own mask
  WatchWorkerThreadStarts([&] {
    std::vector<int> blocked = testsignals::BlockedTerminationSignals();
    std::lock_guard lock(mutex);
    blockedPerThread.push_back(std::move(blocked));
  });
  {
    TempFolder folder;
    RadarTextures textures(0x404040, folder.path());
  }  // the worker has ended
  WatchWorkerThreadStarts(nullptr);
  ASSERT_EQ(blockedPerThread.size(), 1u) << "the worker did not start through the program's thread start";
  EXPECT_EQ(blockedPerThread[0], testsignals::AllTerminationSignals);
}

}  // namespace
