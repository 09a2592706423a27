// Pixel probes of the line object on the back buffer.
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

using namespace scene;

namespace {

// Extracts the 8-bit channel that starts at bit offset shift; with ARGB colours, 24 is alpha, 16
// red, 8 green and 0 blue.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Compares two colours channel by channel with a tolerance of tol.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tol = 1) {
  // Alpha is checked too, and the default tolerance of 1 absorbs rounding: half white over black
  // may come out as 0x80 or 0x7F per channel.
  for (int s : {0, 8, 16, 24})
    if (std::abs(Channel(actual, s) - Channel(expected, s)) > tol)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " != 0x" << expected;
  return ::testing::AssertionSuccess();
}

class LineTest : public ::testing::Test {
 protected:
  Device device;
  // Declared after device, so device is constructed first and already exists when the line is
  // built on it.
  Line line{device};
  // Every test starts from opaque black, so an untouched pixel reads 0xFF000000.
  void SetUp() override { device.Clear(0xFF000000); }
  // Copies the points into a vector because Line::Draw takes a pointer and a count, and brackets
  // the call with Begin and End as one batch.
  void Draw(std::initializer_list<Vec2> pts, uint32_t argb) {
    std::vector<Vec2> v(pts);
    line.Begin();
    EXPECT_TRUE(line.Draw(v.data(), static_cast<int>(v.size()), argb));
    line.End();
  }
};

struct BlendCase {
  uint32_t background, colour, expected;
};

TEST_F(LineTest, HalfTransparentLineBlendsWithBackground) {
  // Expected values follow source-over blending with an opaque result: 0x80 white over black gives
  // 0x80 per channel, and 0x80 black over white leaves 255 * 127 / 255 = 0x7F.
  const BlendCase cases[] = {
      {0xFF000000, 0x80FFFFFF, 0xFF808080},  // white half over black
      {0xFFFFFFFF, 0x80000000, 0xFF7F7F7F},  // black half over white
      {0xFF0000FF, 0x80FF0000, 0xFF80007F},  // red half over blue
      {0xFF204060, 0xFF00FF00, 0xFF00FF00},  // opaque replaces
      {0xFF204060, 0x00FFFFFF, 0xFF204060},  // fully transparent leaves it
      {0xFF000000, 0x40FFFFFF, 0xFF404040},  // quarter
  };
  for (const auto& c : cases) {
    device.Clear(c.background);
    Draw({{10, 5}, {10, 50}}, c.colour);
    EXPECT_TRUE(Near(device.PixelAt(10, 20), c.expected)) << std::hex << c.colour;
    // The backgrounds are all opaque already; the OR only states that the neighbouring columns
    // keep the background with full alpha.
    EXPECT_EQ(device.PixelAt(11, 20), c.background | 0xFF000000);
    EXPECT_EQ(device.PixelAt(9, 20), c.background | 0xFF000000);
  }
}

TEST_F(LineTest, VerticalSpansBlendEveryRowOnce) {
  struct Case {
    float y0, y1;
    bool aa;
  };
  // Covers zero length, one-row and reversed spans, the full height 0..767, and a span starting
  // above the buffer that must be clipped at row 0.
  const Case cases[] = {{10, 10, false}, {10, 11, false}, {10, 12, true},   {12, 9, false},
                        {0, 767, true},  {767, 0, false}, {100, 104, true}, {-50, 3, false}};
  for (const auto& c : cases) {
    device.Clear(0xFF000000);
    line.SetAntialias(c.aa);
    Draw({{300, c.y0}, {300, c.y1}}, 0x80FFFFFF);
    // For {-50, 3} top is clamped to 0 and bottom is 3, so rows 0 to 3 are checked.
    const int top = std::max(0, static_cast<int>(std::min(c.y0, c.y1)));
    const int bottom = static_cast<int>(std::max(c.y0, c.y1));
    for (int y = top; y <= bottom; ++y)
      ASSERT_TRUE(Near(device.PixelAt(300, y), 0xFF808080)) << c.y0 << ".." << c.y1 << " row " << y;
    // Only RGB is compared, so the rows just outside the span must stay black.
    EXPECT_EQ(device.PixelAt(300, top - 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(device.PixelAt(300, bottom + 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(device.PixelAt(301, (top + bottom) / 2), 0xFF000000u);
  }
}

TEST_F(LineTest, PlainLinesHitTheNearestPixels) {
  struct Case {
    Vec2 a, b;
    std::vector<std::pair<int, int>> lit, dark;
  };
  // 102.4 rounds to column 102; for the steep segment from (20,10) to (30-row end) x is exactly 15
  // at row 20.
  const Case cases[] = {
      {{0, 0}, {1023, 0}, {{0, 0}, {500, 0}, {1023, 0}}, {{500, 1}}},
      {{5, 767}, {5, 0}, {{5, 0}, {5, 767}, {5, 300}}, {{4, 300}, {6, 300}}},
      {{102.4f, 10}, {102.4f, 20}, {{102, 15}}, {{103, 15}, {101, 15}}},
      {{10, 10}, {20, 20}, {{10, 10}, {15, 15}, {20, 20}}, {{15, 14}, {16, 15}}},
      {{20, 10}, {10, 30}, {{20, 10}, {15, 20}, {10, 30}}, {{16, 20}}},
  };
  for (const auto& c : cases) {
    device.Clear(0);
    Draw({c.a, c.b}, 0xFFFFFFFF);
    for (auto [x, y] : c.lit) EXPECT_EQ(device.PixelAt(x, y), 0xFFFFFFFFu) << x << "," << y;
    for (auto [x, y] : c.dark) EXPECT_EQ(device.PixelAt(x, y), 0xFF000000u) << x << "," << y;
  }
}

TEST_F(LineTest, AntialiasedLineSplitsBetweenNeighbours) {
  line.SetAntialias(true);
  Draw({{100.25f, 10}, {100.25f, 40}}, 0xFFFFFFFF);
  // 100.25 lies a quarter past column 100, so 0.75 * 255 = 0xBF goes there and 0.25 * 255 = 0x40
  // to column 101.
  EXPECT_TRUE(Near(device.PixelAt(100, 20), 0xFFBFBFBF, 2));  // 3/4
  EXPECT_TRUE(Near(device.PixelAt(101, 20), 0xFF404040, 2));  // 1/4
  EXPECT_EQ(device.PixelAt(99, 20), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(102, 20), 0xFF000000u);

  device.Clear(0);
  // At x 11 the ideal y is 10.5, so rows 10 and 11 each get half coverage, about 0x80.
  Draw({{10, 10}, {100, 55}}, 0xFFFFFFFF);  // slope 1/2: x 12 lies on y 11 exactly
  EXPECT_EQ(device.PixelAt(12, 11), 0xFFFFFFFFu);
  EXPECT_TRUE(Near(device.PixelAt(11, 10), 0xFF808080, 2));
  EXPECT_TRUE(Near(device.PixelAt(11, 11), 0xFF808080, 2));
}

TEST_F(LineTest, IntegerAntialiasedGridLineStaysOneColumnWide) {
  line.SetAntialias(true);
  // An integer x gives full coverage to a single column, so a half-alpha line yields 0x80 there
  // and nothing beside it.
  Draw({{200, 0}, {200, 767}}, 0x80FFFFFF);
  for (int y : {0, 384, 767}) {
    EXPECT_TRUE(Near(device.PixelAt(200, y), 0xFF808080));
    EXPECT_EQ(device.PixelAt(201, y), 0xFF000000u);
    EXPECT_EQ(device.PixelAt(199, y), 0xFF000000u);
  }
}

TEST_F(LineTest, PolylineJointsAreBlendedOnce) {
  for (bool aa : {false, true}) {
    device.Clear(0);
    line.SetAntialias(aa);
    // Points (30,10) and (30,30) end one segment and start the next; a second blend would push
    // them to about 0xBF.
    Draw({{10, 10}, {30, 10}, {30, 30}, {50, 30}}, 0x80FFFFFF);
    EXPECT_TRUE(Near(device.PixelAt(30, 10), 0xFF808080)) << aa;
    EXPECT_TRUE(Near(device.PixelAt(30, 30), 0xFF808080)) << aa;
    EXPECT_TRUE(Near(device.PixelAt(50, 30), 0xFF808080)) << aa;  // last point drawn
  }
}

TEST_F(LineTest, WideLineIsAFilledQuad) {
  // Width 3 centred on x 100 fills columns 99 to 101, and the ends stay at y 50 and 150 without
  // caps.
  line.SetWidth(3);
  Draw({{100, 50}, {100, 150}}, 0xFFFF0000);
  for (int x = 99; x <= 101; ++x) EXPECT_EQ(device.PixelAt(x, 100), 0xFFFF0000u) << x;
  EXPECT_EQ(device.PixelAt(98, 100), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(102, 100), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(100, 49), 0xFF000000u);  // flat ends
  EXPECT_EQ(device.PixelAt(100, 151), 0xFF000000u);

  device.Clear(0);
  line.SetWidth(12);
  line.SetAntialias(true);
  // Width 12 around y 290 spans 284 to 296, so row 296 is half covered and gives green 0x80; x 510
  // lies past the end at 500.
  Draw({{20, 290}, {500, 290}}, 0xFF00FF00);
  EXPECT_EQ(device.PixelAt(300, 290), 0xFF00FF00u);
  EXPECT_EQ(device.PixelAt(300, 285), 0xFF00FF00u);
  EXPECT_EQ(device.PixelAt(300, 295), 0xFF00FF00u);
  EXPECT_TRUE(Near(device.PixelAt(300, 296), 0xFF008000, 2));  // edge at 296.0: half covered
  EXPECT_EQ(device.PixelAt(300, 298), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(510, 290), 0xFF000000u);
}

// A zero-length segment has no direction to widen along, so nothing may appear around the point.
TEST_F(LineTest, ZeroLengthWideLineDrawsNothing) {
  line.SetWidth(12);
  Draw({{20, 290}, {20, 290}}, 0xFF00FF00);
  for (int dx = -8; dx <= 8; ++dx) EXPECT_EQ(device.PixelAt(20 + dx, 290), 0xFF000000u);
}

TEST_F(LineTest, InvalidWidthIsIgnored) {
  // A valid width is set first; each invalid value must leave it at 5.
  line.SetWidth(5);
  for (float w :
       {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    line.SetWidth(w);
    EXPECT_EQ(line.GetWidth(), 5.0f);
  }
}

TEST_F(LineTest, FarOutAndNonFiniteCoordinatesAreClipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float big = 3.0e38f;
  // Every case must still return true, whatever the width or antialias setting.
  const Vec2 cases[][2] = {
      {{nan, 10}, {50, 10}},      {{10, nan}, {50, nan}},  {{inf, 10}, {-inf, 10}},
      {{-big, -big}, {big, big}}, {{0, 1e9f}, {1, -1e9f}}, {{-1e7f, 5}, {1e7f, 7}},
      {{2000, 2000}, {3000, 10}}, {{-5, -5}, {-5, 3000}},  {{1e30f, 0}, {1e30f, 1}},
  };
  for (float width : {1.0f, 3.0f, 40.0f})
    for (bool aa : {false, true}) {
      line.SetWidth(width);
      line.SetAntialias(aa);
      for (const auto& c : cases) EXPECT_TRUE(line.Draw(c, 2, 0xFFFFFFFF));
    }

  // A segment reaching far out still draws its visible part exactly.
  device.Clear(0);
  line.SetWidth(1);
  line.SetAntialias(false);
  // Clipping the far endpoints must still light the first and last columns.
  Draw({{-1e9f, 100}, {1e9f, 100}}, 0xFFFFFFFF);
  EXPECT_EQ(device.PixelAt(0, 100), 0xFFFFFFFFu);
  EXPECT_EQ(device.PixelAt(1023, 100), 0xFFFFFFFFu);
  Draw({{300, 1e8f}, {300, -1e8f}}, 0xFFFF0000);
  EXPECT_EQ(device.PixelAt(300, 0), 0xFFFF0000u);
  EXPECT_EQ(device.PixelAt(300, 767), 0xFFFF0000u);

  // A non-finite point drops its two segments only.
  device.Clear(0);
  // The NaN point drops the segments 20 to NaN and NaN to 40, so x 30 stays dark while both outer
  // segments draw.
  Draw({{10, 10}, {20, 10}, {nan, nan}, {40, 10}, {50, 10}}, 0xFFFFFFFF);
  EXPECT_EQ(device.PixelAt(15, 10), 0xFFFFFFFFu);
  EXPECT_EQ(device.PixelAt(30, 10), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(45, 10), 0xFFFFFFFFu);
}

TEST_F(LineTest, RandomSegmentsStayInsideTheBuffer) {
  // Rows are padded on the right: a rasteriser that runs past an edge shows up there.
  const uint32_t background = 0xFF123456;
  device.Clear(background);
  // A fixed seed makes the linear congruential sequence, and so the test, repeatable; the shift
  // drops the weakest low bits.
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Specials hit the buffer edges, half-pixel boundaries and values far outside it.
  const float specials[] = {-1e30f, -5000.f, -0.5f, 0.f, 1023.5f, 1024.f, 767.5f, 768.f, 5000.f, 1e30f};
  auto coord = [&](float span) {
    const uint32_t r = next();
    if (r % 4 == 0) return specials[(r >> 4) % 10];
    // Otherwise the coordinate is spread over [-200, span + 200) so many segments cross an edge.
    return static_cast<float>(static_cast<double>(r % 100000) / 100000.0 * (span + 400) - 200);
  };
  for (int i = 0; i < 3000; ++i) {
    // About one draw in three is wide, with a width from 1 to 40.
    line.SetWidth(static_cast<float>(next() % 3 == 0 ? 1 + next() % 40 : 1));
    line.SetAntialias(next() % 2 == 0);
    const Vec2 pts[3] = {{coord(1024), coord(768)}, {coord(1024), coord(768)}, {coord(1024), coord(768)}};
    line.Draw(pts, 3, 0x80000000u | (next() & 0xFFFFFF));
  }
  const uint32_t* pixels = device.BackBuffer();
  // Only the padding columns between the visible width and the stride are checked; any write there
  // means a run past the right edge.
  for (int y = 0; y < BackBufferHeight; ++y)
    for (int x = BackBufferWidth; x < BackBufferStride; ++x)
      ASSERT_EQ(pixels[y * BackBufferStride + x], background) << x << "," << y;
}

TEST_F(LineTest, DrawRejectsTooFewPoints) {
  const Vec2 p{10, 10};
  EXPECT_FALSE(line.Draw(&p, 1, 0xFFFFFFFF));
  // A null point array is rejected even with a valid count, and nothing is drawn.
  EXPECT_FALSE(line.Draw(nullptr, 2, 0xFFFFFFFF));
  EXPECT_EQ(device.PixelAt(10, 10), 0xFF000000u);
}

TEST_F(LineTest, BeginAndEndBracketBatches) {
  // End without an open batch fails, and a second Begin while one is open fails.
  EXPECT_FALSE(line.End());
  EXPECT_TRUE(line.Begin());
  EXPECT_FALSE(line.Begin());
  EXPECT_TRUE(line.End());
  // Only checks that the flag reads back as set.
  line.SetGLLines(true);
  EXPECT_TRUE(line.GetGLLines());
}

}  // namespace
