// The radar's texture worker starts as every thread of the program does: with the termination signals
// blocked, so that only the GUI thread takes them. A stop ends it between two steps of a texture: the
// texture it was making is left unmade, and nothing is written after the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/DirectXBase.h"
#include "platform/rtl/ThreadTestHooks.h"
#include "platform/vcl/Forms.h"
#include "screens/locate/RadarSprites.h"
#include "tests/support/BlockedSignals.h"
#include "tests/support/TempFolder.h"

namespace {

// The files in a folder, by name.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

struct StopCase {
  int step;  // the worker's step at which the stop is asked for: 0 none
  std::set<std::string> files;
  std::vector<bool> textures;  // grid, beam, signal, mask, point
};

// The worker's steps in order: before the grid (drawn and decoded in memory, no step inside), before
// the beam, then within the beam: its colours made, its alpha set, its file written (and read back
// after that), then before the signal, and so on. A stop anywhere in the beam leaves the beam without a
// texture and writes no file after it; the textures made before the stop are kept.
TEST(RadarTextures, AStopBetweenTwoStepsLeavesTheRestUnmade) {
  Application->Initialize();
  const StopCase cases[] = {
      {1, {}, {false, false, false, false, false}},
      {2, {}, {true, false, false, false, false}},
      {3, {}, {true, false, false, false, false}},
      {4, {}, {true, false, false, false, false}},
      {5, {"radartmp.png"}, {true, false, false, false, false}},
      {6, {"radartmp.png"}, {true, true, false, false, false}},
      {0, {"radartmp.png", "signaltmp.png", "masktmp.png", "pointtmp.png"}, {true, true, true, true, true}},
  };
  ZXBase base;
  ASSERT_TRUE(base.CreateDevice(nullptr, 1024, 768));
  for (const StopCase& c : cases) {
    SCOPED_TRACE("stop at step " + std::to_string(c.step));
    TempFolder folder;
    std::atomic<int> steps{0};
    std::set<std::string> filesAtStop;
    RadarTextures::WatchSteps([&](RadarTextures& textures) {
      if (++steps != c.step) return;
      filesAtStop = FilesIn(folder.path());
      textures.Stop();
    });
    RadarTextures textures(0x404040, folder.path());
    RadarSpriteSet sprites;
    textures.LoadInto(&base, sprites);
    RadarTextures::WatchSteps(nullptr);
    EXPECT_EQ(FilesIn(folder.path()), c.files);
    if (c.step) {
      EXPECT_EQ(filesAtStop, c.files) << "a file written after the stop";
    }
    std::vector<bool> made;
    for (const auto& sprite : sprites) made.push_back(sprite && sprite->Texture);
    EXPECT_EQ(made, c.textures) << "the textures made, by sprite";
  }
}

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
