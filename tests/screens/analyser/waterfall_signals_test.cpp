// No signal is lost between the measurement and the screen: in the intensity and digital views every
// emitter that the trace shows has its line in the waterfall, in the column of its frequency, in the
// frame the scene draws and in the picture the render window presents (834 pixels wide at a main
// window of 1024 x 768). The waterfall's rows hold more points than the plot has columns; a column
// shows the strongest of the points it covers, and the window weighs the frame's columns it covers,
// so that no emitter falls between the columns that a plain stretch would pick. In every analyser view
// the sweeping display draws its last column too, where the waterfall has its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/HardwareLockGuard.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "display/DisplayGeometry.h"
#include "platform/scene/Scene.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/analyser/Udigitalframeunit.h"
#include "screens/analyser/Uintensityframeunit.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/PlotPixels.h"
#include "tests/support/Pump.h"
#include "tests/support/SimInstrument.h"

namespace {

// A window typed as start and stop (MHz), and the emitters set in the simulator's scene for it.
struct WindowCase {
  double start, stop;
  std::vector<double> emitters;
};

std::string Text(double mhz) {
  std::string text = std::to_string(mhz);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The windows. The overview rows hold 1000 points, the detail rows 1000 points for 10 MHz, over 964
// columns of the plot: a plain stretch drops every 28th point. The emitters of the 0 .. 1000, 0 .. 4000
// and 0 .. 15000 MHz windows stand on such points (the middle of row points 13, 69, 124, ...); 1002, 1102
// and 1402 MHz are the ones a tester saw lost at 0 .. 4000 MHz.
const WindowCase Windows[] = {
    {0, 4000, {1002, 1102, 1402}},
    {0, 4000, {54, 390, 722, 1166, 1498, 1834, 2278, 2610, 2946, 3278, 3610, 3946}},
    {0, 1000, {13.5, 97.5, 180.5, 263.5, 347.5, 430.5, 513.5, 597.5, 680.5, 763.5, 847.5, 930.5}},
    {0,
     15000,
     {202.5, 1462.5, 2707.5, 3952.5, 5212.5, 6457.5, 7702.5, 8962.5, 10207.5, 11452.5, 12712.5, 13957.5}},
    {995, 1005, {996.2, 998.1, 1000.0, 1001.9, 1003.8}},  // a detail window of 10 MHz
};

struct ViewCase {
  const char* name;
  int button;
  bool pulsed;  // the digital view's waterfall shows the spread of a pulsed emitter
};

std::ostream& operator<<(std::ostream& os, const ViewCase& c) { return os << c.name; }

// The level the view's trace holds at point i (the overview's or the detail's).
float TraceLevel(TAnalyserViewBase* view, bool detail, unsigned i) {
  if (auto* digital = dynamic_cast<TDigitalTraceViewBase*>(view))
    return (detail ? digital->DetailDigital() : digital->OverviewDigital())->Get(2, i);
  return (detail ? view->DetailTrace() : view->OverviewTrace())->GetPoint(i);
}

// The brightest channel of a pixel.
int Brightness(uint32_t pixel) {
  return int(std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}));
}

// Channel c of a pixel (0 red, 1 green, 2 blue).
int Channel(uint32_t pixel, int c) { return int(pixel >> (16 - 8 * c) & 0xFF); }

int Median(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
  return values[values.size() / 2];
}

class WaterfallSignalsTest : public MainWinTest, public ::testing::WithParamInterface<ViewCase> {
 protected:
  void SetUp() override {
    MainWinTest::SetUp();
    siminstrument::Bind();
  }

  void StartView() {
    ASSERT_TRUE(siminstrument::Load("[scene]\ndefault_emitters=0\n"));
    Start();
    // The tester's main window: the render window is 834 pixels wide.
    win->SetBounds(0, 0, 1024, 768);
    Application->ProcessMessages();
    ASSERT_EQ(RenderWindow->Width(), 834);
    freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
    ASSERT_TRUE(VclTest::Click(win->AnalyzerFrame->Button(GetParam().button)));
    for (TModeFrameBase* v : win->AnalyzerFrame->Views())
      if (v->IsEntered()) view = dynamic_cast<TAnalyserViewBase*>(v);
    ASSERT_NE(view, nullptr);
  }

  void SetEmitters(const std::vector<double>& mhz) {
    usb2sim::ClearEmitters();
    for (double f : mhz) {
      usb2sim::EmitterSpec spec;
      spec.frequencyHz = f * 1e6;
      spec.levelDbm = -45;
      spec.pulsed = GetParam().pulsed;
      usb2sim::AddEmitter(spec);
    }
  }

  void Type(TEdit* edit, const std::string& text, bool enter) {
    ASSERT_TRUE(VclTest::Click(edit));
    ASSERT_TRUE(VclTest::KeyDown(edit, 'A', ssCtrl));  // select all
    ASSERT_TRUE(VclTest::TypeText(edit, text));
    if (enter) {
      ASSERT_TRUE(VclTest::KeyDown(edit, VK_RETURN));
    }
  }
  void TypeRange(double start, double stop) {
    ASSERT_TRUE(VclTest::Click(freq->Panel3));
    Type(freq->Edit2, Text(start), false);
    Type(freq->Edit3, Text(stop), true);
    ASSERT_DOUBLE_EQ(freq->Start, start);
    ASSERT_DOUBLE_EQ(freq->Stop, stop);
  }

  StdDisplay* Water() const {
    if (auto* intensity = dynamic_cast<TUIntensityFrame*>(view)) return intensity->IntensityDisplay();
    return static_cast<TUDigitalFrame*>(view)->IntensityDisplay();
  }
  unsigned Rows() const {
    if (auto* intensity = dynamic_cast<TUIntensityFrame*>(view)) return intensity->Waterfall()->RowCount;
    return static_cast<TUDigitalFrame*>(view)->SpreadHistory()->RowCount;
  }
  // The waterfall row of an age (0 the oldest); call under the hardware lock.
  const SharedFloat* RowOfAge(int age) const {
    if (auto* intensity = dynamic_cast<TUIntensityFrame*>(view))
      return intensity->Waterfall()->GetBufferForDisplay(age);
    return static_cast<TUDigitalFrame*>(view)->SpreadHistory()->GetBufferForDisplay(age, 0);
  }

  TFreqControlFrame* freq = nullptr;
  TAnalyserViewBase* view = nullptr;
};

// Where an emitter lies in the trace, in the waterfall's rows and on the plot.
struct Place {
  unsigned tracePoint;  // of the overview or detail trace
  int rowPoint;         // of a waterfall row
  double column;        // of the plot, from its left edge, as the labels give it
};

TEST_P(WaterfallSignalsTest, EveryEmitterTheTraceShowsHasItsWaterfallLine) {
  StartView();
  for (const WindowCase& w : Windows) {
    SCOPED_TRACE(::testing::Message() << GetParam().name << " " << w.start << " .. " << w.stop << " MHz");
    SetEmitters(w.emitters);
    TypeRange(w.start, w.stop);
    const bool detail = w.stop - w.start <= analyser::DetailSpanLimit;
    ASSERT_EQ(view->DetailRunning(), detail);
    StdDisplay* water = Water();
    const auto& port = water->ViewPort;
    const int plotColumns = port.right - port.left;
    std::vector<Place> places;
    for (double f : w.emitters) {
      Place p;
      const double tuned = (w.start + w.stop) / 2;
      p.tracePoint = detail ? unsigned(std::lround((f - tuned) * 100 + 500)) : unsigned(std::lround(f * 20));
      p.rowPoint =
          int(std::floor((f - w.start) / (w.stop - w.start) * 1000)) + (detail ? water->WaterFrom : 0);
      p.column = (f - w.start) / (w.stop - w.start) * plotColumns;
      places.push_back(p);
    }
    // Every emitter stands in the trace, and in a whole row of the waterfall swept since: the one
    // before the newest (the newest may still be sweeping).
    const unsigned rows = Rows();
    const int age = int(rows) - 3;
    const auto rowHoldsAll = [&] {
      const SharedFloat* row = RowOfAge(age);
      std::vector<int> levels;
      for (int i = 0; i < 1000; ++i) levels.push_back(int(row[i].load() * 255));
      const int floor = Median(levels);
      return std::all_of(places.begin(), places.end(), [&](const Place& p) {
        int peak = 0;
        for (int i = std::max(0, p.rowPoint - 1); i <= std::min(999, p.rowPoint + 1); ++i)
          peak = std::max(peak, levels[size_t(i)]);
        return peak >= floor + 25;
      });
    };
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
      for (const Place& p : places)
        if (TraceLevel(view, detail, p.tracePoint) < 120) return false;
      HardwareLockGuard lock;
      return rowHoldsAll();
    })) << "the trace and the waterfall's rows hold every emitter";

    // Drawn while no sweep moves the rows: the row just checked is picture row `age`. The pass
    // presents its frame: the window's picture read below is the frame read here.
    HardwareLockGuard lock;
    ASSERT_TRUE(rowHoldsAll());
    water->Symbols->DrawEnabled = 0;
    const int presented = xBase->Device->PresentCount();
    IdlePass();
    ASSERT_EQ(xBase->Device->PresentCount(), presented + 1) << "the idle pass presents its frame";
    // The window row that shows picture row `age` alone (a window row weighs the 1.66 frame rows it
    // covers: one that reaches into the newest row, still sweeping, shows a line at part of its
    // strength), and the frame row under its centre.
    const int plotTop = port.top + water->MarginTop, plotBottom = port.bottom - water->MarginBottom;
    const int width = RenderWindow->Width(), height = RenderWindow->Height();
    constexpr int FrameWidth = scene::BackBufferWidth, FrameHeight = scene::BackBufferHeight;
    const auto pictureRow = [&](int frameY) {  // the one under the frame row's centre
      return int((frameY + 0.5 - plotTop) * rows / (plotBottom - plotTop));
    };
    const auto showsAgeAlone = [&](int windowY) {
      return pictureRow(int(int64_t(windowY) * FrameHeight / height)) == age &&
             pictureRow(int((int64_t(windowY + 1) * FrameHeight - 1) / height)) == age;
    };
    int wy = int((int64_t(2 * (plotTop + (age + 0.5) * (plotBottom - plotTop) / rows) + 1) * height) /
                 (2 * FrameHeight));
    for (int step : {0, -1, 1, -2, 2})
      if (showsAgeAlone(wy + step)) {
        wy += step;
        break;
      }
    ASSERT_TRUE(showsAgeAlone(wy)) << "no window row shows picture row " << age << " alone";
    const int y = int((int64_t(2 * wy + 1) * FrameHeight) / (2 * height));
    std::vector<uint32_t> frame;
    for (int x = port.left; x < port.right; ++x) frame.push_back(xBase->Device->PixelAt(x, y));
    const std::vector<uint32_t> presentedFrame = xBase->Device->GrabPresented(FrameWidth, FrameHeight);
    ASSERT_EQ(presentedFrame.size(), size_t(FrameWidth) * size_t(FrameHeight));
    ASSERT_TRUE(std::equal(frame.begin(), frame.end(), presentedFrame.begin() + (y * FrameWidth + port.left)))
        << "the window's picture at the frame's size is the frame drawn";

    // In the frame: the column of the emitter's frequency (or the one beside it) stands out from the
    // row's median.
    std::vector<int> frameRow;
    for (uint32_t pixel : frame) frameRow.push_back(Brightness(pixel));
    const int frameFloor = Median(frameRow);
    // In the window's picture, row wy.
    const std::vector<uint32_t> shown = xBase->Device->GrabPresented(width, height);
    ASSERT_EQ(shown.size(), size_t(width) * size_t(height));
    const auto windowColumn = [&](int frameX) { return int(int64_t(frameX) * width / FrameWidth); };
    const auto windowPixel = [&](int x) { return shown[size_t(wy) * size_t(width) + size_t(x)]; };
    for (size_t k = 0; k < places.size(); ++k) {
      const Place& p = places[k];
      SCOPED_TRACE(::testing::Message() << "emitter " << w.emitters[k] << " MHz, column " << p.column);
      const int first = port.left + int(std::floor(p.column - 1)),
                last = port.left + int(std::ceil(p.column + 1));
      int inFrame = 0, lineX = first;
      for (int x = first; x <= last; ++x)
        if (frameRow[size_t(x - port.left)] > inFrame) inFrame = frameRow[size_t(x - port.left)], lineX = x;
      EXPECT_GE(inFrame, frameFloor + 20) << "no line in the frame's columns " << first - port.left << " .. "
                                          << last - port.left << " (row median " << frameFloor << ")";
      // The window is narrower than the frame: a window pixel weighs the frame columns it covers,
      // and the one that covers the most of the line's column covers at least 0.5 of its 1.23.
      // In the channel in which the line stands out most, the window's columns over the line
      // stand out by at least a third as much.
      int channel = 0, lift = 0;
      for (int c = 0; c < 3; ++c) {
        std::vector<int> levels;
        for (uint32_t pixel : frame) levels.push_back(Channel(pixel, c));
        const int cLift = Channel(frame[size_t(lineX - port.left)], c) - Median(levels);
        if (cLift > lift) channel = c, lift = cLift;
      }
      std::vector<int> windowRow;
      for (int x = windowColumn(port.left); x < windowColumn(port.right); ++x)
        windowRow.push_back(Channel(windowPixel(x), channel));
      const int windowFloor = Median(windowRow);
      int inWindow = 0;
      for (int x = windowColumn(first); x <= windowColumn(last + 1) - 1 && x < width; ++x)
        inWindow = std::max(inWindow, Channel(windowPixel(x), channel));
      EXPECT_GE(3 * (inWindow - windowFloor), lift)
          << "no line in the window's columns " << windowColumn(first) << " .. " << windowColumn(last + 1) - 1
          << " of " << width << ": channel " << channel << " at " << inWindow << " (row median "
          << windowFloor << "), in the frame's column " << lineX - port.left << " " << lift
          << " above the row's median";
    }
  }
}

// A window whose last column holds an emitter, and a second emitter of the same level in its middle.
struct EdgeCase {
  double start, stop;
  double edge, middle;  // MHz
};

// The typed range's highest frequencies lie in the plot's last column: 3999 MHz at 0 .. 4000 MHz,
// 999.6 MHz at 0 .. 1000 MHz and 14995 MHz in the whole band.
const EdgeCase Edges[] = {{0, 4000, 3999, 2001}, {0, 1000, 999.6, 500.3}, {0, 15000, 14995, 7501}};

// The highest level the overview trace holds at the grid points that the plot columns [first, end)
// of its display show, in every channel a digital view draws: column c shows the points from
// ZoomStart + c x (ZoomEnd - ZoomStart) / columns, rounded down, up to where column c + 1 starts.
float OverviewLevelUnder(TAnalyserViewBase* view, int first, int end) {
  const StdDisplay& d = *view->OverviewDisplay();
  const int columns = d.ViewPort.right - d.ViewPort.left;
  const double from = d.ZoomStart.load(), width = d.ZoomEnd.load() - from;
  const auto start = [&](int column) { return long(std::floor(from + width * column / columns)); };
  float level = 0;
  for (long i = std::max(0L, start(first)); i < std::min(start(end), long(analyser::OverviewPoints)); ++i) {
    if (auto* digital = dynamic_cast<TDigitalTraceViewBase*>(view)) {
      for (int channel : {0, 1, 2})
        level = std::max(level, digital->OverviewDigital()->Get(channel, unsigned(i)));
    } else {
      level = std::max(level, view->OverviewTrace()->GetPoint(unsigned(i)));
    }
  }
  return level;
}

using LastColumnTest = WaterfallSignalsTest;

// The sweeping display draws its last column: an emitter there stands as high as the same emitter in
// the middle of the window, in every analyser view; in the waterfall of the intensity and digital views
// the last column holds its line.
TEST_P(LastColumnTest, AnEmitterInTheLastColumnStandsThereAsHighAsInTheMiddle) {
  StartView();
  for (const EdgeCase& e : Edges) {
    SCOPED_TRACE(::testing::Message() << GetParam().name << " " << e.start << " .. " << e.stop << " MHz, "
                                      << e.edge << " MHz in the last column");
    SetEmitters({e.middle, e.edge});
    TypeRange(e.start, e.stop);
    ASSERT_TRUE(view->OverviewRunning());
    const bool waterfall = GetParam().button == 2 || GetParam().button == 3;
    StdDisplay* d = view->OverviewDisplay();
    d->GridAlpha = 0;
    d->ShowCenterMarker = 0;
    d->Symbols->DrawEnabled = 0;
    const int columns = d->ViewPort.right - d->ViewPort.left;
    const int middle = int((e.middle - e.start) / (e.stop - e.start) * columns);
    // Waits until the trace under the columns the checks below read holds what they expect: the
    // middle emitter's level (about 167 counts where the filter is flat) under the five columns around
    // it, and the last column within 7 counts of it (the check allows 8, less one for the rounding of
    // each column's top to a row). A pass may miss a pulsed emitter at a point (the last column of
    // 0 .. 1000 MHz has one), and points near the edge emitter that the last column does not show
    // (past the window's end, from the window swept before) count not. The lock, taken for each look,
    // stays held once they hold, so no sweep changes the trace before it is drawn.
    std::optional<HardwareLockGuard> lock;
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
      lock.emplace();
      const float middleLevel = OverviewLevelUnder(view, middle - 2, middle + 3);
      const bool shown = middleLevel >= 150 &&
                         OverviewLevelUnder(view, columns - 1, columns) >= middleLevel - 7 &&
                         // the last point of a whole row (the one before the newest)
                         (!waterfall || RowOfAge(int(Rows()) - 3)[999].load() > 0.35f);
      if (!shown) lock.reset();
      return shown;
    })) << "the trace holds both emitters under their columns, the waterfall the one at the edge";
    IdlePass();
    const std::vector<int> heights = plotpixels::TraceHeights(*d);
    ASSERT_EQ(int(heights.size()), columns);
    const int middleHeight = *std::max_element(heights.begin() + middle - 2, heights.begin() + middle + 3);
    std::vector<int> all(heights);
    const int median = Median(all);
    ASSERT_GE(middleHeight, median + 40) << "the emitter in the middle stands out";
    // The detector's noise of +-3 counts moves each top by some rows: 8 counts apart at most.
    const int plotRows = d->ViewPort.bottom - d->MarginBottom - d->ViewPort.top - d->MarginTop;
    EXPECT_GE(heights.back(), middleHeight - 8 * plotRows / 255)
        << "the last column stands " << heights.back() << " rows high, the middle emitter " << middleHeight
        << ", the columns before it " << heights[size_t(columns - 3)] << ", " << heights[size_t(columns - 2)];
    if (waterfall) {
      // The waterfall: the newest whole row (the one before the newest) in its last column.
      StdDisplay* water = Water();
      const auto& port = water->ViewPort;
      const int plotTop = port.top + water->MarginTop, plotBottom = port.bottom - water->MarginBottom;
      const int rows = int(Rows()), age = rows - 3;
      const int y = plotTop + int((age + 0.5) * (plotBottom - plotTop) / rows);
      std::vector<int> row;
      for (int x = port.left; x < port.right; ++x) row.push_back(Brightness(xBase->Device->PixelAt(x, y)));
      const int last = row.back();
      EXPECT_GE(last, Median(row) + 20) << "no line in the waterfall's last column";
    }
  }
}

// Records the top of each bar a trace draws, column by column.
class BarTops : public display::LineSink {
 public:
  void SetWidth(float width) override { width_ = width; }
  float GetWidth() const override { return width_; }
  void Draw(const display::Vec2* points, int count, uint32_t) override {
    if (count == 2) tops.push_back(std::min(points[0].y, points[1].y));
  }
  std::vector<float> tops;

 private:
  float width_ = 1.0f;
};

// Detail windows whose centre lies past an end of the band by a fraction of a point: the receiver is
// tuned at the band's edge and the trace and its waterfall are drawn shifted by the offset. The
// trace's window and the waterfall's give each plot column the same points, so that a waterfall line
// stands under its trace peak: with signals at every third point, from each phase in turn, a column
// shows a signal in the trace's bars exactly where the waterfall's picture shows one. The windows
// hold more points than the plot has columns (the waterfall's picture is filled at the plot's columns).
TEST_P(WaterfallSignalsTest, PastTheBandTheTraceAndTheWaterfallGiveEveryColumnTheSamePoints) {
  StartView();
  struct Window {
    const char *start, *stop;
  };
  for (const Window& w : {Window{"14995.005", "15005.005"}, Window{"14997.337", "15007.337"},
                          Window{"15000.1234", "15009.8734"}, Window{"-5.005", "4.995"},
                          Window{"-7.663", "2.337"}}) {
    SCOPED_TRACE(::testing::Message() << w.start << " .. " << w.stop << " MHz");
    ASSERT_TRUE(VclTest::Click(freq->Panel3));
    Type(freq->Edit2, w.start, false);
    Type(freq->Edit3, w.stop, true);
    ASSERT_TRUE(view->DetailRunning());
    StdDisplay* water = Water();
    ASSERT_TRUE(water->WaterBitmap);
    const display::PlotGeometry trace = view->DetailDisplay()->PlotOf();
    const int columns = water->WaterBitmap->Width, spanned = water->WaterBitmap->Spanned;
    ASSERT_EQ(trace.Columns(), columns);
    ASSERT_GT(spanned, columns) << "a picture filled at the plot's columns";
    constexpr int Points = 1000, Phases = 3;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i);
    std::vector<float> levels(Points);
    std::vector<SharedFloat> row(Points);
    for (int phase = 0; phase < Phases; ++phase) {
      for (int i = 0; i < Points; ++i) {
        const bool signal = i % Phases == phase;
        levels[size_t(i)] = signal ? 200.0f : 20.0f;
        row[size_t(i)].store(signal ? 1.0f : 0.2f);
      }
      NormalBuffer points(levels.data(), Points);
      BarTops bars;
      display::DrawZoomBars(trace, display::LevelsOf(&points), 0xFF00FFFF, false, 1.0f, bars);
      std::vector<uint32_t> picture(size_t(columns) * 2);
      display::FillWaterfall(picture.data(), columns, spanned, 2, Points, water->WaterFrom, palette,
                             [&](int) { return row.data(); });
      ASSERT_EQ(bars.tops.size(), size_t(columns));
      const float signalTop = float(trace.Row(200.0f, 0, 255));
      for (int c = 0; c < columns; ++c) {
        const bool inTrace = bars.tops[size_t(c)] == signalTop;
        const bool inWaterfall = picture[size_t(c)] == uint32_t(display::WaterIndex(1.0f));
        ASSERT_EQ(inTrace, inWaterfall)
            << "column " << c << " with signals at every third point from " << phase
            << ": the trace over points " << trace.ZoomStart << " .. " << trace.ZoomEnd
            << (inTrace ? " shows" : " shows no") << " signal there, the waterfall over points "
            << water->WaterFrom << " .. " << water->WaterTo << (inWaterfall ? " shows one" : " shows none");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, LastColumnTest,
                         ::testing::Values(ViewCase{"Spectrum", 1, false}, ViewCase{"Intensity", 2, false},
                                           ViewCase{"Digital", 3, true}, ViewCase{"Audio", 4, false},
                                           ViewCase{"MaxHold", 5, false}, ViewCase{"Differential", 6, false}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Views, WaterfallSignalsTest,
                         ::testing::Values(ViewCase{"Intensity", 2, false}, ViewCase{"Digital", 3, true}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
