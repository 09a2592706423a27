// A waterfall whose rows span more points than its plot has columns: each column shows the highest
// level of the points it covers, so that a signal one point wide shows in the column that holds its
// point, wherever it falls, in the plain waterfall (rows scrolled into the picture) and in the digital
// one (the picture filled whole), for the whole row and for windows that reach past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RecordingSink.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "display/DisplayGeometry.h"
#include "engine/Buffers.h"
#include "platform/vcl/Forms.h"

namespace {

struct SqueezeCase {
  const char* name;
  bool digital;
  int plotColumns;
  unsigned rowWidth;
  int from, to;  // the picture's row columns (both 0: the whole row)
};

std::ostream& operator<<(std::ostream& os, const SqueezeCase& c) { return os << c.name; }

constexpr unsigned Rows = 12;
constexpr float Floor = 0.2f, Signal = 1.0f;

class WaterfallColumnsTest : public ::testing::TestWithParam<SqueezeCase> {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    ASSERT_TRUE(scene.CreateDevice(nullptr, 1024, 768));
    display = std::make_unique<StdDisplay>(&scene, 1024, 768);
    display->SetPosition(20, 60, GetParam().plotColumns, 600);
  }
  void TearDown() override {
    display->WaterBuffer = nullptr;
    display->DigWaterBuffer = nullptr;
  }
  void Frame() {
    scene.SetClearColor(0);
    scene.BeginScene();
    display->Render();
    scene.EndScene();
  }
  uint32_t Pixel(int x, int y) const { return scene.Device->PixelAt(x, y) & 0xFFFFFF; }

  ZXBase scene;
  std::unique_ptr<StdDisplay> display;
};

// The row columns spanned, and the first of them: the whole row, or from .. to.
int Spanned(const SqueezeCase& c) { return c.from || c.to ? c.to - c.from : int(c.rowWidth); }

// Row r holds a signal at every k-th point from a phase of its own: over the rows the signals stand at
// points of every remainder, so also at those a plain stretch would skip.
bool SignalAt(unsigned row, int point, int k) { return point >= 0 && (point + int(row) * 5) % k == 0; }

TEST_P(WaterfallColumnsTest, EverySignalShowsInTheColumnThatHoldsItsPoint) {
  const SqueezeCase& c = GetParam();
  const int spanned = Spanned(c);
  const int columns = c.plotColumns;
  ASSERT_GT(spanned, columns) << "a squeezed picture";
  // Signals far enough apart that no column holds two (and a column between two holds none).
  const int k = 3 * ((spanned + columns - 1) / columns) + 2;
  WaterfallBuffer plain(c.rowWidth, Rows);
  DigitalWaterBuffer digital(c.rowWidth, Rows);
  std::vector<float> row(c.rowWidth);
  for (unsigned r = 0; r + 1 < Rows; ++r) {  // ages 0 .. Rows - 2 in the picture's rows 0 .. Rows - 2
    for (unsigned i = 0; i < c.rowWidth; ++i) row[i] = SignalAt(r, int(i), k) ? Signal : Floor;
    plain.Insert(row.data(), false);
    digital.Insert(row.data(), 0, 1.0f, false);
  }
  display->RenderMode = c.digital ? 5 : 4;
  if (c.digital)
    display->DigWaterBuffer = &digital;
  else
    display->WaterBuffer = &plain;
  display->InitWater(c.from, c.to);
  Frame();
  ASSERT_TRUE(display->WaterBitmap);
  EXPECT_EQ(display->WaterBitmap->Width, columns);
  const uint32_t signal =
      display::PackRGBA(display->WaterPalette[display::WaterIndex(Signal)], 255) & 0xFFFFFF;
  const uint32_t floor = display::PackRGBA(display->WaterPalette[display::WaterIndex(Floor)], 255) & 0xFFFFFF;
  const uint32_t outside = display::PackRGBA(display->WaterPalette[0], 255) & 0xFFFFFF;
  const display::PlotGeometry g = display->PlotOf();
  const int first = c.from;
  for (unsigned r = 0; r + 1 < Rows; ++r) {
    const int y = g.PlotTop() + int((r + 0.5) * (g.PlotBottom() - g.PlotTop()) / Rows);
    int signals = 0;
    for (int col = 0; col < columns; ++col) {
      // The points column col covers: [first + col x spanned / columns, first + (col + 1) x spanned /
      // columns).
      const long long lo = first + (long long)col * spanned / columns,
                      hi = first + (long long)(col + 1) * spanned / columns;
      bool anySignal = false, anyInside = false;
      for (long long p = lo; p < hi; ++p) {
        const bool inside = p >= 0 && p < (long long)c.rowWidth;
        anyInside |= inside;
        anySignal |= inside && SignalAt(r, int(p), k);
      }
      const uint32_t expected = anySignal ? signal : anyInside ? floor : outside;
      signals += anySignal;
      ASSERT_EQ(Pixel(g.Left + col, y), expected)
          << "row " << r << ", column " << col << " (points " << lo << " .. " << hi - 1 << ")"
          << (anySignal ? ": the signal is lost" : "");
    }
    const long long inside = std::min<long long>(first + spanned, c.rowWidth) - std::max(first, 0);
    EXPECT_GE(signals, inside / k - 2) << "row " << r;
  }
}

// The intensity and digital views' overview (1000 points on 964 columns), a detail window of the
// rows, windows reaching past the row at either end, and narrow plots (a waterfall of 256 FFT bins).
INSTANTIATE_TEST_SUITE_P(Waterfalls, WaterfallColumnsTest,
                         ::testing::Values(SqueezeCase{"IntensityOverview", false, 964, 1000, 0, 0},
                                           SqueezeCase{"DigitalOverview", true, 964, 1000, 0, 0},
                                           SqueezeCase{"DetailWindow", false, 964, 1000, 0, 1000},
                                           SqueezeCase{"PastTheRowLeft", false, 700, 1000, -300, 900},
                                           SqueezeCase{"PastTheRowRight", true, 500, 1000, 400, 1500},
                                           SqueezeCase{"NarrowPlot", false, 150, 256, 0, 0},
                                           SqueezeCase{"NarrowDigitalPlot", true, 97, 1000, 0, 0}),
                         [](const ::testing::TestParamInfo<SqueezeCase>& info) { return info.param.name; });

// The blit copies the picture column for column; a plot as wide as the rows or wider keeps a picture
// as wide as the rows, stretched as before.
TEST(WaterfallPicture, APlotWithAsManyColumnsOrMoreKeepsOneColumnPerPoint) {
  Application->Initialize();
  ZXBase scene;
  ASSERT_TRUE(scene.CreateDevice(nullptr, 1024, 768));
  StdDisplay display(&scene, 1024, 768);
  WaterfallBuffer water(256, 10);
  display.WaterBuffer = &water;
  display.RenderMode = 4;
  struct Case {
    int plotColumns, from, to, width;
  };
  for (const Case& c : {Case{364, 0, 0, 256}, Case{256, 0, 0, 256}, Case{255, 0, 0, 255},
                        Case{964, 430, 570, 140}, Case{100, 430, 570, 100}}) {
    display.SetPosition(20, 60, c.plotColumns, 300);
    display.InitWater(c.from, c.to);
    ASSERT_TRUE(display.WaterBitmap);
    EXPECT_EQ(display.WaterBitmap->Width, c.width)
        << c.plotColumns << " columns, " << c.from << " .. " << c.to;
  }
  // A plot made narrower after the picture was made: the next frame makes it anew.
  display.SetPosition(20, 60, 128, 300);
  scene.BeginScene();
  display.Render();
  scene.EndScene();
  EXPECT_EQ(display.WaterBitmap->Width, 128);
  display.WaterBuffer = nullptr;
}

// The trace over a zoom window and the waterfall over the same row columns give each plot column the
// same indices, so a waterfall line stands in the column of its trace peak: signals at every third
// index, from each phase in turn, light the same columns in the trace's bars and line as in the
// waterfall's picture. The windows: the intensity view's detail windows of 9.65 .. 10 MHz (965 .. 1000
// points about point 500) on its 964 columns, those moved by a detail offset past the band, windows
// reaching past the row at either end, and narrower plots.
TEST(TraceAndWaterfall, EveryColumnCoversTheSameIndices) {
  struct Window {
    int from, to, columns;
  };
  std::vector<Window> windows;
  for (int n = 965; n <= 1000; ++n) windows.push_back({500 - n / 2, 500 - n / 2 + n, 964});
  for (const Window& w : {Window{-37, 963, 964}, Window{480, 1480, 964}, Window{-300, 900, 700},
                          Window{400, 1500, 500}, Window{0, 1000, 333}, Window{123, 877, 97}})
    windows.push_back(w);
  constexpr int RowLength = 1000, Phases = 3;
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i);
  std::vector<float> row(RowLength), trace(RowLength);
  std::vector<SharedFloat> rowLevels(RowLength);
  std::vector<display::Vec2> scratch(display::ScratchPoints);
  for (const Window& w : windows) {
    SCOPED_TRACE(::testing::Message() << "row columns " << w.from << " .. " << w.to << " on " << w.columns);
    display::PlotGeometry g;
    g.Right = w.columns;
    g.Bottom = 315;
    g.MarginTop = g.MarginBottom = 30;
    g.ZoomStart = w.from;
    g.ZoomEnd = w.to;
    for (int phase = 0; phase < Phases; ++phase) {
      for (int i = 0; i < RowLength; ++i) {
        const bool signal = i % Phases == phase;
        trace[size_t(i)] = signal ? 200.0f : 20.0f;
        rowLevels[size_t(i)].store(signal ? Signal : Floor);
      }
      NormalBuffer buffer(trace.data(), RowLength);
      RecordingSink bars, line;
      display::DrawZoomBars(g, display::LevelsOf(&buffer), 0xFF00FFFF, false, 1.0f, bars);
      display::DrawZoomLine(g, display::LevelsOf(&buffer), 0xFF00FFFF, false, 1.0f, scratch.data(), line);
      std::vector<uint32_t> picture(size_t(w.columns) * 2);
      display::FillWaterfall(picture.data(), w.columns, w.to - w.from, 2, RowLength, w.from, palette,
                             [&](int) { return rowLevels.data(); });
      ASSERT_EQ(bars.strokes.size(), size_t(w.columns));
      ASSERT_EQ(line.strokes.size(), 1u);
      ASSERT_EQ(line.strokes[0].points.size(), size_t(w.columns));
      const float signalRow = float(g.Row(200.0f, 0, 255));
      for (int c = 0; c < w.columns; ++c) {
        const bool inWaterfall = picture[size_t(c)] == uint32_t(display::WaterIndex(Signal));
        ASSERT_EQ(bars.strokes[size_t(c)].points[1].y == signalRow, inWaterfall)
            << "column " << c << ", signals at every third index from " << phase;
        ASSERT_EQ(line.strokes[0].points[size_t(c)].y == signalRow, inWaterfall)
            << "column " << c << ", signals at every third index from " << phase;
      }
    }
  }
}

}  // namespace
