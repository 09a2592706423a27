// The sonar's labels name the range its trace covers: the sweep of 400 points x 25 kHz about the
// receiver's frequency, so that an emitter's peak stands at the column the labels give for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "engine/Buffers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/locate/Usonarframeunit.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/Pump.h"
#include "tests/support/SimInstrument.h"

namespace {

constexpr double Emitter = 868.3;  // MHz, in the default scene
constexpr double Centre = 869.5;   // MHz, the receiver's frequency

// The column (from the plot's left edge) of the highest point of the trace drawn in a display's plot:
// the middle of the columns whose topmost pixel off the background stands highest.
double HighestTraceColumn(const StdDisplay& d) {
  const int left = d.ViewPort.left, right = d.ViewPort.right;
  const int top = d.ViewPort.top + d.MarginTop, bottom = d.ViewPort.bottom - d.MarginBottom;
  auto pixel = [](int x, int y) { return xBase->Device->PixelAt(x, y) & 0xFFFFFF; };
  const uint32_t background = pixel(left + 5, top - 2);
  std::vector<int> heights;
  for (int x = left; x < right; ++x) {
    int y = top + 1;
    while (y < bottom && pixel(x, y) == background) ++y;
    heights.push_back(bottom - y);
  }
  const int highest = *std::max_element(heights.begin(), heights.end());
  const long first = std::find(heights.begin(), heights.end(), highest) - heights.begin();
  const long last = heights.rend() - std::find(heights.rbegin(), heights.rend(), highest) - 1;
  return (first + last) / 2.0;
}

class LocateLabelsTest : public MainWinTest {
 protected:
  void SetUp() override {
    MainWinTest::SetUp();
    siminstrument::Bind();
    ASSERT_TRUE(siminstrument::Load(""));
    Start();
  }
};

// With the receiver at 869.5 MHz the labels read 864.5 .. 874.5 MHz (869.5 -+ 200 x 25 kHz), and the
// emitter at 868.3 MHz peaks where they put 868.3 MHz (labels 10 MHz off each side would put it 37
// columns to the left).
TEST_F(LocateLabelsTest, SonarLabelsGiveTheSweptRange) {
  // The operator sets the analyser's centre, which the sonar takes up.
  auto* freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
  ASSERT_TRUE(VclTest::Click(freq->Panel1));
  ASSERT_TRUE(VclTest::Click(freq->Edit1));
  ASSERT_TRUE(VclTest::KeyDown(freq->Edit1, 'A', ssCtrl));
  ASSERT_TRUE(VclTest::TypeText(freq->Edit1, "869.5"));
  ASSERT_TRUE(VclTest::KeyDown(freq->Edit1, VK_RETURN));
  ASSERT_TRUE(VclTest::Click(win->MainBut3));
  ASSERT_DOUBLE_EQ(GlobalIOSettings->Center, Centre * 1e6);
  TUSonarFrame* view = win->LocateFrame->SonarFrame;
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return view->Thread() != nullptr; }));
  StdDisplay* d = view->MainDisplay();
  // The emitter's point, counted from the low end of the sweep.
  const unsigned point = unsigned(std::lround((Emitter - (Centre - 5)) / 0.025));
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
    return view->Buffer().Get(0, point) > 120 && d->Texts()[1] == "869.500";
  })) << d->Texts()[1];
  d->GridAlpha = 0;
  IdlePass();
  EXPECT_EQ(d->LabelLeft->Caption(), "864.5");
  EXPECT_EQ(d->LabelCenter->Caption(), "869.500");
  EXPECT_EQ(d->LabelRight->Caption(), "874.5");
  const double left = LeadingFloat(d->LabelLeft->Caption()), right = LeadingFloat(d->LabelRight->Caption());
  const int columns = d->ViewPort.right - d->ViewPort.left;
  // Within 8 columns (5 points of 25 kHz): the peak is 6 points wide, its top moved by noise.
  EXPECT_NEAR(HighestTraceColumn(*d), (Emitter - left) / (right - left) * columns, 8.0);
}

}  // namespace
