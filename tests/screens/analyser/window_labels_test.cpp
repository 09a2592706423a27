// The analyser views' labels as the operator sees them, for any window typed as start and stop: every
// shown label of the entered view stands inside its display and clear of every other label, and the
// frequency labels read the window (in their fixed form where it fits, as powers of ten where it does
// not); the start and stop edits show the start of what the program wrote into them. A drag of the
// detail picture past the band has the demodulator hear the frequency under the marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/Globals.h"
#include "display/Display.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/AnalyserViewBase.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "shell/CategoryFrames.h"
#include "sim/Instrument.h"
#include "tests/shell/OnScreen.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/Pump.h"

namespace {

struct ViewCase {
  const char* name;
  int button;
};

std::ostream& operator<<(std::ostream& os, const ViewCase& c) { return os << c.name; }

double LabelMhz(const DisplayText* label) { return LeadingFloat(label->Caption()); }

class WindowLabelsTest : public SimMainWinTest, public ::testing::WithParamInterface<ViewCase> {
 protected:
  void SetUp() override {
    SimMainWinTest::SetUp();
    if (HasFatalFailure()) return;
    freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
    ASSERT_TRUE(VclTest::Click(win->AnalyzerFrame->Button(GetParam().button)));
    for (TModeFrameBase* v : win->AnalyzerFrame->Views())
      if (v->IsEntered()) view = dynamic_cast<TAnalyserViewBase*>(v);
    ASSERT_NE(view, nullptr);
  }

  // Start and stop typed over the edits' contents, Return in the stop edit.
  void TypeRange(const std::string& start, const std::string& stop) {
    ASSERT_TRUE(VclTest::Click(freq->Panel3));
    for (TEdit* edit : {freq->Edit2, freq->Edit3}) {
      ASSERT_TRUE(VclTest::Click(edit));
      ASSERT_TRUE(VclTest::KeyDown(edit, 'A', ssCtrl));
      ASSERT_TRUE(VclTest::TypeText(edit, edit == freq->Edit2 ? start : stop));
    }
    ASSERT_TRUE(VclTest::KeyDown(freq->Edit3, VK_RETURN));
    IdlePass();  // the labels take their texts
    Application->ProcessMessages();
  }
  // Types a detail window, waits until the demodulator hears its tuned centre (0 MHz, the nearest the
  // band allows), then drags the trace half the window's points (5 MHz; 4.99 at 998 points) up,
  // holding the button, and lets the labels take their texts.
  void DragDetailWindowUp(const std::string& start, const std::string& stop) {
    ASSERT_NO_FATAL_FAILURE(TypeRange(start, stop));
    ASSERT_TRUE(view->DetailRunning());
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages,
                                    [] { return std::abs(usb2sim::GetState().audioReceiveHz) < 1e3; }))
        << "the audio path hears the tuned centre, 0 MHz: " << usb2sim::GetState().audioReceiveHz;
    view->OnRenderWinMouseDown(mbLeft, 0, 700, 400);
    view->OnRenderWinMouseMove(ssLeft, 200, 400);
    IdlePass();
  }

  // The display a shown label belongs to, among those the idle loop renders.
  static StdDisplay* DisplayOf(const DisplayText* label) {
    for (int i = 0; i < DisplayListGlobal->Count(); ++i) {
      StdDisplay* d = DisplayListGlobal->GetDisplay(i);
      if (label == d->LabelLeft || label == d->LabelCenter || label == d->LabelRight ||
          label == d->LabelTitle)
        return d;
    }
    return nullptr;
  }

  // Every shown label inside its display's columns (and rows, the title's row above the plot
  // included), and no two shown labels overlapping.
  void ExpectLabelsFit() {
    const double sx = RenderWindow->Width() / 1024.0, sy = RenderWindow->Height() / 768.0;
    std::vector<std::pair<DisplayText*, TRect>> shown;
    for (int i = 0; i < RenderWindow->ControlCount(); ++i) {
      auto* label = dynamic_cast<DisplayText*>(RenderWindow->Controls(i));
      if (!label || !label->Visible()) continue;
      const TRect r = label->BoundsRect();
      const std::string what = "\"" + label->Caption().substr(0, 40) + "\"";
      StdDisplay* d = DisplayOf(label);
      ASSERT_NE(d, nullptr) << what << " shown for no display on the screen";
      const auto& v = d->ViewPort;
      EXPECT_GE(r.Left, int(v.left * sx)) << what << " reaches left of its display";
      EXPECT_LE(r.Right, int(std::ceil(v.right * sx))) << what << " reaches right of its display";
      EXPECT_GE(r.Top, int((v.top - 2) * sy) - 1) << what << " reaches above its display";
      EXPECT_LE(r.Bottom, int(std::ceil(v.bottom * sy))) << what << " reaches below its display";
      for (const auto& [other, o] : shown)
        EXPECT_FALSE(r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom)
            << what << " overlaps \"" << other->Caption().substr(0, 40) << "\"";
      shown.emplace_back(label, r);
    }
    EXPECT_GE(shown.size(), 4u);  // the sweeping display's frequencies and title at least
  }

  StdDisplay* Sweeping() const {
    return view->DetailRunning() ? view->DetailDisplay() : view->OverviewDisplay();
  }

  TFreqControlFrame* freq = nullptr;
  TAnalyserViewBase* view = nullptr;
};

// Ordinary windows, windows past the band and windows far past it: the labels read start and stop, in
// the fixed "0.000" form wherever it fits (-1e9 .. 3e9 MHz too), and fit their displays.
TEST_P(WindowLabelsTest, EveryLabelStandsInsideItsDisplayAndClearOfTheOthers) {
  struct Window {
    const char *start, *stop;
    double startMhz, stopMhz;
    bool fixedForm;
  };
  for (const Window& w :
       {Window{"100", "1100", 100, 1100, true}, Window{"430", "435", 430, 435, true},
        Window{"14997", "15007", 14997, 15007, true}, Window{"-1e9", "3e9", -1e9, 3e9, true},
        Window{"-1e9", "-999999995", -1e9, -999999995, true}, Window{"1e300", "2e300", 1e300, 2e300, false},
        Window{"-1e300", "3e300", -1e300, 3e300, false},
        Window{"1e300", "1e300", 1e300, 1e300, false}}) {  // stop becomes start + 1
    SCOPED_TRACE(::testing::Message() << w.start << " .. " << w.stop);
    ASSERT_NO_FATAL_FAILURE(TypeRange(w.start, w.stop));
    ASSERT_DOUBLE_EQ(freq->Start, w.startMhz);
    ExpectLabelsFit();
    StdDisplay* d = Sweeping();
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelLeft), w.startMhz);
    EXPECT_NEAR(LabelMhz(d->LabelRight), w.stopMhz, std::abs(w.stopMhz) * 1e-15);
    if (w.fixedForm) {
      EXPECT_EQ(d->LabelLeft->Caption(), FormatFloat("0.000", w.startMhz));
      EXPECT_EQ(d->LabelRight->Caption(), FormatFloat("0.000", w.stopMhz));
    } else {
      EXPECT_NE(d->LabelLeft->Caption().find('E'), std::string::npos) << d->LabelLeft->Caption();
    }
  }
}

// What the start edit shows (its picture in the window), in the window's client pixels.
std::vector<uint32_t> EditPicture(TMainWin* win, TEdit* edit, int columns) {
  Application->ProcessMessages();
  TBitmap shown;
  VclTest::CaptureWindow(win, &shown);
  const TRect r = onscreen::InMainWindow(win, edit);
  std::vector<uint32_t> pixels;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Left + columns; ++x) pixels.push_back(uint32_t(shown.Canvas()->Pixels(x, y)));
  return pixels;
}

// The start edit filled with "-1000000000.000" (wider than the edit) shows its start: its first
// columns show what they show for "-1000.000", which the edit holds whole, the minus sign first.
TEST_P(WindowLabelsTest, AnEditTheProgramFillsShowsTheStartOfItsText) {
  ASSERT_NO_FATAL_FAILURE(TypeRange("-1000", "3000"));
  ASSERT_EQ(freq->Edit2->Caption(), "-1000.000");
  const std::vector<uint32_t> whole = EditPicture(win, freq->Edit2, 30);
  ASSERT_NO_FATAL_FAILURE(TypeRange("-1e9", "3e9"));
  ASSERT_EQ(freq->Edit2->Caption(), "-1000000000.000");
  EXPECT_TRUE(EditPicture(win, freq->Edit2, 30) == whole) << "the edit shows another part of its text";
}

// A detail window typed 3 MHz below the band (-8 .. 2 MHz) is measured about 0 MHz; dragged 5 MHz up,
// the marker stands at 2 MHz, the labels move with the picture, and the demodulator hears 2 MHz.
TEST_P(WindowLabelsTest, ADragPastTheBandHearsWhatStandsUnderTheMarker) {
  ASSERT_NO_FATAL_FAILURE(DragDetailWindowUp("-8", "2"));
  StdDisplay* d = view->DetailDisplay();
  const double marker = LabelMhz(d->LabelCenter);
  EXPECT_NEAR(marker, 2.0, 0.011);
  EXPECT_NEAR(LabelMhz(d->LabelLeft), marker - 5, 1e-9);
  EXPECT_NEAR(LabelMhz(d->LabelRight), marker + 5, 1e-9);
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [] {
    return std::abs(usb2sim::GetState().audioReceiveHz) > 100e3;
  })) << "the demodulator follows the drag";
  EXPECT_NEAR(usb2sim::GetState().audioReceiveHz, marker * 1e6, 10e3);
  view->OnRenderWinMouseUp(mbLeft, 0, 200, 400);
  EXPECT_NEAR(freq->Center, marker, 1e-9);
  EXPECT_NEAR(LabelMhz(d->LabelCenter), marker, 1e-9);
  EXPECT_EQ(LinkUp.load(), 1);
}

// A detail window typed far below the band (-1005 .. -995 MHz) is measured about 0 MHz, and the frozen
// copy that a drag moves reaches 15 MHz about that. Dragged 5 MHz up, the marker stands at -995 MHz,
// where nothing was measured, and the demodulator hears the copy's nearest end, 15 MHz below the tuned
// centre, not a frequency a thousand MHz away from it.
TEST_P(WindowLabelsTest, ADragFarPastTheBandHearsNoFartherThanTheDraggedCopyReaches) {
  ASSERT_NO_FATAL_FAILURE(DragDetailWindowUp("-1005", "-995"));
  StdDisplay* d = view->DetailDisplay();
  EXPECT_NEAR(LabelMhz(d->LabelCenter), -995.0, 0.011);
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [] {
    return std::abs(usb2sim::GetState().audioReceiveHz) > 100e3;
  })) << "the demodulator follows the drag";
  EXPECT_NEAR(usb2sim::GetState().audioReceiveHz, -15e6, 10e3);
  view->OnRenderWinMouseUp(mbLeft, 0, 200, 400);
  EXPECT_EQ(LinkUp.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Views, WindowLabelsTest,
                         ::testing::Values(ViewCase{"Spectrum", 1}, ViewCase{"Intensity", 2},
                                           ViewCase{"Digital", 3}, ViewCase{"Audio", 4},
                                           ViewCase{"MaxHold", 5}, ViewCase{"Differential", 6}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
