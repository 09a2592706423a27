// Where the analyser views draw a frequency. The overview of every view keeps its window where the
// operator puts it, also past 0 or 15000 MHz (a span of 1000 MHz about 433 MHz runs from -67 to
// 933 MHz) and however far past them a typed start and stop reach (-1e9 .. 3e9 MHz, 1e300 MHz): an
// emitter's bar, and in the intensity and digital views its waterfall column, stand at the column
// that the display's labels give for its frequency, and a window wholly past the band draws nothing,
// no span line either. The span line stays over the plot. The detail window counts the points of a
// span as each view does; past a band edge the receiver stays tuned at the edge, and the detail trace
// measured there stands under the labels where its frequencies lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Globals.h"
#include "base/HardwareLockGuard.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/analyser/Udigitalframeunit.h"
#include "screens/analyser/Uintensityframeunit.h"
#include "screens/analyser/Updownframeunit.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/Pump.h"
#include "tests/support/SimInstrument.h"

namespace {

constexpr double LowEmitter = 433.92, TopEmitter = 14700.0;  // MHz
// Emitters for the detail windows at the band's edges.
constexpr double NearZeroEmitter = 1.5, EdgeEmitter = 14999.0;  // MHz

// Steady emitters for the byte sweeps; pulsed ones for the digital view, whose picture is the spread
// between the minimum and the maximum of each point.
std::string Scenario(bool pulsed) {
  std::string s;
  int n = 0;
  for (double mhz : {LowEmitter, TopEmitter, NearZeroEmitter, EdgeEmitter}) {
    s += "[emitter" + std::to_string(n++) + "]\nfrequency_mhz=" + std::to_string(mhz) + "\nlevel_dbm=-45\n";
    if (pulsed) s += "pulsed=1\nduty=0.5\n";
  }
  return s;
}

struct ViewCase {
  const char* name;
  int button;
  bool pulsed;
  // The level the display draws at point i of the overview (detail false) or detail trace.
  std::function<float(TAnalyserViewBase*, bool detail, unsigned)> level;
  int detailFromAt1400kHz;  // first point of the detail window at a span of 1.4 MHz
  // The span line under the overview: none, one that follows the segment being swept, or one that
  // stays at 0 .. 2500 MHz.
  enum class SpanLine { None, Segment, Fixed } spanLine;
};

std::ostream& operator<<(std::ostream& os, const ViewCase& c) { return os << c.name; }

float Trace(TAnalyserViewBase* v, bool detail, unsigned i) {
  return (detail ? v->DetailTrace() : v->OverviewTrace())->GetPoint(i);
}
std::function<float(TAnalyserViewBase*, bool, unsigned)> Channel(int channel) {
  return [channel](TAnalyserViewBase* v, bool detail, unsigned i) {
    auto* digital = static_cast<TDigitalTraceViewBase*>(v);
    return (detail ? digital->DetailDigital() : digital->OverviewDigital())->Get(channel, i);
  };
}

// Columns are counted from the plot's left edge; a search runs over the columns [from, to), all by
// default.
struct Columns {
  double from = 0, to = 1e9;
};

// A display's plot as the back buffer shows it.
class Plot {
 public:
  explicit Plot(const StdDisplay& d) {
    g_.Left = d.ViewPort.left;
    g_.Top = d.ViewPort.top;
    g_.Right = d.ViewPort.right;
    g_.Bottom = d.ViewPort.bottom;
    g_.MarginTop = d.MarginTop;
    g_.MarginBottom = d.MarginBottom;
  }

  // The column of the tallest bar: the middle of the pixel columns whose bar reaches the highest, or
  // -1 when no bar stands out (see MiddleOfHighest).
  double TallestBar(Columns c = {}) const {
    return MiddleOfHighest(c, [&](int x) { return BarHeight(x); });
  }
  // The height in pixels of the highest bar of the plot.
  int HighestBar() const {
    int highest = 0;
    for (int x = g_.Left; x < g_.Left + g_.Columns(); ++x) highest = std::max(highest, BarHeight(x));
    return highest;
  }
  // The column of the highest point of a trace, drawn as bars or as a line (see TallestBar).
  double HighestTracePoint(Columns c = {}) const {
    return MiddleOfHighest(c, [&](int x) { return TraceHeight(x); });
  }
  // The height of a trace's highest point over the columns [from, to), 0 where it stands at level 0.
  int HighestTrace(Columns c = {}) const {
    int highest = 0;
    const auto [from, to] = Within(c);
    for (int column = from; column < to; ++column) highest = std::max(highest, TraceHeight(g_.Left + column));
    return highest;
  }

  // The column of the brightest pixel of the waterfall's newest row (the picture's last row but one
  // of `rows`, the last keeping the background), or -1 when none stands out.
  double BrightestInNewestRow(unsigned rows, Columns c) const {
    const int h = g_.PlotBottom() - g_.PlotTop();
    const int y = g_.PlotTop() + int((rows - 1.5) * h / rows);
    return MiddleOfHighest(c, [&](int x) {
      const uint32_t p = Pixel(x, y);
      return int(std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}));
    });
  }

  // Pixels of the span line (orange, on the row just under the plot) in the back buffer's columns
  // [fromX, toX), counted from the back buffer's left edge; Left() and Right() give the plot's edges.
  int SpanLinePixels(int fromX, int toX) const {
    int n = 0;
    for (int x = std::max(0, fromX); x < std::min(toX, 1024); ++x)
      n += Pixel(x, g_.PlotBottom() + 2) == 0xFF8000;
    return n;
  }
  int Left() const { return g_.Left; }
  int Right() const { return g_.Left + g_.Columns(); }

  // The column the labels give for a frequency (MHz).
  double ColumnOf(double mhz, double start, double stop) const {
    return (mhz - start) / (stop - start) * g_.Columns();
  }

 private:
  // The plot's columns that c covers, as [from, to). The bounds are kept in the plot before they
  // become whole numbers: a window far past the trace gives bounds far beyond any int.
  std::pair<int, int> Within(Columns c) const {
    const double columns = g_.Columns();
    return {int(std::fmin(std::fmax(c.from, 0.0), columns)), int(std::fmin(std::fmax(c.to, 0.0), columns))};
  }
  static uint32_t Pixel(int x, int y) { return xBase->Device->PixelAt(x, y) & 0xFFFFFF; }
  // Pixels above the plot's bottom edge that differ from the background (as just above the plot, where
  // no bar reaches), up to the first that does not.
  int BarHeight(int x) const {
    const uint32_t background = Pixel(g_.Left + g_.Columns() / 4, g_.PlotTop() - 2);
    int y = g_.PlotBottom() - 3;
    while (y > g_.PlotTop() && Pixel(x, y) != background) --y;
    return g_.PlotBottom() - 3 - y;
  }
  // Pixels from the row of level 0 (the plot's bottom row) up to the highest pixel of the column that
  // differs from the background: a bar's top or a line's point.
  int TraceHeight(int x) const {
    const uint32_t background = Pixel(g_.Left + g_.Columns() / 4, g_.PlotTop() - 2);
    int y = g_.PlotTop() + 1;
    while (y < g_.PlotBottom() && Pixel(x, y) == background) ++y;
    return std::max(0, g_.PlotBottom() - 1 - y);
  }
  // The middle of the columns with the highest value, when that value stands at least 20 above the
  // median of the columns (a signal, not the noise floor's highest grain); else -1.
  template <typename ValueAt>
  double MiddleOfHighest(Columns c, ValueAt valueAt) const {
    const auto [from, to] = Within(c);
    std::vector<int> values;
    for (int column = from; column < to; ++column) values.push_back(valueAt(g_.Left + column));
    if (values.empty()) return -1;
    const int top = *std::max_element(values.begin(), values.end());
    std::vector<int> sorted(values);
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    if (top < sorted[sorted.size() / 2] + 20) return -1;
    const long first = std::find(values.begin(), values.end(), top) - values.begin();
    const long last = values.rend() - std::find(values.rbegin(), values.rend(), top) - 1;
    return from + (first + last) / 2.0;
  }

  display::PlotGeometry g_;
};

// Read without the C library, so the test reads the same under every locale.
double LabelMhz(const DisplayText* label) { return LeadingFloat(label->Caption()); }

// The main window drives the simulated instrument linked into the test, so that the test reads where
// the receiver was tuned.
class OverviewWindowTest : public MainWinTest, public ::testing::WithParamInterface<ViewCase> {
 protected:
  void SetUp() override {
    MainWinTest::SetUp();
    siminstrument::Bind();
  }
  void StartView() {
    ASSERT_TRUE(siminstrument::Load(Scenario(GetParam().pulsed)));
    Start();
    freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
    ASSERT_TRUE(VclTest::Click(win->AnalyzerFrame->Button(GetParam().button)));
    for (TModeFrameBase* v : win->AnalyzerFrame->Views())
      if (v->IsEntered()) view = dynamic_cast<TAnalyserViewBase*>(v);
    ASSERT_NE(view, nullptr);
  }

  // The text typed over an edit's contents, then Return, all through the key path.
  void Type(TEdit* edit, const std::string& text, bool enter = true) {
    ASSERT_TRUE(VclTest::Click(edit));
    ASSERT_TRUE(VclTest::KeyDown(edit, 'A', ssCtrl));  // select all
    ASSERT_TRUE(VclTest::TypeText(edit, text));
    if (enter) {
      ASSERT_TRUE(VclTest::KeyDown(edit, VK_RETURN));
    }
  }
  void TypeSpan(const std::string& text) {
    ASSERT_TRUE(VclTest::Click(freq->Panel2));
    Type(freq->Edit1, text);
  }
  // The operator's road: the span, then the centre; or start and stop, which are not limited (the
  // differential view limits the centre to 5000 MHz, and every view a typed centre to 0 and up).
  void SetWindow(double start, double stop, bool startAndStop) {
    const double centre = (start + stop) / 2;
    if (!startAndStop) {
      TypeSpan(std::to_string(stop - start));
      ASSERT_TRUE(VclTest::Click(freq->Panel1));
      Type(freq->Edit1, std::to_string(centre));
      ASSERT_DOUBLE_EQ(freq->Start, start);
      ASSERT_DOUBLE_EQ(freq->Stop, stop);
      ASSERT_TRUE(view->OverviewRunning());
    } else {
      TypeRange(std::to_string(start), std::to_string(stop), start, stop);
    }
  }
  void TypeRange(const std::string& startText, const std::string& stopText, double start, double stop) {
    ASSERT_TRUE(VclTest::Click(freq->Panel3));
    Type(freq->Edit2, startText, false);
    Type(freq->Edit3, stopText);
    ASSERT_DOUBLE_EQ(freq->Start, start);
    ASSERT_DOUBLE_EQ(freq->Stop, stop);
    const bool detail = stop - start <= analyser::DetailSpanLimit;
    ASSERT_EQ(view->DetailRunning(), detail);
    ASSERT_EQ(view->OverviewRunning(), !detail);
  }

  // Runs the program until the overview holds the emitter, then draws one frame with the overview's
  // grid and centre marker out of the way, so that each column shows its bar alone.
  void DrawWhenSwept(double emitterMhz) {
    const unsigned grid = unsigned(emitterMhz * 20);
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages,
                                    [&] { return GetParam().level(view, false, grid) > 120; }));
    StdDisplay* d = view->OverviewDisplay();
    d->GridAlpha = 0;
    d->ShowCenterMarker = 0;
    IdlePass();
  }

  // The waterfall of the intensity or digital view, with its rows: the newest row must be filled
  // since the last change of the window.
  StdDisplay* Waterfall(unsigned& rows) {
    if (auto* intensity = dynamic_cast<TUIntensityFrame*>(view)) {
      rows = intensity->Waterfall()->RowCount;
      return intensity->IntensityDisplay();
    }
    if (auto* digital = dynamic_cast<TUDigitalFrame*>(view)) {
      rows = digital->SpreadHistory()->RowCount;
      return digital->IntensityDisplay();
    }
    return nullptr;
  }
  bool WaitNewestRows(unsigned count) {
    return testpump::PumpUntil(testpump::Loop::Messages, [&] {
      HardwareLockGuard lock;
      unsigned filled = 0;
      for (int age = 0; age < 200; ++age) {
        const SharedFloat* row = nullptr;
        if (auto* intensity = dynamic_cast<TUIntensityFrame*>(view)) {
          if (unsigned(age) + 1 >= intensity->Waterfall()->RowCount) break;
          row = intensity->Waterfall()->GetBufferForDisplay(age);
        } else {
          auto* digital = static_cast<TUDigitalFrame*>(view);
          if (unsigned(age) + 1 >= digital->SpreadHistory()->RowCount) break;
          row = digital->SpreadHistory()->GetBufferForDisplay(age, 0);
        }
        if (std::any_of(row, row + 1000, [](const SharedFloat& v) { return v.load() > 0.2f; })) ++filled;
      }
      return filled >= count;
    });
  }

  TFreqControlFrame* freq = nullptr;
  TAnalyserViewBase* view = nullptr;
};

// Center 433 and 14800 with a span of 1000 MHz: the labels read -67 .. 933 and 14300 .. 15300, and the
// emitters at 433.92 and 14700 MHz peak where the labels put them, in the overview and in the waterfall.
TEST_P(OverviewWindowTest, EmittersStandWhereTheLabelsPutThemPastTheBandsEdges) {
  StartView();
  struct Edge {
    double start, stop, emitter;
  };
  for (const Edge& e : {Edge{-67, 933, LowEmitter}, Edge{14300, 15300, TopEmitter}}) {
    SCOPED_TRACE(e.emitter);
    SetWindow(e.start, e.stop, (e.start + e.stop) / 2 > freq->MaxFrequency);
    unsigned rows = 0;
    StdDisplay* water = Waterfall(rows);
    if (water) {
      ASSERT_TRUE(WaitNewestRows(3));
    }
    DrawWhenSwept(e.emitter);
    StdDisplay* d = view->OverviewDisplay();
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelLeft), e.start);
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelRight), e.stop);
    // The emitter among its neighbours 100 MHz either side, clear of the strong line at 0 Hz, which
    // stands at the band's edge.
    const Plot overview(*d);
    const double column = overview.ColumnOf(e.emitter, e.start, e.stop);
    const Columns around{column - 100, column + 100};
    EXPECT_NEAR(overview.TallestBar(around), column, 1.0);
    if (e.start < 0) {
      EXPECT_NEAR(overview.TallestBar({0, column - 100}), overview.ColumnOf(0, e.start, e.stop), 1.0);
    }
    if (!water) continue;
    const Plot picture(*water);
    EXPECT_NEAR(picture.BrightestInNewestRow(rows, around), picture.ColumnOf(e.emitter, e.start, e.stop),
                1.0);
  }
}

// A window wholly past the band (typed as start and stop, which are not limited) sweeps nothing and
// draws no bar, also when the last point inside the band, just swept, holds a level.
TEST_P(OverviewWindowTest, AWindowWhollyPastTheBandDrawsNothing) {
  StartView();
  struct Past {
    double edgeStart, edgeStop;
    unsigned edgePoint;
    double start, stop;
  };
  // The last segment swept ends at the band's edge: 15100 MHz puts it far left of the plot, 15010 MHz
  // just left of it, into the frame's margin.
  for (const Past& p : {Past{14300, 15300, 299999, 15100, 16100}, Past{14300, 15300, 299999, 15010, 16010},
                        Past{-67, 933, 0, -2000, -1000}}) {
    SCOPED_TRACE(p.start);
    SetWindow(p.edgeStart, p.edgeStop, true);
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages,
                                    [&] { return GetParam().level(view, false, p.edgePoint) > 0; }));
    // The span line lies over the plot and nowhere else: the segment swept in the window (the only
    // one, from the band's edge or the window's start), or the fixed span where the window shows it.
    using SpanLine = ViewCase::SpanLine;
    const SpanLine line = GetParam().spanLine;
    if (line == SpanLine::Segment) {
      const float segmentStart = float(std::max(0.0, p.edgeStart * 1e6));
      ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
        return view->OverviewTrace()->RangeBarFrom.load() == segmentStart;
      }));
    }
    StdDisplay* d = view->OverviewDisplay();
    IdlePass();
    const Plot edge(*d);
    EXPECT_EQ(edge.SpanLinePixels(edge.Left(), edge.Right() + 1) > 0,
              line == SpanLine::Segment || (line == SpanLine::Fixed && p.edgeStart < 2500));
    EXPECT_EQ(edge.SpanLinePixels(0, edge.Left()), 0);
    EXPECT_EQ(edge.SpanLinePixels(edge.Right() + 1, 1024), 0);
    SetWindow(p.start, p.stop, true);
    d->GridAlpha = 0;
    d->ShowCenterMarker = 0;
    for (int i = 0; i < 3; ++i) IdlePass();
    // No bar, and no span line: the last segment swept lies wholly outside the window.
    EXPECT_EQ(Plot(*d).HighestBar(), 0);
    EXPECT_EQ(Plot(*d).SpanLinePixels(0, 1024), 0);
    EXPECT_TRUE(view->OverviewRunning());
    EXPECT_EQ(LinkUp.load(), 1);
  }
}

// A typed start and stop far past the band, as far as a finite window in Hz goes: the labels read what
// was typed (an end past that reads 0, as text that is no number does), and the band (with its emitters and
// the strong line at 0 Hz), which then fills less than a column, stands in the column the labels give for 0
// MHz, in the overview and in the waterfall.
TEST_P(OverviewWindowTest, HugeWindowsAreDrawnAsTheirLabelsSay) {
  StartView();
  struct Huge {
    const char *start, *stop;
    double startMhz, stopMhz;
  };
  for (const Huge& h : {Huge{"-1e9", "1e9", -1e9, 1e9}, Huge{"-1e9", "3e9", -1e9, 3e9},
                        Huge{"-3e9", "1e9", -3e9, 1e9}, Huge{"-1e300", "3e300", -1e300, 3e300},
                        Huge{"-1e303", "3e9", 0, 3e9}}) {  // no finite Hz: read as 0, as bad text is
    SCOPED_TRACE(::testing::Message() << h.start << " .. " << h.stop);
    TypeRange(h.start, h.stop, h.startMhz, h.stopMhz);
    unsigned rows = 0;
    StdDisplay* water = Waterfall(rows);
    if (water) {
      ASSERT_TRUE(WaitNewestRows(3));
    }
    DrawWhenSwept(LowEmitter);
    StdDisplay* d = view->OverviewDisplay();
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelLeft), h.startMhz);
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelRight), h.stopMhz);
    const Plot overview(*d);
    const double column = overview.ColumnOf(0, h.startMhz, h.stopMhz);
    EXPECT_NEAR(overview.TallestBar(), column, 1.0);
    EXPECT_EQ(overview.SpanLinePixels(0, overview.Left()), 0);
    EXPECT_EQ(overview.SpanLinePixels(overview.Right() + 1, 1024), 0);
    if (water) {
      const Plot picture(*water);
      EXPECT_NEAR(picture.BrightestInNewestRow(rows, {}), picture.ColumnOf(0, h.startMhz, h.stopMhz), 1.0);
    }
  }
  // A drag of 100 pixels over the last window (3e9 MHz wide) takes the centre to the highest the
  // view allows, not past it.
  view->OnRenderWinMouseDown(mbLeft, 0, 500, 400);
  view->OnRenderWinMouseMove(ssLeft, 400, 400);
  view->OnRenderWinMouseUp(mbLeft, 0, 400, 400);
  EXPECT_TRUE(freq->Center == 15000.0 || freq->Center == 5000.0) << freq->Center;
  // A search down from there looks at the overview's points only, from the top of the band down, and
  // centres a peak of the band (no peak would move the window by half a span instead).
  auto* updown = static_cast<TUpDownFrame*>(UpDownFrame);
  updown->OnButtonMouseDown(updown->Image2, mbLeft, 0, 0, 0);
  EXPECT_GT(freq->Center, 0.0);
  EXPECT_LT(freq->Center, 15000.0);
  EXPECT_TRUE(view->OverviewRunning());
}

// At a span of 1.4 MHz the spectrum, audio and digital views hold trunc(1.4 x 100) = 140 detail
// points, the intensity, differential and max hold views trunc(1.4 x 0.1 x 1000) = 139; the drag
// moves the same window over the frozen copy.
TEST_P(OverviewWindowTest, TheDetailWindowCountsThePointsAsTheViewDoes) {
  StartView();
  TypeSpan("1.4");
  ASSERT_TRUE(view->DetailRunning());
  const int from = GetParam().detailFromAt1400kHz;
  StdDisplay* d = view->DetailDisplay();
  EXPECT_EQ(d->ZoomStart.load(), from);
  EXPECT_EQ(d->ZoomEnd.load(), 570);
  unsigned rows = 0;
  if (StdDisplay* water = Waterfall(rows)) {
    EXPECT_EQ(water->WaterFrom, from);
    EXPECT_EQ(water->WaterTo, 570);
  }
  view->OnRenderWinMouseDown(mbLeft, 0, 500, 400);
  EXPECT_EQ(d->ZoomStart.load(), from + 1000);
  EXPECT_EQ(d->ZoomEnd.load(), 2000 - from);
  view->OnRenderWinMouseUp(mbLeft, 0, 500, 400);
  EXPECT_EQ(d->ZoomStart.load(), from);
}

// A detail window typed past a band edge keeps the receiver tuned in the band, at the nearer edge, and
// draws the trace measured there (10 MHz about the edge) where its frequencies lie under the labels:
// an emitter at the column its frequency gives, nothing where the trace holds no point, nothing at all
// in a window that lies wholly past the trace; in the waterfalls too.
TEST_P(OverviewWindowTest, DetailWindowsPastTheBandAreDrawnAsTheirLabelsSay) {
  StartView();
  struct Detail {
    const char *start, *stop;
    double startMhz, stopMhz;
    double tunedMhz;
    double emitter;  // drawn at its column, or 0: nothing drawn in the window
  };
  for (const Detail& w :
       {Detail{"16000", "16005", 16000, 16005, 15000, 0},  // the detail sweep starts here
        Detail{"14997", "15007", 14997, 15007, 15000, EdgeEmitter},
        Detail{"14990", "15000", 14990, 15000, 14995, EdgeEmitter},  // inside the band
        Detail{"-7", "3", -7, 3, 0, NearZeroEmitter}, Detail{"-1e9", "-999999995", -1e9, -999999995, 0, 0},
        Detail{"1e300", "1e300", 1e300, 1e300, 15000, 0}}) {
    SCOPED_TRACE(::testing::Message() << w.start << " .. " << w.stop);
    TypeRange(w.start, w.stop, w.startMhz, w.stopMhz);
    // The audio path, at the nominal IF, hears the tuned centre.
    EXPECT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
      return std::abs(usb2sim::GetState().audioReceiveHz - w.tunedMhz * 1e6) < 1e3;
    })) << usb2sim::GetState().audioReceiveHz;
    // A sweep about the tuned centre holds the emitter near it.
    const double near = w.tunedMhz == 0 ? NearZeroEmitter : EdgeEmitter;
    const unsigned point = unsigned(std::lround((near - w.tunedMhz) * 100 + 500));
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages,
                                    [&] { return GetParam().level(view, true, point) > 120; }));
    unsigned rows = 0;
    StdDisplay* water = Waterfall(rows);
    if (water) {
      ASSERT_TRUE(WaitNewestRows(3));
    }
    StdDisplay* d = view->DetailDisplay();
    d->GridAlpha = 0;
    d->ShowCenterMarker = 0;
    d->Symbols->DrawEnabled = 0;  // the fade symbol of the switch to the detail sweep
    IdlePass();
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelLeft), w.startMhz);
    EXPECT_DOUBLE_EQ(LabelMhz(d->LabelRight), w.stopMhz);
    const Plot detail(*d);
    // The trace covers tuned +-5 MHz.
    const double first = detail.ColumnOf(w.tunedMhz - 5, w.startMhz, w.stopMhz);
    const double last = detail.ColumnOf(w.tunedMhz + 5, w.startMhz, w.stopMhz);
    // A line trace, drawn a few pixels wide, reaches level 0 within the columns next to the ends.
    EXPECT_EQ(detail.HighestTrace({0, first - 3}), 0);
    EXPECT_EQ(detail.HighestTrace({last + 3, 1e9}), 0);
    if (w.emitter == 0) {
      EXPECT_EQ(detail.HighestTrace(), 0);
      if (water) {
        EXPECT_EQ(Plot(*water).BrightestInNewestRow(rows, {}), -1);
      }
      continue;
    }
    // The emitter among its neighbours 50 columns either side, clear of the line at 0 Hz; within 20
    // columns (200 kHz), as the noise on its peak moves the highest column by up to 8 either way,
    // inside the band as well. A trace drawn about the typed centre instead of the tuned one stands
    // 200 columns off.
    const double column = detail.ColumnOf(w.emitter, w.startMhz, w.stopMhz);
    const Columns around{column - 50, column + 50};
    EXPECT_NEAR(detail.HighestTracePoint(around), column, 20.0);
    if (water) {
      const Plot picture(*water);
      EXPECT_NEAR(picture.BrightestInNewestRow(rows, around),
                  picture.ColumnOf(w.emitter, w.startMhz, w.stopMhz), 20.0);
    }
    // Held by the pointer, the frozen copy is drawn in the same place.
    view->OnRenderWinMouseDown(mbLeft, 0, 500, 400);
    IdlePass();
    EXPECT_NEAR(Plot(*d).HighestTracePoint(around), column, 20.0);
    view->OnRenderWinMouseUp(mbLeft, 0, 500, 400);
    // Past the band, a right click centres the peak nearest the tuned centre (the emitter, or the line
    // at 0 Hz) at its frequency, where the view's centre may go (the differential view's to 5000 MHz).
    const double peak = w.tunedMhz == 0 ? 0.0 : w.emitter;
    if (freq->Center != w.tunedMhz && peak <= freq->MaxFrequency) {
      view->OnRenderWinMouseDown(mbRight, 0, 500, 400);
      EXPECT_NEAR(freq->Center, peak, 0.15);
    }
  }
}

using SpanLine = ViewCase::SpanLine;
const ViewCase Views[] = {{"Spectrum", 1, false, Trace, 430, SpanLine::Segment},
                          {"Intensity", 2, false, Trace, 431, SpanLine::Segment},
                          {"Digital", 3, true, Channel(2), 430, SpanLine::Fixed},
                          {"Audio", 4, false, Trace, 430, SpanLine::Segment},
                          {"MaxHold", 5, false, Channel(1), 431, SpanLine::None},
                          {"Differential", 6, false, Channel(0), 431, SpanLine::None}};

INSTANTIATE_TEST_SUITE_P(Views, OverviewWindowTest, ::testing::ValuesIn(Views),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
