// A frame presented on a window of another size than the frame: a window narrower or lower than
// the frame weighs the frame pixels that each of its pixels covers, so that a line one pixel wide
// shows wherever it falls; a larger window shows each frame pixel whole. A present that repaints
// only the parts of the window its changes reach shows exactly what stretching the frame whole
// shows, on the window and in the presented picture.
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"

using namespace scene;

namespace {

constexpr uint32_t Background = 0xFF102040, Ink = 0xFFFFFFFF;

struct WindowSize {
  int width, height;
};

std::ostream& operator<<(std::ostream& os, const WindowSize& s) { return os << s.width << " x " << s.height; }

// One-pixel lines along every `spacing`-th column (vertical) or row from `phase` on: over the
// phases 0 .. spacing - 1 every column and row of the frame carries a line once.
void DrawLines(Device& device, bool vertical, int phase, int spacing) {
  device.Clear(Background);
  Line line(device);
  line.SetWidth(1);
  line.SetAntialias(false);
  const int count = vertical ? BackBufferWidth : BackBufferHeight;
  for (int p = phase; p < count; p += spacing) {
    const float c = float(p) + 0.5f;
    const Vec2 ends[2] = {vertical ? Vec2{c, 0.0f} : Vec2{0.0f, c},
                          vertical ? Vec2{c, float(BackBufferHeight)} : Vec2{float(BackBufferWidth), c}};
    line.Draw(ends, 2, Ink);
  }
}

// How much of the line's contrast with the background a pixel shows (0 .. 1), on its strongest channel.
double Contrast(uint32_t pixel) {
  double best = 0;
  for (int shift : {0, 8, 16}) {
    const int bg = int(Background >> shift & 0xFF), ink = int(Ink >> shift & 0xFF);
    best = std::max(best, std::abs(int(pixel >> shift & 0xFF) - bg) / double(ink - bg));
  }
  return best;
}

// The window pixels [first, last] along an axis of `size` that show frame pixel p of `full`.
std::pair<int, int> Covering(int p, int size, int full) {
  if (size >= full) {  // each window pixel shows the frame pixel under its centre
    int first = int(int64_t(p) * size / full), last = first;
    while (first > 0 && int((int64_t(2 * (first - 1) + 1) * full) / (2LL * size)) == p) --first;
    while (last + 1 < size && int((int64_t(2 * (last + 1) + 1) * full) / (2LL * size)) == p) ++last;
    return {first, last};
  }
  return {int(int64_t(p) * size / full), int((int64_t(p + 1) * size - 1) / full)};
}

// Every line of the frame shows in the picture of a window of width x height: along each line, the
// window pixels covering it show a quarter of its contrast or more. Names the first line lost.
::testing::AssertionResult EveryLineShows(const Device& device, const std::vector<uint32_t>& picture,
                                          bool vertical, WindowSize size) {
  const int along = vertical ? size.height : size.width;
  const int count = vertical ? BackBufferWidth : BackBufferHeight;
  int lines = 0;
  for (int p = 0; p < count; ++p) {
    const uint32_t framePixel =
        vertical ? device.PixelAt(p, BackBufferHeight / 2) : device.PixelAt(BackBufferWidth / 2, p);
    if ((framePixel & 0xFFFFFF) != (Ink & 0xFFFFFF)) continue;  // no line here
    ++lines;
    const auto [first, last] = Covering(p, vertical ? size.width : size.height, count);
    for (int a = 0; a < along; a += 7) {
      double shown = 0;
      for (int c = first; c <= last; ++c) {
        const size_t index = vertical ? size_t(a) * size.width + c : size_t(c) * size.width + a;
        shown = std::max(shown, Contrast(picture[index]));
      }
      if (shown < 0.25)
        return ::testing::AssertionFailure()
               << (vertical ? "column " : "row ") << p << " lost at " << a << ": window pixels " << first
               << " .. " << last << " show " << int(shown * 100) << " % of its contrast";
    }
  }
  if (lines < count / 4) return ::testing::AssertionFailure() << "the frame holds only " << lines << " lines";
  return ::testing::AssertionSuccess();
}

class PresentedLinesTest : public ::testing::TestWithParam<WindowSize> {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, GetParam().width + 40, GetParam().height + 40);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, GetParam().width, GetParam().height);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override { delete form; }

  // What the window paints, as its pixels.
  std::vector<uint32_t> Painted() const {
    const QImage image = NativeWidget(panel)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      pixels.insert(pixels.end(), row, row + image.width());
    }
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
  std::vector<uint32_t> Grabbed(const Device& device) const {
    std::vector<uint32_t> pixels = device.GrabPresented(GetParam().width, GetParam().height);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
  }

  TForm* form = nullptr;
  TPanel* panel = nullptr;
};

TEST_P(PresentedLinesTest, EveryLineOnePixelWideShowsOnTheWindow) {
  const WindowSize size = GetParam();
  Device device(panel);
  // Lines 3 pixels apart: each stays a line of its own in a window down to 0.6 of the frame.
  constexpr int Spacing = 3;
  for (bool vertical : {true, false})
    for (int phase = 0; phase < Spacing; ++phase) {
      SCOPED_TRACE(::testing::Message() << (vertical ? "columns " : "rows ") << phase << " mod " << Spacing);
      DrawLines(device, vertical, phase, Spacing);
      ASSERT_TRUE(device.Present());
      Application->ProcessMessages();
      const std::vector<uint32_t> grabbed = Grabbed(device);
      EXPECT_TRUE(EveryLineShows(device, grabbed, vertical, size));
      const std::vector<uint32_t> painted = Painted();
      ASSERT_EQ(painted.size(), grabbed.size());
      EXPECT_TRUE(painted == grabbed) << "the window paints what the presented picture holds";
    }
}

// A flat colour stays exactly that colour however the window squeezes or stretches the frame.
TEST_P(PresentedLinesTest, AFlatFrameKeepsItsColour) {
  Device device(panel);
  device.Clear(0xFF3399CC);
  device.Present();
  const std::vector<uint32_t> grabbed = Grabbed(device);
  EXPECT_TRUE(std::all_of(grabbed.begin(), grabbed.end(), [](uint32_t p) { return p == 0xFF3399CCu; }));
}

// Single pixels changed one at a time all over the frame, so that the changed parts start and end at
// every fraction of a window pixel: each present repaints a part of the window, and the window and the
// window areas repainted as the present asks show exactly the frame stretched whole.
TEST_P(PresentedLinesTest, APartRepaintShowsWhatAWholeStretchShows) {
  const WindowSize size = GetParam();
  Device device(panel);
  std::vector<uint32_t> screen(size_t(size.width) * size.height, 0xFFFF00FFu);
  const auto repaint = [&] {
    for (const RectI& area : device.RepaintAreas(size.width, size.height))
      device.RepaintPresented(screen, size.width, size.height, area);
  };
  DrawLines(device, true, 0, 5);
  device.Present();
  screen = Grabbed(device);
  Application->ProcessMessages();
  for (int step = 0; step < 24; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    DrawLines(device, true, 0, 5);
    Line dot(device);
    dot.SetWidth(1);
    const float x = 3.0f + float(step * 41 % 1021), y = 2.0f + float(step * 31 % 765);
    const Vec2 ends[2] = {{x + 0.5f, y}, {x + 0.5f, y + 1.0f}};
    dot.Draw(ends, 2, step % 2 ? 0xFFFF0000u : 0xFF00FF00u);
    device.Present();
    const RectI area = device.RepaintArea(size.width, size.height);
    EXPECT_LT(area.Width(), size.width / 2) << "a part of the window is repainted";
    repaint();
    Application->ProcessMessages();
    const std::vector<uint32_t> whole = Grabbed(device);
    EXPECT_TRUE(screen == whole) << "the repainted areas equal the whole stretch";
    EXPECT_TRUE(Painted() == whole) << "the window equals the whole stretch";
  }
}

// The render window at a main window of 1024 x 768 (834 pixels wide), a smaller one, and windows larger
// than the frame along one axis or both.
INSTANTIATE_TEST_SUITE_P(Windows, PresentedLinesTest,
                         ::testing::Values(WindowSize{834, 626}, WindowSize{640, 480}, WindowSize{1280, 960},
                                           WindowSize{1100, 700}, WindowSize{700, 900}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
