// The frame stretched to a window's size on its own: the AVX2 form of the passes gives the portable
// form's pixels, and any image it is given is read within its own pixels, whatever its size, row
// length or format.
#include "platform/scene/SceneStretch.h"

#include <gtest/gtest.h>
#include <QImage>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace scene;

namespace {

struct Size {
  int width, height;
};

std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }

// Pixels of every value a channel can take, alpha too, the same for every run.
void FillNoise(QImage& frame) {
  uint32_t state = 12345;
  for (int y = 0; y < frame.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(frame.scanLine(y));
    for (int x = 0; x < frame.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = state;
    }
  }
}

// The frame stretched into the area of a window of size, the rest of the window left 0.
std::vector<uint32_t> Stretched(const QImage& frame, Size size, const RectI& area, StretchPasses passes) {
  std::vector<uint32_t> out(size_t(size.width) * size.height, 0);
  WindowPicture::Stretch(frame, out.data(), size.width, size.height, area, passes);
  return out;
}

std::vector<uint32_t> Stretched(const QImage& frame, Size size, StretchPasses passes = FastestStretchPasses()) {
  return Stretched(frame, size, {0, 0, size.width, size.height}, passes);
}

// The device's frame: 1024 x 768 in rows 1040 pixels apart.
QImage PaddedFrame() {
  static std::vector<uint32_t> pixels(size_t(BackBufferStride) * BackBufferHeight);
  QImage frame(reinterpret_cast<uchar*>(pixels.data()), BackBufferWidth, BackBufferHeight,
               qsizetype(BackBufferStride) * 4, QImage::Format_RGB32);
  FillNoise(frame);
  return frame;
}

// Windows smaller and larger than the frame along each axis, by little and by much: down to a
// seventh (more than 4 frame pixels to a window pixel), the odd sizes next to the frame's, and one
// pixel; and a window whose row is whole steps of 8 pixels, the last step's frame pixels ending with
// the frame's row.
const Size WindowSizes[] = {{834, 626}, {640, 480}, {700, 900}, {1100, 700}, {1280, 960}, {1023, 767},
                            {1025, 769}, {513, 385}, {341, 256}, {300, 1000}, {146, 110}, {2048, 5},
                            {3, 700},    {1, 1},     {1000, 10}, {1024, 768}, {832, 900}};

// The frames the forms are compared on: the device's padded frame, a plain one of the same size, and
// one of odd size.
enum class FrameKind { Padded, Plain, Odd };

const char* FrameKindName(FrameKind kind) {
  static const char* const names[] = {"Padded", "Plain", "Odd"};
  return names[int(kind)];
}

void PrintTo(FrameKind kind, std::ostream* os) { *os << FrameKindName(kind); }

QImage NoiseFrame(FrameKind kind) {
  if (kind == FrameKind::Padded) return PaddedFrame();
  QImage frame = kind == FrameKind::Plain ? QImage(BackBufferWidth, BackBufferHeight, QImage::Format_ARGB32)
                                          : QImage(997, 601, QImage::Format_RGB32);
  FillNoise(frame);
  return frame;
}

// One frame and window size a test, so that each test's work stays small under the sanitizers.
class StretchPassesTest : public testing::TestWithParam<std::tuple<FrameKind, Size>> {};

TEST_P(StretchPassesTest, TheAvx2FormGivesThePortablePixels) {
  if (FastestStretchPasses() != StretchPasses::Avx2) GTEST_SKIP() << "this processor has no AVX2";
  const QImage frame = NoiseFrame(std::get<0>(GetParam()));
  const Size size = std::get<1>(GetParam());
  EXPECT_TRUE(Stretched(frame, size, StretchPasses::Avx2) == Stretched(frame, size, StretchPasses::Portable));
  // Areas that start and end at every position in the forms' steps of 4 and 8 pixels.
  for (int shift = 1; shift < 8; ++shift) {
    const RectI area{shift, shift / 2, size.width - 2 * shift, size.height - shift};
    if (area.Width() <= 0 || area.Height() <= 0) continue;
    EXPECT_TRUE(Stretched(frame, size, area, StretchPasses::Avx2) ==
                Stretched(frame, size, area, StretchPasses::Portable))
        << "area from " << shift;
  }
}

std::string FrameAndSizeName(const testing::TestParamInfo<std::tuple<FrameKind, Size>>& info) {
  const Size size = std::get<1>(info.param);
  return std::string(FrameKindName(std::get<0>(info.param))) + "_" + std::to_string(size.width) + "x" +
         std::to_string(size.height);
}

INSTANTIATE_TEST_SUITE_P(
    FramesAndWindows, StretchPassesTest,
    testing::Combine(testing::Values(FrameKind::Padded, FrameKind::Plain, FrameKind::Odd),
                     testing::ValuesIn(WindowSizes)),
    FrameAndSizeName);

// Memory whose last byte lies just before a page that cannot be read: reading past it faults.
class GuardedPixels {
 public:
  explicit GuardedPixels(size_t bytes) : page_(size_t(sysconf(_SC_PAGESIZE))) {
    mapped_ = (bytes + page_ - 1) / page_ * page_ + page_;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<uchar*>(base);
    if (mprotect(base_ + mapped_ - page_, page_, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    data_ = base_ + mapped_ - page_ - bytes;
  }
  ~GuardedPixels() { munmap(base_, mapped_); }
  GuardedPixels(const GuardedPixels&) = delete;
  GuardedPixels& operator=(const GuardedPixels&) = delete;
  uchar* data() const { return data_; }

 private:
  size_t page_, mapped_ = 0;
  uchar* base_ = nullptr;
  uchar* data_ = nullptr;
};

// A frame whose rows hold no pixel past their own and whose last row ends where readable memory
// ends, stretched to every window size by both forms, shows what the same frame in the device's
// padded rows shows: every read stays within the frame's own pixels.
TEST(StretchTest, AFrameWithoutPaddingIsReadWithinItsPixels) {
  const QImage padded = PaddedFrame();
  GuardedPixels memory(size_t(BackBufferWidth) * BackBufferHeight * 4);
  QImage tight(memory.data(), BackBufferWidth, BackBufferHeight, BackBufferWidth * 4, QImage::Format_RGB32);
  for (int y = 0; y < BackBufferHeight; ++y)
    std::memcpy(tight.scanLine(y), padded.constScanLine(y), size_t(BackBufferWidth) * 4);
  for (const StretchPasses passes : {StretchPasses::Portable, StretchPasses::Avx2})
    for (const Size size : WindowSizes) {
      SCOPED_TRACE(::testing::Message() << size << (passes == StretchPasses::Avx2 ? ", AVX2" : ", portable"));
      EXPECT_TRUE(Stretched(tight, size, passes) == Stretched(padded, size, passes));
    }
}

// A frame of its own size is stretched as its own pixels say, whatever the back buffer's size: a
// 2 x 2 frame enlarged shows each pixel over a quarter of the window, and shrunk to one pixel the four
// pixels' mean.
TEST(StretchTest, AFrameOfAnotherSizeIsStretchedFromItsOwnPixels) {
  GuardedPixels memory(2 * 2 * 4);
  QImage frame(memory.data(), 2, 2, 8, QImage::Format_RGB32);
  const uint32_t corners[4] = {0xFF000000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u};
  for (int i = 0; i < 4; ++i) reinterpret_cast<uint32_t*>(frame.scanLine(i / 2))[i % 2] = corners[i];
  const std::vector<uint32_t> enlarged = Stretched(frame, {4, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(enlarged[size_t(y) * 4 + x], corners[y / 2 * 2 + x / 2]) << x << ", " << y;
  EXPECT_EQ(Stretched(frame, {1, 1}), std::vector<uint32_t>{0xFF404040u});
}

// Where a stretch into a window of size differs first from the expected one; empty where it does not.
std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected,
                            Size size) {
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    if (got[i] == expected[i]) continue;
    std::ostringstream text;
    text << "window pixel (" << i % size_t(size.width) << ", " << i / size_t(size.width) << ") is 0x"
         << std::hex << got[i] << ", the same pixels in rows of whole words give 0x" << expected[i];
    return text.str();
  }
  return got.size() == expected.size() ? "" : "the windows differ in size";
}

// An image on memory of its own whose rows lie 4 x 333 + 2 bytes apart (so every other row starts
// half a word off) is stretched as the same pixels in rows of whole words, by both forms, shrunk (the
// row pass weighs several rows) and enlarged; its last row ends where readable memory ends.
TEST(StretchTest, RowsThatAreNotWholeWordsApartAreReadAtTheirOwnBytes) {
  constexpr int Width = 333, Height = 250, RowBytes = Width * 4 + 2;
  QImage words(Width, Height, QImage::Format_RGB32);
  FillNoise(words);
  GuardedPixels memory(size_t(RowBytes) * (Height - 1) + size_t(Width) * 4);
  QImage odd(memory.data(), Width, Height, RowBytes, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y) std::memcpy(odd.scanLine(y), words.constScanLine(y), size_t(Width) * 4);
  ASSERT_EQ(odd.bytesPerLine(), RowBytes);
  ASSERT_EQ(odd.constBits(), memory.data()) << "the image reads the test's memory";
  for (const StretchPasses passes : {StretchPasses::Portable, StretchPasses::Avx2})
    for (const Size size : {Size{200, 150}, Size{100, 60}, Size{333, 125}, Size{500, 400}, Size{333, 250}}) {
      SCOPED_TRACE(::testing::Message() << size << (passes == StretchPasses::Avx2 ? ", AVX2" : ", portable"));
      EXPECT_EQ(FirstDifference(Stretched(odd, size, passes), Stretched(words, size, passes), size), "");
    }
}

// An image whose pixels are not 0xAARRGGBB words (here 3 bytes a pixel, rows of 3 x 333 bytes) is
// stretched as its conversion to them is.
TEST(StretchTest, AnImageOfAnotherFormatIsStretchedAsItsConversion) {
  QImage rgb(333, 250, QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  const QImage words = rgb.convertToFormat(QImage::Format_RGB32);
  for (const Size size : {Size{200, 100}, Size{400, 300}, Size{333, 250}}) {
    SCOPED_TRACE(::testing::Message() << size);
    EXPECT_TRUE(Stretched(rgb, size) == Stretched(words, size));
  }
}

// An area reaching past the window is stretched within the window only: the memory around the
// window's pixels is left as it was.
TEST(StretchTest, AnAreaBeyondTheWindowIsClippedToIt) {
  QImage frame(BackBufferWidth, BackBufferHeight, QImage::Format_RGB32);
  FillNoise(frame);
  constexpr Size size{300, 200};
  constexpr size_t Margin = 1000;
  constexpr uint32_t Untouched = 0x12345678u;
  std::vector<uint32_t> memory(Margin + size_t(size.width) * size.height + Margin, Untouched);
  WindowPicture::Stretch(frame, memory.data() + Margin, size.width, size.height, {-10, -3, size.width + 10, size.height + 3});
  EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + Margin, [](uint32_t p) { return p == Untouched; }));
  EXPECT_TRUE(std::all_of(memory.end() - Margin, memory.end(), [](uint32_t p) { return p == Untouched; }));
  const std::vector<uint32_t> window(memory.begin() + Margin, memory.end() - Margin);
  EXPECT_TRUE(window == Stretched(frame, size));
}

}  // namespace
