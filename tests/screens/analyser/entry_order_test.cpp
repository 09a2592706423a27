// The device calls of an entry into the analyser keep their order, however early the new screen is
// shown: the click's calls on the GUI thread are those of the category's and views' device
// operations in the order the program has always made them, and no measurement thread talks to the
// instrument in between (the left view's sweep has stopped before, the new one starts after).
// Entered by the main button from the project screen, and by each view button from another view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/HardwareLockGuard.h"
#include "device/InOut.h"
#include "platform/vcl/TestHooks.h"
#include "probes/ModuleCalls.h"
#include "screens/analyser/Volumeframeunit.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/OnScreen.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/Pump.h"

namespace {

// The device operations of an entry, in order; volume: the volume slider's value as the new view
// finds it.
using Operations = void (*)(IOControl& io, uint8_t volume);

void LeaveView(IOControl& io) { io.SetSoundProcVolume(0); }
void LeaveDiffView(IOControl& io) {
  LeaveView(io);
  io.SelectInputNormal();
}
void ReadSoundExpander(IOControl& io) {
  uint8_t port = 0;
  io.ReadIOExpander(I2CAddr::SpeakerExpander, &port);
}
void SetUpOverviewSweep(IOControl& io, uint8_t volume) {
  io.VolumeDown(volume);
  io.InitMeasureMode();
}
// From the spectrum view to another view.
void LeaveThenSetUp(IOControl& io, uint8_t volume) {
  LeaveView(io);
  SetUpOverviewSweep(io, volume);
}

struct EntryCase {
  const char* name;
  int view;      // the analyser's view button clicked; 0: its main button
  int fromView;  // the view shown before (0: the project screen)
  Operations operations;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

const EntryCase Entries[] = {
    {"Analyser", 0, 0,
     [](IOControl& io, uint8_t volume) {
       io.InitMeasureMode();
       ReadSoundExpander(io);
       SetUpOverviewSweep(io, volume);
     }},
    {"Spectrum", 1, 6,
     [](IOControl& io, uint8_t volume) {
       LeaveDiffView(io);
       ReadSoundExpander(io);
       SetUpOverviewSweep(io, volume);
     }},
    {"Intensity", 2, 1, LeaveThenSetUp},
    {"Digital", 3, 1, LeaveThenSetUp},
    {"Audio", 4, 1, LeaveThenSetUp},
    {"MaxHold", 5, 1, LeaveThenSetUp},
    {"Diff", 6, 1, LeaveThenSetUp},
};

class EntryOrderTest : public MainWinTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryOrderTest, TheClickMakesTheEntrysDeviceCallsInOrderAndTheSweepStartsAfterThem) {
  const EntryCase& c = GetParam();
  Start();
  ASSERT_EQ(LinkUp.load(), 1);
  TControl* from = c.fromView ? win->AnalyzerFrame->Button(c.fromView) : onscreen::MainButton(win, 7);
  ASSERT_TRUE(VclTest::Click(from));
  TImage* button = c.view ? win->AnalyzerFrame->Button(c.view) : onscreen::MainButton(win, 1);

  ModuleCallLog calls;
  ASSERT_TRUE(VclTest::Click(button));
  const std::vector<ModuleCallLog::Call> clicked = calls.Calls();
  std::vector<std::string> made;
  int firstOwn = -1, lastOwn = -1;
  for (int i = 0; i < int(clicked.size()); ++i)
    if (clicked[size_t(i)].thread == 0) {
      made.push_back(clicked[size_t(i)].Kind());
      if (firstOwn < 0) firstOwn = i;
      lastOwn = i;
    }
  for (int i = firstOwn; i >= 0 && i <= lastOwn; ++i)
    EXPECT_EQ(clicked[size_t(i)].thread, 0)
        << "a measurement thread's " << clicked[size_t(i)].Kind() << " among the click's own calls, at " << i;
  // The new sweep runs, after the click's calls.
  ASSERT_TRUE(testpump::WaitUntil([&] { return int(calls.Calls().size()) > lastOwn + 1; }))
      << "no call after the click's own";
  const std::vector<ModuleCallLog::Call> later = calls.Calls();
  ASSERT_GT(int(later.size()), lastOwn + 1);
  EXPECT_NE(later[size_t(lastOwn + 1)].thread, 0) << "the new sweep does not run";

  // The same operations made straight on the device object.
  calls.Clear();
  {
    HardwareLockGuard lock;
    c.operations(*IOCtrl, uint8_t(static_cast<TVolumeFrame*>(VolumeFrame)->Volume));
  }
  EXPECT_EQ(made, calls.Kinds(0));
}

INSTANTIATE_TEST_SUITE_P(AnalyserEntries, EntryOrderTest, testing::ValuesIn(Entries),
                         [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

}  // namespace
