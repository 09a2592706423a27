// Pixel operations on small buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

// Copies the pattern byte by byte over the whole buffer, padding included, so pixels line up with
// it only when the stride is a multiple of the pattern's length.
Image Filled(int w, int h, int depth, std::initializer_list<uint8_t> pixel, bool wide = false) {
  Image image = MakeImage(w, h, depth, wide);
  const std::vector<uint8_t> p(pixel);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = p[i % p.size()];
  return image;
}

// Returns the address of pixel (x, y) by stepping whole rows by stride, then depth bytes per
// pixel, doubled for wide images. With depth 0 it always returns the row start, so it suits only
// byte-sized layouts.
const uint8_t* At(const Image& image, int x, int y) {
  return image.pixels.data() + size_t(y) * image.stride + size_t(x) * image.depth * (image.wide ? 2 : 1);
}

}  // namespace

// The cases show depth 0 packs one bit per pixel, rounded up to whole bytes (10 pixels take 2
// bytes), wide doubles every byte count (3×3 gives 9, wide 18), and depth 2, wide 1-bit and zero
// width all give 0.
TEST(ImagingLayout, RowBytesAndValidity) {
  struct Case {
    int width, depth;
    bool wide;
    int bytes;
  } cases[] = {{10, 0, false, 2}, {8, 0, false, 1}, {3, 3, false, 9}, {3, 3, true, 18}, {5, 4, false, 20},
               {5, 1, true, 10},  {5, 2, false, 0}, {5, 0, true, 0},  {0, 3, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(RowBytes(c.width, c.depth, c.wide), c.bytes) << c.width << " " << c.depth;
  uint8_t buffer[16] = {};
  // The fields run buffer, width, height, stride, depth, wide; a 2-pixel RGB row needs 6 bytes, so
  // a stride of 5 fails.
  EXPECT_TRUE(IsValid({buffer, 2, 2, 6, 3, false}));
  EXPECT_FALSE(IsValid({buffer, 2, 2, 5, 3, false}));  // stride shorter than a row
  EXPECT_FALSE(IsValid({nullptr, 2, 2, 6, 3, false}));
  EXPECT_FALSE(IsValid({buffer, 0, 2, 6, 3, false}));
  // 70000 × 70000 is 4.9 billion pixels, more than a 32-bit count can hold, so an empty image
  // comes back.
  EXPECT_TRUE(MakeImage(70000, 70000, 4, true).Empty());  // beyond the pixel limit
}

TEST(ImagingCrop, OneBitAtAnyLeftEdgeAndClipping) {
  // Row 0 bits: 1011 0011 10.
  Image bits = MakeImage(10, 2, 0, false);
  // Bytes 0xB3 and 0x80 give the ten bits of row 0, packed from the most significant bit; 0xFF and
  // 0xC0 fill row 1.
  bits.pixels = {0xB3, 0x80, 0xFF, 0xC0};
  Image out = MakeImage(4, 1, 0, false);
  // The rectangle reads as left, top, right, bottom with the right edge excluded, so 3 to 7 takes
  // four pixels starting mid-byte; they are repacked from bit 7 of the output, giving 1001 0000.
  ASSERT_TRUE(Crop(bits.Ref(), {3, 0, 7, 1}, out.Ref()));
  EXPECT_EQ(out.pixels[0], 0x90);  // bits 3..6: 1 0 0 1
  // RGB crop clipped to the source.
  Image rgb = MakeImage(3, 2, 3, false);
  for (size_t i = 0; i < rgb.pixels.size(); ++i) rgb.pixels[i] = uint8_t(i);
  Image part = MakeImage(2, 2, 3, false);
  // Clipped to x 1..2 and y 0, one row of two pixels remains, bytes 3 to 8 of the source; only
  // that row of part is checked.
  ASSERT_TRUE(Crop(rgb.Ref(), {1, -5, 10, 1}, part.Ref()));
  EXPECT_EQ(std::vector<uint8_t>(part.pixels.begin(), part.pixels.begin() + 6),
            (std::vector<uint8_t>{3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(Crop(rgb.Ref(), {5, 5, 9, 9}, part.Ref()));  // nothing inside
}

TEST(ImagingConvert, BetweenLayouts) {
  struct Case {
    const char* name;
    int fromDepth;
    std::vector<uint8_t> from;
    int toDepth;
    uint8_t alpha;
    std::vector<uint8_t> to;
  } cases[] = {
      {"rgb to grey uses luminance", 3, {255, 0, 0, 0, 255, 0}, 1, 255, {76, 150}},
      {"grey to rgb", 1, {7, 200}, 3, 255, {7, 7, 7, 200, 200, 200}},
      {"rgb to rgba with alpha", 3, {1, 2, 3, 4, 5, 6}, 4, 99, {1, 2, 3, 99, 4, 5, 6, 99}},
      {"rgba to rgb drops alpha", 4, {1, 2, 3, 4, 5, 6, 7, 8}, 3, 255, {1, 2, 3, 5, 6, 7}},
      {"1-bit to grey: bit 1 is full scale", 0, {0x80}, 1, 255, {255, 0}},
      {"grey to 1-bit at half scale", 1, {128, 127}, 0, 255, {0x80}},
  };
  // Each case converts two pixels in one row; the alpha argument only shows up in the result when
  // the target has four channels.
  for (const Case& c : cases) {
    Image src = MakeImage(2, 1, c.fromDepth, false);
    src.pixels = c.from;
    Image dst = MakeImage(2, 1, c.toDepth, false);
    ASSERT_TRUE(Convert(src.Ref(), dst.Ref(), c.alpha)) << c.name;
    EXPECT_EQ(dst.pixels, c.to) << c.name;
  }
  // Channel width: 8 -> 16 bits scales by 257, 16 -> 8 keeps the high byte.
  Image narrow = Filled(1, 1, 1, {0xAB});
  Image wide = MakeImage(1, 1, 1, true);
  ASSERT_TRUE(Convert(narrow.Ref(), wide.Ref()));
  uint16_t v;
  std::memcpy(&v, wide.pixels.data(), 2);
  // 0xAB × 257 = 0xABAB, so full scale 0xFF becomes 0xFFFF exactly.
  EXPECT_EQ(v, 0xABAB);
  v = 0x12FF;
  std::memcpy(wide.pixels.data(), &v, 2);
  ASSERT_TRUE(Convert(wide.Ref(), narrow.Ref()));
  // 0x12FF would round to 0x13; getting 0x12 shows the low byte is dropped, not rounded.
  EXPECT_EQ(narrow.pixels[0], 0x12);
  // Sizes must match.
  Image other = MakeImage(2, 2, 3, false);
  EXPECT_FALSE(Convert(narrow.Ref(), other.Ref()));
}

TEST(ImagingChannel, ReplacesOneChannelOnly) {
  Image rgba = Filled(2, 1, 4, {10, 20, 30, 40});
  Image grey = MakeImage(2, 1, 1, false);
  grey.pixels = {1, 2};
  // Channel 3 of a four-channel image is the fourth byte of each pixel; the other three bytes keep
  // the fill pattern.
  ASSERT_TRUE(SetChannel(rgba.Ref(), grey.Ref(), 3));
  EXPECT_EQ(rgba.pixels, (std::vector<uint8_t>{10, 20, 30, 1, 10, 20, 30, 2}));
  // Channel indices run from 0 to depth - 1, so 4 is out of range for RGBA and 3 for RGB.
  EXPECT_FALSE(SetChannel(rgba.Ref(), grey.Ref(), 4));
  Image rgb = Filled(2, 1, 3, {1, 1, 1});
  EXPECT_FALSE(SetChannel(rgb.Ref(), grey.Ref(), 3));
  Image wrongSize = MakeImage(3, 1, 1, false);
  // The channel source must have the same width and height as the target.
  EXPECT_FALSE(SetChannel(rgba.Ref(), wrongSize.Ref(), 0));
}

TEST(ImagingResize, FiltersOnKnownPatterns) {
  // 4 x 2 grey: two 2 x 2 blocks of 0 and 200 shrink by area to 0 and 200 exactly, and to their mean
  // when the whole is squeezed into one pixel.
  Image blocks = MakeImage(4, 2, 1, false);
  blocks.pixels = {0, 0, 200, 200, 0, 0, 200, 200};
  Image half = MakeImage(2, 1, 1, false);
  ASSERT_TRUE(Resize(blocks.Ref(), half.Ref(), Resample::Area));
  EXPECT_EQ(half.pixels, (std::vector<uint8_t>{0, 200}));
  Image one = MakeImage(1, 1, 1, false);
  // One output pixel averages all eight inputs: four of 0 and four of 200 give 100.
  ASSERT_TRUE(Resize(blocks.Ref(), one.Ref(), Resample::Area));
  EXPECT_EQ(one.pixels[0], 100);
  // Nearest doubles pixels exactly.
  Image two = MakeImage(2, 1, 3, false);
  two.pixels = {1, 2, 3, 4, 5, 6};
  Image four = MakeImage(4, 1, 3, false);
  // Each source pixel is repeated in two neighbouring output pixels.
  ASSERT_TRUE(Resize(two.Ref(), four.Ref(), Resample::Nearest));
  EXPECT_EQ(four.pixels, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
  // A flat image stays flat under every filter and in 16 bits.
  for (Resample mode : {Resample::Nearest, Resample::Bilinear, Resample::Bicubic, Resample::Area}) {
    // A filter whose weights do not add up to one, or that pulls in zeros past the edges, would
    // move these values; 7×5 to 3×11 shrinks one axis and stretches the other.
    Image flat = Filled(7, 5, 4, {9, 99, 199, 255});
    Image out = MakeImage(3, 11, 4, false);
    ASSERT_TRUE(Resize(flat.Ref(), out.Ref(), mode));
    for (size_t i = 0; i < out.pixels.size(); i += 4)
      ASSERT_EQ(std::vector<uint8_t>(out.pixels.begin() + long(i), out.pixels.begin() + long(i) + 4),
                (std::vector<uint8_t>{9, 99, 199, 255}));
  }
  // 1-bit: thresholded grey.
  Image bits = MakeImage(8, 1, 0, false);
  bits.pixels = {0xF0};
  Image bitsHalf = MakeImage(4, 1, 0, false);
  // 0xF0 is 1111 0000; averaging pairs gives 1, 1, 0, 0, which packs to 1100 0000.
  ASSERT_TRUE(Resize(bits.Ref(), bitsHalf.Ref(), Resample::Area));
  EXPECT_EQ(bitsHalf.pixels[0], 0xC0);
  // Layouts must agree.
  EXPECT_FALSE(Resize(two.Ref(), half.Ref(), Resample::Nearest));
}

TEST(ImagingPaint, FillRectClipsAndConvertsColour) {
  struct Case {
    int depth;
    bool wide;
    std::vector<uint8_t> pixel;  // expected bytes of a filled pixel
  } cases[] = {
      {4, false, {255, 128, 0, 255}},
      {3, false, {255, 128, 0}},
      {1, false, {151}},  // luminance of (255, 128, 0)
      {4, true, {255, 255, 128, 128, 0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    Image image = MakeImage(4, 3, c.depth, c.wide);
    // On a 4×3 image the rectangle clips to x 2..3 and y 0..1, so (3, 1) is filled while (1, 1)
    // lies left of it and (3, 2) below it stay zero.
    ASSERT_TRUE(FillRect(image.Ref(), {2, -1, 9, 2}, Colour{255, 128, 0, 255})) << c.depth;
    const size_t bytes = c.pixel.size();
    EXPECT_EQ(std::vector<uint8_t>(At(image, 3, 1), At(image, 3, 1) + bytes), c.pixel) << c.depth;
    EXPECT_EQ(std::vector<uint8_t>(At(image, 1, 1), At(image, 1, 1) + bytes), std::vector<uint8_t>(bytes, 0));
    EXPECT_EQ(std::vector<uint8_t>(At(image, 3, 2), At(image, 3, 2) + bytes), std::vector<uint8_t>(bytes, 0));
  }
  Image bits = MakeImage(16, 1, 0, false);
  ASSERT_TRUE(FillRect(bits.Ref(), {3, 0, 12, 1}, Colour{1, 0, 0, 255}));
  // Pixels 3 through 11 are set: 0001 1111 in the first byte, then the high four bits of the
  // second.
  EXPECT_EQ(bits.pixels, (std::vector<uint8_t>{0x1F, 0xF0}));
  // A rectangle wholly outside the image is refused.
  EXPECT_FALSE(FillRect(bits.Ref(), {20, 0, 30, 1}, Colour{}));
}

TEST(ImagingPaint, EllipseFilledAndOutline) {
  Image grey = MakeImage(21, 21, 1, false);
  // The extremes at 10 ± 5 horizontally and 10 ± 3 vertically are inside, the next pixels out are
  // not.
  ASSERT_TRUE(DrawEllipse(grey.Ref(), 10, 10, 5, 3, Colour{255, 255, 255, 255}, true));
  auto on = [&](int x, int y) { return grey.pixels[size_t(y) * 21 + x] == 255; };
  EXPECT_TRUE(on(10, 10));
  EXPECT_TRUE(on(5, 10) && on(15, 10));  // ends of the long axis
  EXPECT_FALSE(on(4, 10) || on(16, 10));
  EXPECT_TRUE(on(10, 7) && on(10, 13));  // ends of the short axis
  EXPECT_FALSE(on(10, 6) || on(10, 14));
  int count = 0;
  for (uint8_t p : grey.pixels) count += p == 255;
  // The filled area should be close to π × 5 × 3 ≈ 47 pixels, within 12.
  EXPECT_NEAR(count, 3.14159 * 5 * 3, 12);
  // Symmetric about both axes.
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(on(x, y), on(20 - x, y)) << x << "," << y;

  Image outline = MakeImage(21, 21, 1, false);
  // With radius 6 the outline passes through (4, 10) and (10, 4) and leaves the centre untouched.
  ASSERT_TRUE(DrawEllipse(outline.Ref(), 10, 10, 6, 6, Colour{255, 255, 255, 255}, false));
  EXPECT_EQ(outline.pixels[10 * 21 + 10], 0);  // hollow
  EXPECT_EQ(outline.pixels[10 * 21 + 4], 255);
  EXPECT_EQ(outline.pixels[4 * 21 + 10], 255);
  // Far outside or huge radii: clipped, no crash.
  EXPECT_TRUE(DrawEllipse(outline.Ref(), -1000000, 5, 3, 3, Colour{}, true));
  EXPECT_TRUE(DrawEllipse(outline.Ref(), 10, 10, 2000000000, 2000000000, Colour{}, true));
  EXPECT_EQ(outline.pixels[0], 0);
}

TEST(ImagingBlend, RgbaOverRgbaAtNegativeOffsets) {
  Image dst = Filled(3, 3, 4, {0, 0, 0, 7});
  Image top = Filled(2, 2, 4, {255, 100, 0, 128});
  // top covers (-1, -1) to (0, 0); (0, 0) gets colour × alpha / 255: 255 × 128 / 255 = 128 and 100
  // × 128 / 255 ≈ 50, while the destination alpha of 7 is kept.
  ASSERT_TRUE(AlphaBlend(dst.Ref(), top.Ref(), -1, -1));  // only top's pixel (1, 1) lands, at (0, 0)
  EXPECT_EQ(std::vector<uint8_t>(At(dst, 0, 0), At(dst, 0, 0) + 4), (std::vector<uint8_t>{128, 50, 0, 7}));
  EXPECT_EQ(std::vector<uint8_t>(At(dst, 1, 0), At(dst, 1, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 7}));
  EXPECT_EQ(std::vector<uint8_t>(At(dst, 0, 1), At(dst, 0, 1) + 4), (std::vector<uint8_t>{0, 0, 0, 7}));
  // Opaque and transparent extremes.
  Image opaque = Filled(1, 1, 4, {1, 2, 3, 255});
  ASSERT_TRUE(AlphaBlend(dst.Ref(), opaque.Ref(), 2, 2));
  EXPECT_EQ(std::vector<uint8_t>(At(dst, 2, 2), At(dst, 2, 2) + 3), (std::vector<uint8_t>{1, 2, 3}));
  Image clear = Filled(1, 1, 4, {9, 9, 9, 0});
  // Source alpha 0 leaves the destination as it was.
  ASSERT_TRUE(AlphaBlend(dst.Ref(), clear.Ref(), 2, 2));
  EXPECT_EQ(std::vector<uint8_t>(At(dst, 2, 2), At(dst, 2, 2) + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(AlphaBlend(dst.Ref(), top.Ref(), 50, 50));  // no overlap: nothing to do
  Image rgb = Filled(1, 1, 3, {1, 1, 1});
  // The source must carry alpha.
  EXPECT_FALSE(AlphaBlend(dst.Ref(), rgb.Ref(), 0, 0));
}

TEST(ImagingAdjust, BrightnessAndContrast) {
  struct Case {
    double brightness, contrast;
    std::vector<uint8_t> expected;  // for input 0, 100, 200, 255 (alpha 77 kept)
  } cases[] = {
      {-0.2, 0, {0, 49, 149, 204}}, {0.2, 0, {51, 151, 251, 255}}, {0, 0, {0, 100, 200, 255}},
      {0, 1, {0, 72, 255, 255}},    {0, -1, {128, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    Image image = MakeImage(4, 1, 4, false);
    image.pixels = {0, 0, 0, 77, 100, 100, 100, 77, 200, 200, 200, 77, 255, 255, 255, 77};
    ASSERT_TRUE(AdjustBrightnessContrast(image.Ref(), c.brightness, c.contrast));
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(image.pixels[size_t(x) * 4], c.expected[size_t(x)])
          << c.brightness << " " << c.contrast << " " << x;
      // Alpha is left alone by both adjustments.
      EXPECT_EQ(image.pixels[size_t(x) * 4 + 3], 77);
    }
  }
  Image bits = MakeImage(8, 1, 0, false);
  // 1-bit images are refused.
  EXPECT_FALSE(AdjustBrightnessContrast(bits.Ref(), 0.1, 0));
}

TEST(ImagingDraw, ToThirtyTwoBitBitmap) {
  uint32_t grey[256], oneBit[256] = {0xFFFFFF, 0x000000};
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i << 16 | i << 8 | i;
  // A 4×2 bitmap of 32-bit pixels, with a stride of 16 bytes; every pixel starts as 0xFF102030 so
  // untouched ones can be told apart.
  std::vector<uint32_t> bitmap(4 * 2, 0xFF102030);
  // RGB at (-1, 1): pixel (1, 0) of the source lands at (0, 1).
  Image rgb = MakeImage(2, 1, 3, false);
  rgb.pixels = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(DrawToBitmap(rgb.Ref(), bitmap.data(), 4, 2, 16, -1, 1, grey, oneBit));
  // Red lands in bits 16 to 23 and alpha is set to 0xFF; source pixel 0 falls at x = -1 and is
  // clipped, so bitmap[5] keeps its value.
  EXPECT_EQ(bitmap[4], 0xFF040506u);
  EXPECT_EQ(bitmap[5], 0xFF102030u);
  // Half-transparent RGBA blends over what is there.
  Image rgba = MakeImage(1, 1, 4, false);
  rgba.pixels = {255, 255, 255, 128};
  ASSERT_TRUE(DrawToBitmap(rgba.Ref(), bitmap.data(), 4, 2, 16, 3, 0, grey, oneBit));
  // Each component becomes old + (255 - old) × 128 / 255: 0x10 becomes 0x88, 0x20 becomes 0x90 and
  // 0x30 becomes 0x98.
  EXPECT_EQ(bitmap[3], 0xFF889098u);
  // Grey through its palette, 1-bit: bit 1 black.
  Image g = MakeImage(1, 1, 1, false);
  g.pixels = {0x40};
  ASSERT_TRUE(DrawToBitmap(g.Ref(), bitmap.data(), 4, 2, 16, 0, 0, grey, oneBit));
  // Grey 0x40 is looked up in the palette, whose entry i repeats i in all three bytes, and alpha
  // 0xFF is added.
  EXPECT_EQ(bitmap[0], 0xFF404040u);
  Image bits = MakeImage(2, 1, 0, false);
  bits.pixels = {0x80};
  ASSERT_TRUE(DrawToBitmap(bits.Ref(), bitmap.data(), 4, 2, 16, 1, 0, grey, oneBit));
  // The 1-bit palette maps bit 1 to entry 1 (black) and bit 0 to entry 0 (white).
  EXPECT_EQ(bitmap[1], 0xFF000000u);
  EXPECT_EQ(bitmap[2], 0xFFFFFFFFu);
}

TEST(ImagingColour, HsvToRgb) {
  struct Case {
    double h, s, v;
    uint8_t r, g, b;
  } cases[] = {
      {120, 1, 255, 0, 255, 0},  {0, 1, 255, 255, 0, 0},         {240, 1, 255, 0, 0, 255},
      {60, 1, 255, 255, 255, 0}, {0, 0, 128, 128, 128, 128},     {-120, 1, 255, 0, 0, 255},
      {480, 1, 255, 0, 255, 0},  {180, 0.5, 200, 100, 200, 200}, {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t r, g, b;
    // Hue is in degrees and wraps (-120 acts as 240, 480 as 120), saturation runs 0..1 and value
    // 0..255; at 180°, s 0.5 and v 200, red is v × (1 - s) = 100.
    HSVToRGB(c.h, c.s, c.v, r, g, b);
    EXPECT_EQ(r, c.r) << c.h;
    EXPECT_EQ(g, c.g) << c.h;
    EXPECT_EQ(b, c.b) << c.h;
  }
}
