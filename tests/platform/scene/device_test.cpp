// The device: clear, scene bracket, present scaling, blits, PNG output and stored state.
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace scene;

namespace {

// Two things are checked here: Clear makes every pixel opaque, and PixelAt outside the 1024 x 768
// buffer reads 0. The raw back buffer is indexed with BackBufferStride per row, not with the
// width.
TEST(DeviceTest, ClearFillsTheOpaqueBackBuffer) {
  Device device;
  EXPECT_EQ(device.Width(), 1024);
  EXPECT_EQ(device.Height(), 768);
  EXPECT_EQ(device.Window(), nullptr);
  // The colour's alpha byte is 0, yet every pixel reads back as 0xFFC0DCC0: the alpha is forced to
  // 0xFF.
  device.Clear(0x00C0DCC0);
  EXPECT_EQ(device.PixelAt(0, 0), 0xFFC0DCC0u);
  EXPECT_EQ(device.PixelAt(1023, 767), 0xFFC0DCC0u);
  EXPECT_EQ(device.BackBuffer()[512 * BackBufferStride + 512], 0xFFC0DCC0u);
  // Coordinates one past each edge (x = -1, x = 1024, y = 768) read as 0 rather than failing.
  EXPECT_EQ(device.PixelAt(-1, 0), 0u);
  EXPECT_EQ(device.PixelAt(1024, 0), 0u);
  EXPECT_EQ(device.PixelAt(0, 768), 0u);
}

// EndScene fails with no open scene. A BeginScene inside an open scene fails without closing it,
// so the EndScene that follows still succeeds.
TEST(DeviceTest, SceneBracketRejectsNesting) {
  Device device;
  EXPECT_FALSE(device.EndScene());
  EXPECT_TRUE(device.BeginScene());
  EXPECT_TRUE(device.InScene());
  EXPECT_FALSE(device.BeginScene());
  EXPECT_TRUE(device.EndScene());
  EXPECT_FALSE(device.InScene());
}

TEST(DeviceTest, PresentStretchesToAnySize) {
  Device device;
  // Before the first Present there is no frame to grab, so any size gives an empty vector.
  EXPECT_TRUE(device.GrabPresented(100, 100).empty());  // nothing presented yet
  device.Clear(0xFFFF0000);
  Line line(device);
  line.SetWidth(512);
  const Vec2 right[2] = {{768, 0}, {768, 767}};  // right half blue
  line.Draw(right, 2, 0xFF0000FF);
  // This thin green line at y = 700 lies below every sampled row (0.1 and 0.5 of the height).
  const Vec2 bottom[2] = {{0, 700}, {1023, 700}};
  line.SetWidth(1);
  line.Draw(bottom, 2, 0xFF00FF00);
  EXPECT_TRUE(device.Present());
  EXPECT_EQ(device.PresentCount(), 1);
  // Clear writes the back buffer only: GrabPresented keeps returning the frame that was presented.
  device.Clear(0);  // the presented frame stays

  struct Case {
    int w, h;
  };
  // The sizes shrink and enlarge each axis and change the aspect ratio.
  for (const Case c : {Case{1024, 768}, Case{512, 200}, Case{2048, 300}, Case{300, 1000}}) {
    const auto img = device.GrabPresented(c.w, c.h);
    ASSERT_EQ(img.size(), static_cast<size_t>(c.w) * c.h);
    // at samples the grab at a fraction of its size. For 512 x 200, at(0.75, 0.5) reads row 100,
    // column 384.
    auto at = [&](double fx, double fy) {
      return img[static_cast<size_t>(fy * c.h) * c.w + static_cast<size_t>(fx * c.w)];
    };
    EXPECT_EQ(at(0.25, 0.5) & 0xFFFFFF, 0xFF0000u) << c.w << "x" << c.h;
    EXPECT_EQ(at(0.75, 0.5) & 0xFFFFFF, 0x0000FFu) << c.w << "x" << c.h;
    // 0.49 and 0.51 straddle the red/blue edge at half width, so the scaling must keep that edge
    // within about 1% of the width. For 300 columns they are columns 147 and 153.
    EXPECT_EQ(at(0.49, 0.1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(at(0.51, 0.1) & 0xFFFFFF, 0x0000FFu);
  }
  // A zero width yields an empty result, not an error.
  EXPECT_TRUE(device.GrabPresented(0, 10).empty());
}

// Present neither clears nor swaps the back buffer, so it still reads the cleared colour.
TEST(DeviceTest, PresentKeepsTheBackBuffer) {
  Device device;
  device.Clear(0xFF123456);
  device.Present();
  EXPECT_EQ(device.PixelAt(5, 5), 0xFF123456u);
}

// With no Clear after the Present, drawing goes on over the presented frame: the first line at x =
// 5 is still in the back buffer.
TEST(DeviceTest, DrawingAfterPresentStartsFromThePresentedFrame) {
  Device device;
  Line line(device);
  device.Clear(0xFF102030);
  const Vec2 first[2] = {{5, 0}, {5, 767}};
  line.Draw(first, 2, 0xFFFFFFFF);
  device.Present();

  const Vec2 second[2] = {{10, 0}, {10, 767}};
  line.Draw(second, 2, 0xFFFFFFFF);
  const uint32_t white = 0xFFFFFFFF;
  // A 1 x 1 white texture with a 4-byte row pitch, drawn unmodulated at (20, 20).
  auto sprite = Texture::FromPixels(&white, 1, 1, 4);
  Sprite sprites(device);
  const Vec3 at{20, 20, 0};
  sprites.Draw(sprite.get(), nullptr, nullptr, &at, 0xFFFFFFFF);
  EXPECT_EQ(device.PixelAt(5, 100), 0xFFFFFFFFu);
  EXPECT_EQ(device.PixelAt(10, 100), 0xFFFFFFFFu);
  EXPECT_EQ(device.PixelAt(20, 20), 0xFFFFFFFFu);
  // x = 30 is touched by neither line nor the sprite, so it keeps the first frame's clear colour.
  EXPECT_EQ(device.PixelAt(30, 100), 0xFF102030u);

  // The window still shows the first frame until the next present.
  auto shown = device.GrabPresented(1024, 768);
  // The grab still shows the first frame: x = 10 holds the background until the next Present.
  EXPECT_EQ(shown[100 * 1024 + 5] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shown[100 * 1024 + 10] & 0xFFFFFF, 0x102030u);
  device.Present();
  device.Present();  // nothing drawn in between: the same frame again
  shown = device.GrabPresented(1024, 768);
  EXPECT_EQ(shown[100 * 1024 + 10] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shown[20 * 1024 + 20] & 0xFFFFFF, 0xFFFFFFu);

  // After a Clear, the back buffer changes at once, but the window keeps the last presented frame.
  device.Clear(0xFF0000FF);
  EXPECT_EQ(device.PixelAt(10, 100), 0xFF0000FFu);
  EXPECT_EQ(device.GrabPresented(1024, 768)[100 * 1024 + 10] & 0xFFFFFF, 0xFFFFFFu);
  device.Present();
  EXPECT_EQ(device.GrabPresented(1024, 768)[100 * 1024 + 10] & 0xFFFFFF, 0x0000FFu);
  // Every Present call counts, including the one with nothing drawn since the one before.
  EXPECT_EQ(device.PresentCount(), 4);
}

// The idle loop redraws the same frame many times: a frame equal to the shown one is not handed
// to the window again, and the next different frame still is, with nothing stale in between.
TEST(DeviceTest, AnUnchangedFrameIsSkippedAndTheNextChangeStillShows) {
  Device device;
  // Each frame clears to black, stretches one pixel over 10..20 in both axes, and presents.
  auto frame = [&](uint32_t colour) {
    device.Clear(0xFF000000);
    device.StretchBlit(&colour, 1, 1, 4, {0, 0, 1, 1}, {10, 10, 20, 20});
    device.Present();
  };
  // shownAt reads the full-size grab and masks off alpha, so the expected values are plain RGB.
  auto shownAt = [&](int x, int y) { return device.GrabPresented(1024, 768)[size_t(y) * 1024 + x] & 0xFFFFFF; };
  frame(0x00112233);
  frame(0x00112233);  // equal: skipped
  EXPECT_EQ(shownAt(15, 15), 0x112233u);
  EXPECT_EQ(device.PixelAt(15, 15), 0xFF112233u);  // the back buffer still holds the frame
  frame(0x00445566);
  EXPECT_EQ(shownAt(15, 15), 0x445566u);
  EXPECT_EQ(shownAt(5, 5), 0x000000u);
  frame(0x00112233);  // back to an earlier frame: shown again
  EXPECT_EQ(shownAt(15, 15), 0x112233u);
  // All four presents count, the skipped one included.
  EXPECT_EQ(device.PresentCount(), 4);
}

// The fixture clears each test's device to opaque black and builds the 8-pixel source.
class BlitTest : public ::testing::Test {
 protected:
  Device device;
  // 4 x 2 source: row 0 = 1,2,3,4 ; row 1 = 5,6,7,8 (as grey levels * 16), alpha 0.
  std::vector<uint32_t> src;
  void SetUp() override {
    device.Clear(0xFF000000);
    // Pixel i gets grey level i * 16 in every channel with alpha 0. For example, i = 3 gives
    // 0x303030.
    for (uint32_t i = 1; i <= 8; ++i) src.push_back((i * 16) << 16 | (i * 16) << 8 | i * 16);
  }
  // Blits are expected to come out opaque, so the expected pixel is the source pixel with alpha
  // forced to 0xFF.
  uint32_t Src(int x, int y) const { return src[y * 4 + x] | 0xFF000000u; }
};

TEST_F(BlitTest, StretchesIntoTheRectangleOpaquely) {
  // A pitch of 16 bytes is 4 pixels of 4 bytes. The 4 x 2 source goes into 8 x 4 pixels, so each
  // source pixel covers a 2 x 2 block.
  ASSERT_TRUE(device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {100, 50, 108, 54}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(device.PixelAt(100 + x, 50 + y), Src(x / 2, y / 2)) << x << "," << y;
  // One pixel beyond each side is untouched, so a rectangle's right and bottom are exclusive.
  EXPECT_EQ(device.PixelAt(99, 50), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(108, 50), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(100, 49), 0xFF000000u);
  EXPECT_EQ(device.PixelAt(100, 54), 0xFF000000u);
}

TEST_F(BlitTest, ShrinksSourceRectsAndClipsAtTheEdges) {
  // Columns 1..3 of row 1 into 2 x 1 pixels; then a rectangle hanging over the corner.
  ASSERT_TRUE(device.StretchBlit(src.data(), 4, 2, 16, {1, 1, 4, 2}, {10, 10, 12, 11}));
  // Three source columns go into two. Destination centres at 0.25 and 0.75 of the width fall at
  // source x = 1.75 and 3.25, giving columns 1 and 3.
  EXPECT_EQ(device.PixelAt(10, 10), Src(1, 1));
  EXPECT_EQ(device.PixelAt(11, 10), Src(3, 1));
  // Only the on-buffer quarter of the 8 x 4 block lands. Pixel (0, 0) is offset (4, 2) within it,
  // which halves to source (2, 1).
  ASSERT_TRUE(device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {-4, -2, 4, 2}));
  EXPECT_EQ(device.PixelAt(0, 0), Src(2, 1));
  EXPECT_EQ(device.PixelAt(3, 1), Src(3, 1));
  // The rectangle hangs past the bottom-right corner. Pixel (1023, 767) is offset (3, 1), i.e.
  // source (1, 0).
  ASSERT_TRUE(device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {1020, 766, 1028, 770}));
  EXPECT_EQ(device.PixelAt(1023, 767), Src(1, 0));
}

TEST_F(BlitTest, EveryColumnSamplesTheSourceAtItsCentre) {
  // One row of ten distinct pixels (alpha 0) shrunk to 7 and stretched to 13 columns: each
  // destination column shows the source column under its centre, groups of four included.
  std::vector<uint32_t> row;
  // The ten pixels differ in their low byte only, all with alpha 0.
  for (uint32_t i = 0; i < 10; ++i) row.push_back(0x00102030u + i);
  struct Case {
    int destWidth;
    std::vector<int> sourceColumns;
  };
  // Column x samples source column floor((x + 0.5) * 10 / width). For 7 columns, column 3 falls at
  // 5.0, exactly on column 5's left edge, and takes 5. For 13 columns, columns 1 and 2 both fall
  // in source column 1.
  const Case cases[] = {
      {7, {0, 2, 3, 5, 6, 7, 9}},
      {13, {0, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9}},
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    device.Clear(0xFF000000);
    // A two-row destination, so each column is checked in both rows.
    const RectI dest{200, 30, 200 + c.destWidth, 32};
    ASSERT_TRUE(device.StretchBlit(row.data(), 10, 1, 40, {0, 0, 10, 1}, dest));
    for (int x = 0; x < c.destWidth; ++x)
      for (int y : {30, 31})
        EXPECT_EQ(device.PixelAt(200 + x, y), row[c.sourceColumns[x]] | 0xFF000000u)
            << c.destWidth << " columns, column " << x << " row " << y;
    // The pixels just left of and just right of the destination stay black in every case.
    EXPECT_EQ(device.PixelAt(199, 30), 0xFF000000u);
    EXPECT_EQ(device.PixelAt(200 + c.destWidth, 30), 0xFF000000u);
  }
}

TEST_F(BlitTest, NegativeStrideWalksUpwards) {
  // Bottom-up storage: the last row in memory is the top row.
  ASSERT_TRUE(device.StretchBlit(src.data() + 4, 4, 2, -16, {0, 0, 4, 2}, {0, 0, 4, 2}));
  EXPECT_EQ(device.PixelAt(0, 0), Src(0, 1));
  EXPECT_EQ(device.PixelAt(0, 1), Src(0, 0));
}

TEST_F(BlitTest, BadArgumentsAreRejected) {
  // Rejected in turn: null pixels, a pitch of 8 bytes (shorter than 4 pixels), a source rectangle
  // past the width, a negative left, and a zero-width picture.
  EXPECT_FALSE(device.StretchBlit(nullptr, 4, 2, 16, {0, 0, 4, 2}, {0, 0, 4, 2}));
  EXPECT_FALSE(device.StretchBlit(src.data(), 4, 2, 8, {0, 0, 4, 2}, {0, 0, 4, 2}));
  EXPECT_FALSE(device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 5, 2}, {0, 0, 4, 2}));
  EXPECT_FALSE(device.StretchBlit(src.data(), 4, 2, 16, {-1, 0, 4, 2}, {0, 0, 4, 2}));
  EXPECT_FALSE(device.StretchBlit(src.data(), 0, 2, 16, {0, 0, 0, 2}, {0, 0, 4, 2}));
  // Empty rectangles copy nothing but are no error.
  EXPECT_TRUE(device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {10, 10, 10, 20}));
  // A rectangle wholly beyond the buffer also succeeds.
  EXPECT_TRUE(device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {5000, 10, 6000, 20}));
  // Nothing was written at the empty rectangle's corner.
  EXPECT_EQ(device.PixelAt(10, 10), 0xFF000000u);
}

// A whole picture handed by reference shows as the same pixels handed to be copied: whole or in
// part, stretched or shrunk, over the buffer's corners, wholly beyond it or into an empty rectangle.
TEST_F(BlitTest, APictureHandedByReferenceShowsAsItsCopyDoes) {
  // This overload takes no pitch. The vector must hold at least width x height pixels, as the 4 x
  // 3 rejection with 8 pixels shows.
  const auto shared = std::make_shared<const std::vector<uint32_t>>(src);
  const struct {
    RectI src, dest;
  } cases[] = {
      {{0, 0, 4, 2}, {100, 50, 108, 54}},     {{0, 0, 4, 2}, {300, 200, 303, 201}},
      {{1, 0, 3, 2}, {10, 10, 14, 12}},       {{0, 0, 4, 2}, {-4, -2, 4, 2}},
      {{0, 0, 4, 2}, {1020, 766, 1028, 770}}, {{0, 0, 4, 2}, {5000, 10, 6000, 20}},
      {{0, 0, 4, 2}, {10, 10, 10, 20}},
  };
  for (const auto& c : cases) {
    // Each case uses fresh devices and compares their presented frames, so no case sees another's
    // pixels.
    Device copied, byReference;
    for (Device* d : {&copied, &byReference}) d->Clear(0xFF000000);
    EXPECT_TRUE(copied.StretchBlit(src.data(), 4, 2, 16, c.src, c.dest));
    EXPECT_TRUE(byReference.StretchBlit(shared, 4, 2, c.src, c.dest));
    for (Device* d : {&copied, &byReference}) d->Present();
    EXPECT_EQ(byReference.GrabPresented(1024, 768), copied.GrabPresented(1024, 768))
        << "into " << c.dest.left << "," << c.dest.top << " .. " << c.dest.right << "," << c.dest.bottom;
  }
  // A null shared pointer is rejected.
  EXPECT_FALSE(
      device.StretchBlit(std::shared_ptr<const std::vector<uint32_t>>(), 4, 2, {0, 0, 4, 2}, {0, 0, 4, 2}));
  EXPECT_FALSE(device.StretchBlit(shared, 4, 3, {0, 0, 4, 3}, {0, 0, 4, 3}));  // fewer pixels than 4 x 3
  // A zero-width picture is rejected here too.
  EXPECT_FALSE(device.StretchBlit(shared, 0, 2, {0, 0, 0, 2}, {0, 0, 4, 2}));
}

// In a frame written to directly, a blit takes its place among the writes: one written after it
// covers it, whichever way the picture was handed.
TEST_F(BlitTest, ADirectWriteAfterABlitCoversIt) {
  const auto shared = std::make_shared<const std::vector<uint32_t>>(src);
  for (const bool byReference : {false, true}) {
    Device written;
    written.Clear(0xFF000000);
    // The raw pointer is taken before the blit and written through after it. The presented frame
    // must reflect both in call order.
    uint32_t* pixels = written.BackBuffer();
    if (byReference)
      written.StretchBlit(shared, 4, 2, {0, 0, 4, 2}, {100, 50, 108, 54});
    else
      written.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {100, 50, 108, 54});
    // (101, 51) lies inside the blit, so the write must cover it. (103, 51) is offset (3, 1), i.e.
    // source (1, 0), and keeps the blit.
    pixels[51 * BackBufferStride + 101] = 0xFFFFFFFFu;
    written.Present();
    const std::vector<uint32_t> shown = written.GrabPresented(1024, 768);
    EXPECT_EQ(shown[51 * 1024 + 101], 0xFFFFFFFFu) << (byReference ? "by reference" : "copied");
    EXPECT_EQ(shown[51 * 1024 + 103], Src(1, 0)) << (byReference ? "by reference" : "copied");
  }
}

TEST_F(BlitTest, BlitsKeepDrawOrderWithLines) {
  Line line(device);
  const Vec2 under[2] = {{101, 40}, {101, 60}};
  // This line runs from y = 40 to 60, through the blit's rows 50..54. Where the two overlap the
  // blit covers it, and above them (y = 45) it stays white.
  line.Draw(under, 2, 0xFFFFFFFF);
  device.StretchBlit(src.data(), 4, 2, 16, {0, 0, 4, 2}, {100, 50, 108, 54});
  EXPECT_EQ(device.PixelAt(101, 51), Src(0, 0));
  EXPECT_EQ(device.PixelAt(101, 45), 0xFFFFFFFFu);
  const Vec2 over[2] = {{103, 40}, {103, 60}};
  // A line drawn after the blit covers it in turn.
  line.Draw(over, 2, 0xFFFFFFFF);
  EXPECT_EQ(device.PixelAt(103, 51), 0xFFFFFFFFu);
}

TEST(DeviceTest, SavesTheBackBufferAsPNG) {
  // The temporary directory and the PNG in it are removed when the test ends.
  QTemporaryDir dir;
  Device device;
  device.Clear(0xFF336699);
  const std::string path = (dir.path() + "/frame.png").toStdString();
  ASSERT_TRUE(device.SaveBackBufferPNG(path));
  QImage img(QString::fromStdString(path));
  ASSERT_EQ(img.width(), 1024);
  ASSERT_EQ(img.height(), 768);
  // QImage::pixel returns 0xAARRGGBB, so the saved file holds the back buffer's colour unchanged.
  EXPECT_EQ(img.pixel(10, 10), 0xFF336699u);
  // Saving fails for an empty path and for a path in a missing directory.
  EXPECT_FALSE(device.SaveBackBufferPNG(""));
  EXPECT_FALSE(device.SaveBackBufferPNG("/nonexistent/dir/frame.png"));
}

TEST(DeviceStateTest, LightsRoundTripPerSlot) {
  Device device;
  Light light;
  light.Type = LightType::Spot;
  light.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  light.Position = {0, 1000, 0};
  light.Range = 10;
  light.Theta = 0.7f;
  ASSERT_TRUE(device.SetLight(3, light));
  Light back;
  ASSERT_TRUE(device.GetLight(3, back));
  EXPECT_EQ(back.Type, LightType::Spot);
  EXPECT_EQ(back.Diffuse.g, 0.25f);
  EXPECT_EQ(back.Position.y, 1000.0f);
  EXPECT_EQ(back.Range, 10.0f);
  EXPECT_EQ(back.Theta, 0.7f);
  // A slot never set still reads successfully, with a zero Range.
  ASSERT_TRUE(device.GetLight(2, back));
  EXPECT_EQ(back.Range, 0.0f);

  // Slot 3 is accepted and slot 8 is rejected, as are -1 and 100, by all four calls.
  for (int bad : {-1, 8, 100}) {
    EXPECT_FALSE(device.SetLight(bad, light));
    EXPECT_FALSE(device.GetLight(bad, back));
    EXPECT_FALSE(device.LightEnable(bad, true));
    EXPECT_FALSE(device.IsLightEnabled(bad));
  }
  // Lights start disabled, and enabling slot 0 leaves slot 1 disabled.
  EXPECT_FALSE(device.IsLightEnabled(0));
  EXPECT_TRUE(device.LightEnable(0, true));
  EXPECT_TRUE(device.IsLightEnabled(0));
  EXPECT_FALSE(device.IsLightEnabled(1));
}

TEST(DeviceStateTest, StatesTransformsMaterialsAndTexturesAreStored) {
  Device device;
  const Matrix view = Matrix::LookAtLH({0, 0, -500}, {0, 0, 0}, {0, 1, 0});
  device.SetTransform(TransformKind::View, view);
  EXPECT_EQ(device.GetTransform(TransformKind::View), view);
  // Transforms that were never set read as the identity.
  EXPECT_EQ(device.GetTransform(TransformKind::World), Matrix::Identity());

  device.SetRenderState(RenderState::SrcBlend, BlendSrcAlpha);
  // Render states store the raw value: BlendSrcAlpha reads back as 5, and unset states read 0.
  EXPECT_EQ(device.GetRenderState(RenderState::SrcBlend), 5u);
  EXPECT_EQ(device.GetRenderState(RenderState::DestBlend), 0u);
  device.SetSamplerState(0, SamplerState::MagFilter, FilterLinear);
  EXPECT_EQ(device.GetSamplerState(0, SamplerState::MagFilter), 2u);
  EXPECT_EQ(device.GetSamplerState(1, SamplerState::MagFilter), 0u);
  // Samplers are stored per index. An unset or out-of-range index reads 0 rather than failing.
  EXPECT_EQ(device.GetSamplerState(99, SamplerState::MagFilter), 0u);
  device.SetTextureStageState(0, TextureStageState::TextureTransformFlags, 2);
  EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::TextureTransformFlags), 2u);

  Material mat;
  mat.Diffuse = {1, 0, 0, 1};
  mat.Power = 7;
  device.SetMaterial(mat);
  EXPECT_EQ(device.GetMaterial().Diffuse.r, 1.0f);
  EXPECT_EQ(device.GetMaterial().Power, 7.0f);

  const uint32_t px = 0xFFFFFFFF;
  auto tex = Texture::FromPixels(&px, 1, 1, 4);
  device.SetTexture(0, tex.get());
  EXPECT_EQ(device.GetTexture(0), tex.get());
  device.SetTexture(0, nullptr);
  EXPECT_EQ(device.GetTexture(0), nullptr);
  // A negative texture stage reads as null.
  EXPECT_EQ(device.GetTexture(-1), nullptr);

  // The font keeps its description as given, including the negative height.
  Font font(device, FontDesc{-22, 12, 0, 1, false, 1, 0, 0, 0, "Arial"});
  EXPECT_EQ(font.Desc().Height, -22);
  EXPECT_EQ(font.Desc().FaceName, "Arial");
}

TEST(MatrixTest, RowVectorOrderScalesFirst) {
  // Row vectors multiply left to right, so the leftmost matrix (the scaling) acts first.
  const Matrix srt = Matrix::Scaling(2, 2, 2) * Matrix::RotationZ(static_cast<float>(M_PI / 2)) *
                     Matrix::Translation(10, 20, 30);
  const Vec3 p = srt.TransformPoint({1, 0, 0});  // scale -> (2,0,0), rotate -> (0,2,0), move
  EXPECT_NEAR(p.x, 10, 1e-5);
  EXPECT_NEAR(p.y, 22, 1e-5);
  EXPECT_NEAR(p.z, 30, 1e-5);

  struct Case {
    Matrix m;
    Vec3 in, out;
  };
  const float q = static_cast<float>(M_PI / 2);
  // The yaw-only and roll-only cases must match the Y and Z quarter turns. The look-at case puts
  // the origin 500 ahead of an eye at z = -500.
  const Case cases[] = {
      {Matrix::RotationX(q), {0, 1, 0}, {0, 0, 1}},
      {Matrix::RotationY(q), {0, 0, 1}, {1, 0, 0}},
      {Matrix::RotationZ(q), {1, 0, 0}, {0, 1, 0}},
      {Matrix::RotationYawPitchRoll(q, 0, 0), {0, 0, 1}, {1, 0, 0}},
      {Matrix::RotationYawPitchRoll(0, 0, q), {1, 0, 0}, {0, 1, 0}},
      {Matrix::LookAtLH({0, 0, -500}, {0, 0, 0}, {0, 1, 0}), {0, 0, 0}, {0, 0, 500}},
  };
  for (const auto& c : cases) {
    const Vec3 r = c.m.TransformPoint(c.in);
    EXPECT_NEAR(r.x, c.out.x, 1e-5);
    EXPECT_NEAR(r.y, c.out.y, 1e-5);
    EXPECT_NEAR(r.z, c.out.z, 1e-5);
  }
}

TEST(MatrixTest, PerspectiveMapsNearAndFarPlanes) {
  const Matrix p = Matrix::PerspectiveFovLH(static_cast<float>(M_PI / 4), 4.0f / 3.0f, 100, 100000);
  // m[1][1] is cot(fov / 2) = 1 / tan(pi / 8), about 2.414. m[0][0] is that divided by the 4 / 3
  // aspect, i.e. times 0.75.
  EXPECT_NEAR(p.m[1][1], 1.0 / std::tan(M_PI / 8), 1e-5);
  EXPECT_NEAR(p.m[0][0], p.m[1][1] * 0.75, 1e-5);
  // m[2][3] = 1 copies z into w, so the divide is by the point's own depth.
  EXPECT_EQ(p.m[2][3], 1.0f);
  // z = near -> 0, z = far -> 1 after the divide by w = z.
  EXPECT_NEAR(p.TransformPoint({0, 0, 100}).z / 100, 0.0, 1e-5);
  EXPECT_NEAR(p.TransformPoint({0, 0, 100000}).z / 100000, 1.0, 1e-5);
}

}  // namespace
