// Fast detect's main display names what it draws: while the verification shows the fine sweep of a
// range, its labels give that range, and the room bug peaks where they put its frequency; when the
// verification ends, and after "Stop", the display shows the whole band again under 0.0 / 7500.0 /
// 15000.0 MHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/HardwareLockGuard.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "engine/Buffers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/locate/Ufastdetectframev2unit.h"
#include "tests/screens/detect/DetectFixture.h"
#include "tests/support/PlotPixels.h"

namespace {

constexpr double RoomBug = 433.92;       // MHz, in the default scene
constexpr unsigned RoomBugPoint = 8678;  // of the verify buffer, 50 kHz a point

double Mhz(const DisplayText* label) { return LeadingFloat(label->Caption()); }

using DetectLabelsTest = DetectTest;

TEST_F(DetectLabelsTest, FastDetectLabelsNameTheWindowDrawnDuringTheVerifyAndAfter) {
  StartWith();
  OpenCategory(AutoCategory);
  TFastDetectFrameV2* fast = win->AutoFrame->FastDetectFrame;
  ASSERT_TRUE(fast->IsEntered());
  StdDisplay* d = fast->MainDisplay();
  ASSERT_TRUE(VclTest::Click(fast->Panel1));  // Start
  ASSERT_EQ(fast->Status(), "scanning...");
  IdlePass();
  EXPECT_EQ(d->LabelLeft->Caption(), "0.0");
  EXPECT_EQ(d->LabelCenter->Caption(), "7500.0");
  EXPECT_EQ(d->LabelRight->Caption(), "15000.0");

  // The verification shows the room bug's range: drawn once its fine sweep is in, with the thread held
  // off the display meanwhile.
  std::string left, centre, right;
  double peak = -1, zoomStart = 0, zoomEnd = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (fast->Status() != "verify...") return false;
        HardwareLockGuard lock;
        zoomStart = d->ZoomStart.load();
        zoomEnd = d->ZoomEnd.load();
        if (!(zoomStart * 0.05 < RoomBug && RoomBug < zoomEnd * 0.05)) return false;
        if (fast->VerifyBuffer().Get(0, RoomBugPoint) < 100) return false;
        d->GridAlpha = 0;
        d->ShowCenterMarker = 0;
        IdlePass();
        left = d->LabelLeft->Caption();
        centre = d->LabelCenter->Caption();
        right = d->LabelRight->Caption();
        peak = plotpixels::HighestTraceColumn(*d);
        return true;
      },
      600))
      << fast->Status();
  SCOPED_TRACE(::testing::Message() << "window " << zoomStart << " .. " << zoomEnd << ", labels " << left
                                    << " / " << centre << " / " << right);
  EXPECT_EQ(left, FormatFloat("0.0", zoomStart * 0.05));
  EXPECT_EQ(centre, FormatFloat("0.0", (zoomStart + zoomEnd) * 0.025));
  EXPECT_EQ(right, FormatFloat("0.0", zoomEnd * 0.05));
  const double from = LeadingFloat(left), to = LeadingFloat(right);
  const int columns = d->ViewPort.right - d->ViewPort.left;
  // Within 0.25 MHz (31 columns): the peak's top moves with the noise by a few points of 50 kHz.
  EXPECT_NEAR(peak, (RoomBug - from) / (to - from) * columns, 31.0);

  // The verification ends on the whole band.
  ASSERT_TRUE(RunUntil([&] { return fast->Status() == "ALARM" || fast->Status() == "nothing found"; }, 600))
      << fast->Status();
  IdlePass();
  EXPECT_EQ(d->ZoomStart.load(), 0);
  EXPECT_EQ(d->ZoomEnd.load(), 300000);
  EXPECT_DOUBLE_EQ(Mhz(d->LabelLeft), 0.0);
  EXPECT_EQ(d->LabelCenter->Caption(), "7500.0");
  EXPECT_EQ(d->LabelRight->Caption(), "15000.0");

  // So it stays after "Stop".
  ASSERT_TRUE(VclTest::Click(fast->Panel1));
  ASSERT_EQ(fast->Status(), "");
  IdlePass();
  EXPECT_EQ(d->ZoomEnd.load(), 300000);
  EXPECT_EQ(d->LabelLeft->Caption(), "0.0");
  EXPECT_EQ(d->LabelCenter->Caption(), "7500.0");
  EXPECT_EQ(d->LabelRight->Caption(), "15000.0");
}

// "Stop" in the middle of the verification, with the display on a range: the labels and the window
// return to the whole band at once.
TEST_F(DetectLabelsTest, FastDetectStoppedDuringTheVerifyShowsTheWholeBandAgain) {
  StartWith();
  OpenCategory(AutoCategory);
  TFastDetectFrameV2* fast = win->AutoFrame->FastDetectFrame;
  StdDisplay* d = fast->MainDisplay();
  ASSERT_TRUE(VclTest::Click(fast->Panel1));
  ASSERT_TRUE(RunUntil([&] { return fast->Status() == "verify..." && d->ZoomStart.load() > 0; }, 600))
      << fast->Status();
  IdlePass();
  EXPECT_NE(d->LabelCenter->Caption(), "7500.0");
  ASSERT_TRUE(VclTest::Click(fast->Panel1));  // Stop
  IdlePass();
  EXPECT_EQ(d->ZoomStart.load(), 0);
  EXPECT_EQ(d->ZoomEnd.load(), 300000);
  EXPECT_EQ(d->LabelLeft->Caption(), "0.0");
  EXPECT_EQ(d->LabelCenter->Caption(), "7500.0");
  EXPECT_EQ(d->LabelRight->Caption(), "15000.0");
}

}  // namespace
