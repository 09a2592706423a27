// The sonar's and field locate's labels name the range their trace covers: the sweep of 400 points
// about the receiver's frequency, so that an emitter's peak stands at the column the labels give for it.
// The trace covers the range up to the plot's last column, where an emitter at the sweep's top shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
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
#include "screens/locate/Ufieldlocateframeunit.h"
#include "screens/locate/Usonarframeunit.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/PlotPixels.h"
#include "tests/support/Pump.h"
#include "tests/support/SimInstrument.h"

namespace {

constexpr double Emitter = 868.3;  // MHz, in the default scene
constexpr double Centre = 869.5;   // MHz, the receiver's frequency

// A locate view with a measuring thread, entered from the locate category.
struct ViewCase {
  const char* name;
  int button;  // of the locate category
  std::function<TLocateModeFrame*(TMainWin*)> view;
  std::function<bool(TLocateModeFrame*)> measures;
  std::function<const DigitalBuffer&(TLocateModeFrame*)> buffer;
  double halfSpan;  // MHz: the sweep about the receiver's frequency
  double columns;   // how far the peak's top may stand from the emitter's column: the noise moves it
                    // over the top of the filter's passband, wider in points at field locate's step
  const char *left, *right;
};
std::ostream& operator<<(std::ostream& os, const ViewCase& c) { return os << c.name; }

class LocateLabelsTest : public SimMainWinTest, public ::testing::WithParamInterface<ViewCase> {
 protected:
  // The operator sets the analyser's centre, which the locate views take up, and enters the view.
  TLocateModeFrame* EnterAtCentre() {
    auto* freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
    EXPECT_TRUE(VclTest::Click(freq->Panel1));
    EXPECT_TRUE(VclTest::Click(freq->Edit1));
    EXPECT_TRUE(VclTest::KeyDown(freq->Edit1, 'A', ssCtrl));
    EXPECT_TRUE(VclTest::TypeText(freq->Edit1, "869.5"));
    EXPECT_TRUE(VclTest::KeyDown(freq->Edit1, VK_RETURN));
    EXPECT_TRUE(VclTest::Click(win->MainBut3));
    EXPECT_TRUE(VclTest::Click(win->LocateFrame->Button(GetParam().button)));
    EXPECT_DOUBLE_EQ(GlobalIOSettings->Center, Centre * 1e6);
    return GetParam().view(win);
  }
};

// With the receiver at 869.5 MHz the labels give the sweep's ends (the sonar's 400 x 25 kHz, field
// locate's 400 x 10 kHz), and the emitter at 868.3 MHz peaks where they put 868.3 MHz: within 8
// columns (5 points of 25 kHz) and 25 columns (16 points of 10 kHz); labels 10 MHz off each side would
// put it 37 and 149 columns away.
TEST_P(LocateLabelsTest, LabelsGiveTheSweptRange) {
  const ViewCase& c = GetParam();
  TLocateModeFrame* view = EnterAtCentre();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return c.measures(view); }));
  StdDisplay* d = view->MainDisplay();
  // The emitter's point, counted from the low end of the sweep.
  const unsigned point = unsigned(std::lround((Emitter - (Centre - c.halfSpan)) / (2 * c.halfSpan) * 400));
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
    return c.buffer(view).Get(0, point) > 120 && d->Texts()[1] == "869.500";
  })) << d->Texts()[1];
  d->GridAlpha = 0;
  IdlePass();
  EXPECT_EQ(d->LabelLeft->Caption(), c.left);
  EXPECT_EQ(d->LabelCenter->Caption(), "869.500");
  EXPECT_EQ(d->LabelRight->Caption(), c.right);
  const double left = LeadingFloat(d->LabelLeft->Caption()), right = LeadingFloat(d->LabelRight->Caption());
  const int columns = d->ViewPort.right - d->ViewPort.left;
  EXPECT_NEAR(plotpixels::HighestTraceColumn(*d), (Emitter - left) / (right - left) * columns, c.columns);
}

// An emitter at the sweep's last point: the trace's line ends in the plot's last column, which shows
// the level from that point on towards the end of the window (two thirds of it there), well above the
// noise that most columns show.
TEST_P(LocateLabelsTest, AnEmitterAtTheSweepsTopShowsInTheLastColumn) {
  const ViewCase& c = GetParam();
  usb2sim::EmitterSpec spec;
  spec.frequencyHz = (Centre - c.halfSpan + c.halfSpan * 399 / 200) * 1e6;  // point 399 of 0 .. 399
  spec.levelDbm = -45;
  usb2sim::AddEmitter(spec);
  TLocateModeFrame* view = EnterAtCentre();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return c.measures(view); }));
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return c.buffer(view).Get(0, 399) > 140; }))
      << "the sweep's last point holds the emitter";
  StdDisplay* d = view->MainDisplay();
  d->GridAlpha = 0;
  d->ShowCenterMarker = 0;
  d->Symbols->DrawEnabled = 0;
  IdlePass();
  std::vector<int> heights = plotpixels::TraceHeights(*d);
  const int last = heights.back();
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  const int median = heights[heights.size() / 2];
  EXPECT_GE(last, median + 25) << "the last column stands " << last << " rows high, the trace's median "
                               << median;
  // The line itself passes through the last column, not only its soft edge: a pixel there has the
  // trace's own colour (red on the black background).
  const int x = d->ViewPort.right - 1;
  bool traceColour = false;
  for (int y = d->ViewPort.top; y < d->ViewPort.bottom; ++y)
    traceColour |= (xBase->Device->PixelAt(x, y) & 0xFFFFFF) == 0xFF0000;
  EXPECT_TRUE(traceColour) << "the line does not reach the last column";
}

template <class View>
View* As(TLocateModeFrame* f) {
  return static_cast<View*>(f);
}

const ViewCase Views[] = {
    {"Sonar", 1, [](TMainWin* w) -> TLocateModeFrame* { return w->LocateFrame->SonarFrame; },
     [](TLocateModeFrame* f) { return As<TUSonarFrame>(f)->Thread() != nullptr; },
     [](TLocateModeFrame* f) -> const DigitalBuffer& { return As<TUSonarFrame>(f)->Buffer(); }, 5.0, 8.0,
     "864.5", "874.5"},
    {"FieldLocate", 2, [](TMainWin* w) -> TLocateModeFrame* { return w->LocateFrame->FieldLocateFrame; },
     [](TLocateModeFrame* f) { return As<TFieldLocateFrame>(f)->Thread() != nullptr; },
     [](TLocateModeFrame* f) -> const DigitalBuffer& { return As<TFieldLocateFrame>(f)->Buffer(); }, 2.0,
     25.0, "867.5", "871.5"},
};

INSTANTIATE_TEST_SUITE_P(Views, LocateLabelsTest, ::testing::ValuesIn(Views),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
