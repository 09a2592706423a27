// The analyser's control frames and view numerics as tables: the frequency window's three entry
// modes, range steps and 1-2-5 span steps, the volume slider, and the windows, retunes, drag and
// band strip of the views.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "platform/vcl/Forms.h"
#include "screens/analyser/AnalyserViewBase.h"
#include "screens/analyser/ControlFrameStyle.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/analyser/Intensitysettingsframeunit.h"
#include "screens/analyser/Volumeframeunit.h"

namespace {

class ControlFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override { f = std::make_unique<TFreqControlFrame>(nullptr); }
  void Enter(TEdit* edit, const std::string& text) {
    edit->SetText(text);
    uint16_t key = 13;
    f->OnEditKeyDown(edit, key, 0);
  }
  void ExpectWindow(double centre, double span, double start, double stop) {
    EXPECT_DOUBLE_EQ(f->Center, centre);
    EXPECT_DOUBLE_EQ(f->Span, span);
    EXPECT_DOUBLE_EQ(f->Start, start);
    EXPECT_DOUBLE_EQ(f->Stop, stop);
  }
  std::unique_ptr<TFreqControlFrame> f;
};

TEST_F(ControlFrameTest, DefaultsAndCentreEntry) {
  EXPECT_EQ(f->Mode, TFreqControlFrame::ModeCenter);
  ExpectWindow(500, 1000, 0, 1000);
  f->SetCenter(20000);
  ExpectWindow(15000, 1000, 14500, 15500);
  f->SetCenter(-5);  // no lower clamp: the threads keep their sweeps inside 0..15 GHz
  EXPECT_DOUBLE_EQ(f->Start, -505);
  Enter(f->Edit1, "abc");
  EXPECT_DOUBLE_EQ(f->Center, 0);
  EXPECT_EQ(f->Edit1->Caption(), "0.000");
  Enter(f->Edit1, "16000");
  EXPECT_DOUBLE_EQ(f->Center, 15000);
  Enter(f->Edit1, "nan");
  EXPECT_DOUBLE_EQ(f->Center, 0);
  Enter(f->Edit1, "1e400");  // infinity to the C library, then the highest centre
  EXPECT_DOUBLE_EQ(f->Center, 15000);
  EXPECT_EQ(f->Edit1->Caption(), "15000.000");
}

// A typed span is kept as typed between 0 and the largest span, below 1 MHz too (the detail window
// holds at least one point); what is not >= 0 reads as 0.
TEST_F(ControlFrameTest, SpanEntryKeepsWhatWasTypedWithinZeroAndTheLargestSpan) {
  f->SetSpan(20);
  EXPECT_EQ(f->Mode, TFreqControlFrame::ModeSpan);
  struct Case {
    const char* text;
    double span;
    const char* shown;
  };
  for (const Case& c : {Case{"0.5", 0.5, "0.500"}, Case{"0.2", 0.2, "0.200"}, Case{"0", 0, "0.000"},
                        Case{"abc", 0, "0.000"}, Case{"-3", 0, "0.000"}, Case{"nan", 0, "0.000"},
                        Case{"-1e400", 0, "0.000"}, Case{"99999", 15000, "15000.000"},
                        Case{"1e400", 15000, "15000.000"}}) {
    Enter(f->Edit1, c.text);
    EXPECT_DOUBLE_EQ(f->Span, c.span) << c.text;
    EXPECT_EQ(f->Edit1->Caption(), c.shown) << c.text;
    EXPECT_NEAR(f->Stop - f->Start, c.span, 1e-9) << c.text;
  }
}

TEST_F(ControlFrameTest, StartStopEntry) {
  f->OnPanelMouseDown(f->Panel3, mbLeft, 0, 0, 0);
  EXPECT_EQ(f->Mode, TFreqControlFrame::ModeRange);
  f->Edit2->SetText("100");
  Enter(f->Edit3, "100");
  EXPECT_DOUBLE_EQ(f->Stop, 101);
  f->Edit3->SetText("100");
  Enter(f->Edit2, "100");
  ExpectWindow(99.5, 1, 99, 100);
  f->Edit2->SetText("400");
  Enter(f->Edit3, "600");
  ExpectWindow(500, 200, 400, 600);
  f->Edit2->SetText("nan");
  // The C library reads these as NaN and infinity; neither is kept: both read as 0, then the stop
  // keeps one above the start.
  Enter(f->Edit3, "inf");
  ExpectWindow(0.5, 1, 0, 1);
}

// Start and stop keep any window whose ends and span are finite in Hz, however far past the band; an
// end that is not (its Hz overflow) reads as 0 as text that is no number does, and so does the end
// just typed when the span in Hz would overflow.
TEST_F(ControlFrameTest, StartAndStopKeepEveryWindowThatIsFiniteInHz) {
  f->OnPanelMouseDown(f->Panel3, mbLeft, 0, 0, 0);
  struct Case {
    const char *start, *stop;
    bool stopTypedLast;
    double expectedStart, expectedStop;
  };
  for (const Case& c : {Case{"-1e9", "1e9", true, -1e9, 1e9}, Case{"-1e9", "3e9", true, -1e9, 3e9},
                        Case{"-1e300", "3e300", false, -1e300, 3e300}, Case{"-1e303", "100", true, 0, 100},
                        Case{"100", "1e303", true, 100, 101}, Case{"-1.5e302", "1.5e302", true, -1.5e302, 0},
                        Case{"-1.5e302", "1.5e302", false, 0, 1.5e302}}) {
    SCOPED_TRACE(::testing::Message() << c.start << " .. " << c.stop);
    (c.stopTypedLast ? f->Edit2 : f->Edit3)->SetText(c.stopTypedLast ? c.start : c.stop);
    Enter(c.stopTypedLast ? f->Edit3 : f->Edit2, c.stopTypedLast ? c.stop : c.start);
    EXPECT_DOUBLE_EQ(f->Start, c.expectedStart);
    EXPECT_DOUBLE_EQ(f->Stop, c.expectedStop);
    EXPECT_TRUE(std::isfinite(f->Span * 1e6));
    EXPECT_TRUE(std::isfinite(f->Center * 1e6));
  }
}

TEST_F(ControlFrameTest, RangeStepsMoveByHalfASpanInsideTheLimits) {
  struct Case {
    double centre, span;
    bool up;
    double expectedCentre;
  };
  for (const Case& c : {Case{14800, 1000, true, 14500}, Case{300, 1000, false, 500},
                        Case{1000, 200, true, 1100}, Case{1000, 200, false, 900}}) {
    f->SetSpan(c.span);
    f->SetCenter(c.centre);
    c.up ? f->RangeUp() : f->RangeDown();
    EXPECT_DOUBLE_EQ(f->Center, c.expectedCentre) << c.centre;
    EXPECT_DOUBLE_EQ(f->Stop - f->Start, c.span);
    EXPECT_EQ(f->Mode, TFreqControlFrame::ModeRange);
    EXPECT_EQ(f->RangeStepMark, c.up ? TFreqControlFrame::RangeStepUp : TFreqControlFrame::RangeStepDown);
  }
}

TEST_F(ControlFrameTest, WheelStepsTheSpanAlongOneTwoFive) {
  struct Case {
    double from;
    bool up;
    double to;
  };
  for (const Case& c :
       {Case{1, false, 1}, Case{2, false, 1}, Case{1.5, false, 1}, Case{5, false, 2}, Case{10, false, 5},
        Case{1000, false, 500}, Case{1, true, 2}, Case{2, true, 5}, Case{5, true, 10}, Case{200, true, 500},
        Case{10000, true, 15000}, Case{12000, true, 15000}, Case{15000, true, 15000}}) {
    f->SetSpan(c.from);
    c.up ? f->SpanUp() : f->SpanDown();
    EXPECT_DOUBLE_EQ(f->Span, c.to) << c.from << (c.up ? " up" : " down");
  }
}

TEST_F(ControlFrameTest, OnChangeFollowsEveryChange) {
  int changes = 0;
  f->OnChange = [&] { ++changes; };
  f->SetSpan(100);  // mode 1 -> 2: from Update and after ShowValues
  EXPECT_EQ(changes, 2);
  f->SetSpan(50);
  EXPECT_EQ(changes, 3);
  f->SetMaxima(true);
  f->SetCenter(9000);
  EXPECT_DOUBLE_EQ(f->Center, 5000);
}

TEST(VolumeSlider, KnobPositionsGiveZeroOrSixtyToTwoHundredForty) {
  Application->Initialize();
  TVolumeFrame v(nullptr);
  int reported = -1;
  v.OnChange = [&](int volume) { reported = volume; };
  struct Step {
    int dx;
    int left;
    int volume;
  };
  for (const Step& s :
       {Step{-300, 24, 0}, Step{1, 25, 60}, Step{500, 227, 240}, Step{-102, 125, 149}, Step{-300, 24, 0}}) {
    v.MoveSlider(s.dx);
    EXPECT_EQ(v.Image1->Left(), s.left);
    EXPECT_EQ(v.Volume, s.volume);
    EXPECT_EQ(reported, s.volume);
  }
}

TEST(ViewNumerics, DetailAndOverviewWindows) {
  using analyser::DetailCount;
  struct Detail {
    double span;
    int from, to;
  };
  // Spans where both counts agree. A span below 10 kHz (0.005 MHz, 0) holds no point and keeps one.
  for (const Detail& d : {Detail{10, 0, 1000}, Detail{5, 250, 750}, Detail{2, 400, 600}, Detail{1, 450, 550},
                          Detail{1.23, 439, 562}, Detail{0.5, 475, 525}, Detail{0.005, 500, 501},
                          Detail{0, 500, 501}, Detail{NAN, 500, 501}, Detail{20, 0, 1000}}) {
    for (DetailCount count : {DetailCount::SpanTimes100, DetailCount::SpanTimesTenthTimes1000}) {
      const analyser::Window w = analyser::DetailWindow(d.span, count);
      EXPECT_EQ(w.From, d.from) << d.span;
      EXPECT_EQ(w.To, d.to) << d.span;
    }
  }
  // Of the spans in kHz steps up to 10 MHz these 57 are where trunc(span x 100) and
  // trunc(span x 0.1 x 1000) are one point apart; each count holds its own.
  struct Apart {
    double span;
    int times100, tenthTimes1000;
  };
  const Apart apart[] = {
      {0.35, 35, 34},   {0.69, 69, 68},   {0.7, 70, 69},    {1.38, 138, 137}, {1.39, 139, 138},
      {1.4, 140, 139},  {2.03, 202, 203}, {2.05, 204, 205}, {2.07, 206, 207}, {2.51, 250, 251},
      {2.53, 252, 253}, {2.55, 254, 255}, {2.76, 276, 275}, {2.78, 278, 277}, {2.8, 280, 279},
      {4.06, 405, 406}, {4.1, 409, 410},  {4.14, 413, 414}, {4.27, 426, 427}, {4.31, 430, 431},
      {4.35, 434, 435}, {4.39, 438, 439}, {4.77, 476, 477}, {4.81, 480, 481}, {4.85, 484, 485},
      {4.89, 488, 489}, {5.02, 501, 502}, {5.06, 505, 506}, {5.1, 509, 510},  {5.52, 552, 551},
      {5.56, 556, 555}, {5.6, 560, 559},  {8.12, 811, 812}, {8.2, 819, 820},  {8.28, 827, 828},
      {8.29, 828, 829}, {8.37, 836, 837}, {8.45, 844, 845}, {8.53, 852, 853}, {8.54, 853, 854},
      {8.62, 861, 862}, {8.7, 869, 870},  {8.78, 877, 878}, {8.79, 878, 879}, {8.87, 886, 887},
      {8.95, 894, 895}, {9.03, 902, 903}, {9.37, 936, 937}, {9.45, 944, 945}, {9.53, 952, 953},
      {9.54, 953, 954}, {9.62, 961, 962}, {9.7, 969, 970},  {9.78, 977, 978}, {9.79, 978, 979},
      {9.87, 986, 987}, {9.95, 994, 995}};
  for (const Apart& a : apart) {
    for (const auto& [count, n] : {std::pair{DetailCount::SpanTimes100, a.times100},
                                   std::pair{DetailCount::SpanTimesTenthTimes1000, a.tenthTimes1000}}) {
      const analyser::Window w = analyser::DetailWindow(a.span, count);
      EXPECT_EQ(w.From, 500 - n / 2) << a.span;
      EXPECT_EQ(w.To - w.From, n) << a.span;
    }
  }
  // The overview window is the range on the 50 kHz grid, also where it reaches past 0 or 15000 MHz
  // (a span of 1000 about 433 MHz starts at -67 MHz): the points there read as no signal. Every finite
  // range keeps its ends, however far out; a window of no width keeps one point, or where a point is
  // below the resolution of its place, the next number up.
  struct Overview {
    double start, stop;
    double from, to;
  };
  for (const Overview& o :
       {Overview{0, 1000, 0, 20000}, Overview{490, 510, 9800, 10200}, Overview{2400, 2500, 48000, 50000},
        Overview{0, 15000, 0, 300000}, Overview{-8.85, 11.15, -177, 223}, Overview{0, 20000, 0, 400000},
        Overview{-67, 933, -1340, 18660}, Overview{14300, 15300, 286000, 306000},
        Overview{15100, 16100, 302000, 322000}, Overview{500, 500, 10000, 10001},
        Overview{-1e9, 1e9, -2e10, 2e10}, Overview{-1e9, 3e9, -2e10, 6e10},
        Overview{-1e300, 1e300, -2e301, 2e301}, Overview{-1e300, 3e300, -2e301, 6e301},
        Overview{1e300, 1e300, 2e301, std::nextafter(2e301, INFINITY)}, Overview{NAN, 100, 0, 2000}}) {
    const analyser::Window w = analyser::OverviewWindow(o.start, o.stop);
    EXPECT_DOUBLE_EQ(w.From, o.from) << o.start << " .. " << o.stop;
    EXPECT_DOUBLE_EQ(w.To, o.to) << o.start << " .. " << o.stop;
    EXPECT_GT(w.To, w.From) << o.start << " .. " << o.stop;
  }
}

// While the detail trace is dragged the demodulator listens at the distance of the dragged centre from
// the tuned one, never farther than the frozen copy reaches about it (+-15 MHz): a centre typed past
// the band is tuned to the band's edge, and what stands under the marker there was never measured.
TEST(ViewNumerics, TheDemodulatorHearsNoFartherThanTheDragCopyReaches) {
  struct Heard {
    double draggedHz, centreMHz, offsetHz;
  };
  for (const Heard& h :
       {Heard{868.5e6, 868.3, 200e3}, Heard{853.3e6, 868.3, -15e6}, Heard{883.3e6, 868.3, 15e6},
        Heard{2e6, -3, 2e6}, Heard{-15e6, -3, -15e6}, Heard{-18e6, -3, -15e6}, Heard{-995e6, -1000, -15e6},
        Heard{-1e15, -1e9, -15e6}, Heard{15008e6, 15010, 8e6}, Heard{15025e6, 15010, 15e6},
        Heard{3e15, 3e9, 15e6}, Heard{NAN, 868.3, 0}, Heard{-INFINITY, -3, -15e6}})
    EXPECT_DOUBLE_EQ(analyser::HeardOffset(h.draggedHz, h.centreMHz), h.offsetHz)
        << h.draggedHz << " Hz dragged about " << h.centreMHz << " MHz";
}

TEST(ViewNumerics, RetunesDragAndBandStrip) {
  EXPECT_FLOAT_EQ(float(analyser::DetailHitCentre(500, 520)), 500.2f);
  EXPECT_FLOAT_EQ(float(analyser::DetailHitCentre(14999.5, 123)), 14995.73f);
  EXPECT_FLOAT_EQ(float(analyser::OverviewHitCentre(12345)), 617.25f);
  EXPECT_FLOAT_EQ(float(analyser::OverviewHitCentre(299999)), 14999.95f);
  EXPECT_NEAR(analyser::OverviewDragCentre(100, 1000, 984, 500e6), 601.626, 0.001);
  EXPECT_EQ(analyser::OverviewDragCentre(-10000, 1000, 984, 500e6), 0.0);
  EXPECT_EQ(analyser::OverviewDragCentre(100000, 1000, 984, 500e6), 15000.0);
  struct Strip {
    int l, t, w, W, H;
    TRect expected;
  };
  for (const Strip& s : {Strip{20, 60, 984, 1280, 960, TRect(25, 112, 25 + 1230, 112 + 37)},
                         Strip{20, 60, 984, 800, 600, TRect(15, 70, 15 + 768, 70 + 23)}}) {
    const TRect r = analyser::StripBounds(s.l, s.t, s.w, s.W, s.H);
    EXPECT_EQ(r.Left, s.expected.Left);
    EXPECT_EQ(r.Top, s.expected.Top);
    EXPECT_EQ(r.Width(), s.expected.Width());
    EXPECT_EQ(r.Height(), s.expected.Height());
  }
}

TEST(IntensitySettings, EachClickStepsOneSettingAndTellsTheViewOnce) {
  Application->Initialize();
  TIntensitySettingsFrame f(nullptr);
  EXPECT_EQ(f.Speed, intensity::NormalSpeed);
  EXPECT_EQ(f.Filter, intensity::NormalFilter);
  f.OnPanelMouseDown(f.Panel1, mbLeft, 0, 0, 0);  // no OnChange yet: only the setting moves
  EXPECT_EQ(f.Speed, intensity::Slow);
  int changes = 0;
  f.OnChange = [&] { ++changes; };
  struct Click {
    TPanel* panel;
    uint8_t speed, filter;
  };
  for (const Click& c : {Click{f.Panel1, intensity::Fast, intensity::NormalFilter},
                         Click{f.Panel1, intensity::NormalSpeed, intensity::NormalFilter},
                         Click{f.Panel2, intensity::NormalSpeed, intensity::Narrow},
                         Click{f.Panel2, intensity::NormalSpeed, intensity::Wide}}) {
    f.OnPanelMouseDown(c.panel, mbRight, 0, 0, 0);  // any button counts
    EXPECT_EQ(c.panel->Color(), panel_colours::Pressed);
    f.OnPanelMouseUp(c.panel, mbRight, 0, 0, 0);
    EXPECT_EQ(c.panel->Color(), panel_colours::Released);
    EXPECT_EQ(f.Speed, c.speed);
    EXPECT_EQ(f.Filter, c.filter);
  }
  EXPECT_EQ(changes, 4);
}

TEST(IntensitySettings, WhatEachSettingMeans) {
  struct Setting {
    uint8_t value;
    int rows, detailBandwidth, overviewOffset, speedText, filterText;
  };
  for (const Setting& s : {Setting{0, 50, 1, 1, 7, 10}, Setting{1, 100, 0, 0, 9, 9}, Setting{2, 200, 4, 2, 8, 11}}) {
    SCOPED_TRACE(int(s.value));
    EXPECT_EQ(intensity::RowsForSpeed(s.value), s.rows);
    EXPECT_EQ(intensity::DetailBandwidth(s.value), s.detailBandwidth);
    EXPECT_EQ(intensity::OverviewFilterOffset(s.value), s.overviewOffset);
    EXPECT_EQ(intensity::SpeedTextItem(s.value), s.speedText);
    EXPECT_EQ(intensity::FilterTextItem(s.value), s.filterText);
  }
}

}  // namespace
