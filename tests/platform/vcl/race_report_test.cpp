// The thread sanitizer's suppressions leave out only what Qt does on its own: a buffer that a worker
// fills and a timer's handler hands to Qt's image code without ordering the two is reported.
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#include <QImage>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

// A worker fills the pixels and says so through a flag that orders nothing; a timer's handler then
// has Qt copy a picture made over them, as a hand-over from a worker to the GUI thread would.
void HandOverWithoutOrder() {
  Application->Initialize();
  constexpr int Side = 64;
  std::vector<uint32_t> pixels(Side * Side);
  std::atomic<bool> filled{false};
  std::thread worker([&] {
    for (uint32_t& pixel : pixels) pixel = 0xFF00FF00u;
    filled.store(true, std::memory_order_relaxed);
  });
  bool copied = false;
  TTimer timer(nullptr);
  timer.SetInterval(1);
  timer.OnTimer = [&](TObject*) {
    if (copied || !filled.load(std::memory_order_relaxed)) return;
    const QImage view(reinterpret_cast<const uchar*>(pixels.data()), Side, Side, QImage::Format_ARGB32);
    copied = view.copy().pixel(0, 0) == 0xFF00FF00u;
  };
  while (!copied) Application->ProcessMessages();
  worker.join();
}

TEST(RaceReportDeathTest, AWorkersBufferThatQtReadsWithoutOrderIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HandOverWithoutOrder();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(RT_SANITIZER_EXIT_CODE), "WARNING: ThreadSanitizer: data race");
}

}  // namespace
#endif
