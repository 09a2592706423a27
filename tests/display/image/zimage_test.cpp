// The image class: layout maths, ROI, conversions, ownership, files and the image log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "display/Imagebase.h"
#include "platform/imaging/Imaging.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/imaging/Fixtures.h"

namespace {

using fixtures::Bytes;

// Every test writes its log.txt into its own program folder.
class ZImageTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary program folder, so log.txt starts empty. ImageBytesAllocated
  // is recorded so that TearDown can catch pixel buffers that were leaked or freed twice.
  void SetUp() override {
    SetProgramFolder(dir.path());
    ClearImageLog();
    baseline = ImageBytesAllocated;
  }
  void TearDown() override {
    EXPECT_EQ(ImageBytesAllocated, baseline) << "pixel buffers leaked or freed twice";
  }

  // A missing log.txt yields no lines, which is what a test that expects no logging compares
  // against.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir / "log.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Write(const std::string& name, const Bytes& bytes) const {
    fixtures::WriteFile(dir / name, bytes);
    return dir / name;
  }

  // An image whose bytes count up from `start`.
  static std::unique_ptr<ZImage> Counting(int w, int h, int d, ZImageType t = 0, int start = 0) {
    // Bytes are cast to BYTE, so the count wraps after 255.
    auto image = std::make_unique<ZImage>(w, h, d, t);
    for (int i = 0; i < image->BufferBytes(); ++i) image->Pixels()[i] = BYTE(start + i);
    return image;
  }

  fixtures::TempFolder dir;
  int baseline = 0;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(ZImageTest, BufferSizeStrideAndValidity) {
  struct Case {
    int w, h, d;
    ZImageType t;
    int bytes, stride;
  } cases[] = {{10, 3, 0, 0, 6, 2},  {10, 3, 3, 1, 180, 60}, {3, 2, 3, 0, 18, 9},
               {5, 1, 4, 0, 20, 20}, {8, 2, 1, 1, 32, 16},   {9, 1, 0, 0, 2, 2}};
  // Depth 0 is one bit per pixel with rows padded to whole bytes: 10 pixels give 2 bytes, times 3
  // rows gives 6, and 9 pixels also give 2. Type 1 doubles the bytes per channel: 10 x 3 channels
  // x 2 gives a stride of 60. Depth 3 at width 3 gives a stride of 9, so rows are not padded to
  // four bytes. BufferBytes may be larger than BufferSize.
  for (const Case& c : cases) {
    EXPECT_EQ(ZImage::BufferSize(c.w, c.h, c.d, c.t), c.bytes) << c.w << "x" << c.h << " d" << c.d;
    ZImage image(c.w, c.h, c.d, c.t);
    EXPECT_EQ(image.Stride(), c.stride);
    EXPECT_GE(image.BufferBytes(), c.bytes);
    EXPECT_TRUE(image.IsValid());
    for (int i = 0; i < c.bytes; ++i) ASSERT_EQ(image.Pixels()[i], 0) << "pixels start at 0";
  }
  ZImage empty;
  EXPECT_FALSE(empty.IsValid());
  // 70000 * 70000 * 4 * 2 bytes cannot fit in the size type, so BufferSize reports 0 instead of a
  // wrapped value.
  EXPECT_EQ(ZImage::BufferSize(70000, 70000, 4, 1), 0);  // beyond what one buffer can hold
}

TEST_F(ZImageTest, RegionOfInterest) {
  ZImage rgb(10, 10, 3, 0);
  rgb.SetROI(TRect(2, 1, 5, 4));
  EXPECT_TRUE(rgb.RoiValid());
  EXPECT_FALSE(rgb.RoiWhole());
  EXPECT_EQ(rgb.RoiWidth(), 3);
  EXPECT_EQ(rgb.RoiHeight(), 3);
  // Row 1 times a stride of 30, plus column 2 times 3 bytes, gives 36.
  EXPECT_EQ(rgb.RoiFirst() - rgb.Pixels(), 36);

  // An all-zero rectangle selects the whole image. A rectangle that sticks out is clipped: (8, 8,
  // 20, 20) becomes 2x2. One fully outside the image makes the ROI invalid.
  rgb.SetROI(TRect());  // all zero: the whole image
  EXPECT_TRUE(rgb.RoiValid() && rgb.RoiWhole());
  rgb.SetROI(TRect(8, 8, 20, 20));  // clipped
  EXPECT_EQ(rgb.RoiWidth(), 2);
  EXPECT_EQ(rgb.RoiHeight(), 2);
  rgb.SetROI(TRect(20, 20, 30, 30));  // outside
  EXPECT_FALSE(rgb.RoiValid());

  ZImage wide(10, 10, 3, 1);
  wide.SetROI(TRect(2, 1, 5, 4));
  // With 2 bytes per channel the stride is 60 and column 2 starts at 2 * 6 = 12.
  EXPECT_EQ(wide.RoiFirst() - wide.Pixels(), 60 + 12);
  ZImage bits(20, 4, 0, 0);
  bits.SetROI(TRect(9, 2, 15, 3));
  // A 20-pixel row takes 3 bytes; row 2 starts at byte 6, and pixel 9 falls in that row's byte 1.
  EXPECT_EQ(bits.RoiFirst() - bits.Pixels(), 2 * 3 + 1);  // the byte holding pixel 9 of row 2
}

TEST_F(ZImageTest, CropNeedsARealRectangleAndKeepsChannelWidth) {
  auto rgb = Counting(4, 3, 3);
  // An empty rectangle is refused, and exactly one log line is written.
  EXPECT_EQ(rgb->Crop_C(TRect()), nullptr);
  EXPECT_EQ(LogLines(), Lines{"Crop_C( TRect  ROI ) fehlgeschlagen"});

  std::unique_ptr<ZImage> part(rgb->Crop_C(TRect(1, 1, 3, 3)));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Width(), 2);
  EXPECT_EQ(part->Height(), 2);
  // In a 4x3 RGB counting image, row 1 starts at byte 12 and column 1 adds 3.
  EXPECT_EQ(part->Pixels()[0], 12 + 3);  // row 1, column 1

  auto wide = Counting(4, 2, 1, 1);
  // The source stride is 4 pixels x 2 bytes = 8. Columns 1 to 3 are bytes 2 to 5 of each row, so
  // the crop keeps type 1 and has a stride of 4.
  std::unique_ptr<ZImage> widePart(wide->Crop_C(TRect(1, 0, 3, 2)));
  ASSERT_TRUE(widePart);
  EXPECT_EQ(widePart->Type(), 1);
  EXPECT_EQ(widePart->Stride(), 4);
  EXPECT_EQ(std::memcmp(widePart->Pixels(), wide->Pixels() + 2, 4), 0);
  EXPECT_EQ(std::memcmp(widePart->Pixels() + 4, wide->Pixels() + 8 + 2, 4), 0);

  ZImage bits(16, 1, 0, 0);
  bits.Pixels()[0] = 0x0F;
  bits.Pixels()[1] = 0xF0;
  // Bits 4 to 11 are the set ones (0x0F followed by 0xF0, highest bit first), so cropping from bit
  // 4 must shift across the byte edge and gives 0xFF.
  ASSERT_TRUE(bits.Crop(TRect(4, 0, 12, 1)));  // 1-bit crop from a non-byte edge
  EXPECT_EQ(bits.Width(), 8);
  EXPECT_EQ(bits.Pixels()[0], 0xFF);
}

TEST_F(ZImageTest, ConversionsBetweenDepths) {
  // RGBA whole image: ToRGBA leaves the alpha values as they are.
  auto rgba = Counting(2, 1, 4, 0, 10);
  ASSERT_TRUE(rgba->ToRGBA(200, TRect()));
  EXPECT_EQ(rgba->Pixels()[3], 13);
  EXPECT_EQ(rgba->Pixels()[7], 17);
  // RGB gains the given alpha.
  auto rgb = Counting(2, 1, 3, 0, 10);
  ASSERT_TRUE(rgb->ToRGBA(200, TRect()));
  EXPECT_EQ(rgb->Depth(), 4);
  EXPECT_EQ(std::vector<BYTE>(rgb->Pixels(), rgb->Pixels() + 8),
            (std::vector<BYTE>{10, 11, 12, 200, 13, 14, 15, 200}));
  // Grey with an ROI: the ROI only.
  auto grey = Counting(3, 2, 1);
  // Grey 3x2 holds 0 to 5. The ROI (1, 1)-(3, 2) covers pixels 4 and 5; each grey value is copied
  // to all three colour bytes, and the given alpha 9 is added.
  std::unique_ptr<ZImage> roi(grey->ToRGBA_C(9, TRect(1, 1, 3, 2)));
  ASSERT_TRUE(roi);
  EXPECT_EQ(roi->Width(), 2);
  EXPECT_EQ(std::vector<BYTE>(roi->Pixels(), roi->Pixels() + 8), (std::vector<BYTE>{4, 4, 4, 9, 5, 5, 5, 9}));
  // 1-bit to grey: bit 1 becomes 255.
  ZImage bits(3, 1, 0, 0);
  // 0xA0 has the bit pattern 1010 0000, so the first three pixels are 1, 0, 1, which give 255, 0,
  // 255.
  bits.Pixels()[0] = 0xA0;
  std::unique_ptr<ZImage> unpacked(bits.OneBitToGray_C());
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(std::vector<BYTE>(unpacked->Pixels(), unpacked->Pixels() + 3), (std::vector<BYTE>{255, 0, 255}));
  // RGB to grey by luminance; a 16-bit colour image gives 8-bit grey.
  ZImage red(1, 1, 3, 0);
  red.Pixels()[0] = 255;
  ASSERT_TRUE(red.ToGray(TRect()));
  EXPECT_EQ(red.Depth(), 1);
  // Pure red alone gives 76, roughly 0.3 of 255, which shows a weighted luminance rather than a
  // plain average.
  EXPECT_EQ(red.Pixels()[0], 76);
  ZImage wide(1, 1, 3, 1);
  std::memset(wide.Pixels(), 0xFF, 6);
  std::unique_ptr<ZImage> wideGrey(wide.ToGray_C(TRect()));
  ASSERT_TRUE(wideGrey);
  EXPECT_EQ(wideGrey->Type(), 0);
  EXPECT_EQ(wideGrey->Pixels()[0], 255);
  // ToRGB_C refuses 16-bit images, and logs once.
  ClearImageLog();
  EXPECT_EQ(wide.ToRGB_C(TRect()), nullptr);
  EXPECT_EQ(LogLines(), Lines{"ToRGB_C( TRect ROI ) fehlgeschlagen"});
}

TEST_F(ZImageTest, SetChannelTakesTheGreyImageByReference) {
  // The RGBA image counts 0 to 15, so byte 2 keeps 2 while byte 3, the alpha, takes the grey
  // value.
  auto rgba = Counting(2, 2, 4);
  {
    ZImage alpha(2, 2, 1, 0);
    std::memset(alpha.Pixels(), 0x77, 4);
    ASSERT_TRUE(rgba->SetChannel(alpha, 3));
    EXPECT_EQ(alpha.Pixels()[0], 0x77) << "the grey image is still the caller's";
  }
  EXPECT_EQ(rgba->Pixels()[3], 0x77);
  EXPECT_EQ(rgba->Pixels()[2], 2);
  ZImage wrongSize(3, 2, 1, 0);
  EXPECT_FALSE(rgba->SetChannel(wrongSize, 3));
  ZImage grey(2, 2, 1, 0);
  EXPECT_FALSE(rgba->SetChannel(grey, 4));
  // Each failed SetChannel logs two lines, first for SetChannel_C and then for SetChannel. Both
  // the wrong size and channel number 4 fail.
  EXPECT_EQ(LogLines(), (Lines{"SetChannel_C( ZImage img8, UINT nr ) fehlgeschlagen",
                               "SetChannel( ZImage img8, UINT nr ) fehlgeschlagen",
                               "SetChannel_C( ZImage img8, UINT nr ) fehlgeschlagen",
                               "SetChannel( ZImage img8, UINT nr ) fehlgeschlagen"}));
}

TEST_F(ZImageTest, CopiesNeverShareABuffer) {
  auto original = Counting(3, 3, 3);
  // The byte count is taken after the original exists, so the scope below must return exactly to
  // it.
  const int bytes = ImageBytesAllocated;
  {
    ZImage copy(*original);
    EXPECT_NE(copy.Pixels(), original->Pixels());
    copy.Pixels()[0] = 99;
    EXPECT_EQ(original->Pixels()[0], 0);
    ZImage assigned;
    assigned = copy;
    assigned = assigned;  // self-assignment keeps the pixels
    EXPECT_EQ(assigned.Pixels()[0], 99);
    ZImage moved(std::move(assigned));
    // A moved-from image has no buffer, so its destructor frees nothing a second time.
    EXPECT_EQ(assigned.Pixels(), nullptr);
    EXPECT_EQ(moved.Pixels()[0], 99);
    ZImage target(1, 1, 1, 0);
    target = std::move(moved);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_TRUE(target.Copy(&target));  // copying onto itself keeps the pixels
    EXPECT_EQ(target.Pixels()[0], 99);
    std::vector<ZImage> list;
    for (int i = 0; i < 5; ++i) list.push_back(*original);  // reallocation moves, never double-frees
  }
  EXPECT_EQ(ImageBytesAllocated, bytes);
  // Building from a pointer copies the source pixels; byte 8 of the counting image holds 8.
  ZImage fromPointer(original.get());
  EXPECT_EQ(fromPointer.Pixels()[8], 8);
  ZImage emptyCopy{ZImage()};
  EXPECT_FALSE(emptyCopy.IsValid());
}

TEST_F(ZImageTest, ImageBaseLogsStartAndEndAndReportsLeaks) {
  ::testing::internal::CaptureStderr();
  {
    // Creating an ImageBase writes its start line; destroying it writes its end line and reports
    // on stderr each image still alive.
    ImageBase base;
    EXPECT_EQ(LogLines(), Lines{"ImageBase gestartet"});
    ZImage transient(4, 4, 4, 0);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("nicht freigegeben"), std::string::npos)
      << "every image was gone before the shut-down";
  EXPECT_EQ(LogLines(), (Lines{"ImageBase gestartet", "ImageBase beendet"}));

  auto* base = new ImageBase();
  auto* leaked = new ZImage(2, 2, 1, 0);
  ::testing::internal::CaptureStderr();
  delete base;
  const std::string boxes = ::testing::internal::GetCapturedStderr();
  // The leaked 2x2 one-byte image accounts for the 4 bytes reported.
  EXPECT_NE(boxes.find("4 Bytes nicht freigegeben"), std::string::npos) << boxes;
  delete leaked;
  ImageBytesAllocated = baseline;  // ImageBase starts its count at 0
}

TEST_F(ZImageTest, OpenChoosesDepthAndTypeByContent) {
  std::vector<fixtures::Rgb> pixels(6, {200, 100, 50});
  std::vector<fixtures::Rgb> grey(256), colour(256);
  for (int i = 0; i < 256; ++i) {
    grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    colour[size_t(i)] = {uint8_t(i), 0, 0};
  }
  // Builds a 3x2 PNG of the given depth at 150 dpi; `wide` selects 16 bits per channel.
  auto png = [&](int d, bool wide, const std::string& name) {
    imaging::Image image = imaging::MakeImage(3, 2, d, wide);
    EXPECT_TRUE(imaging::SavePNG(dir / name, image.Ref(), 150, 150));
    return dir / name;
  };
  imaging::Image jpegSource = imaging::MakeImage(8, 8, 3, false);
  imaging::Image jpegGrey = imaging::MakeImage(8, 8, 1, false);
  struct Case {
    std::string path;
    int depth;
    ZImageType type;
  } cases[] = {
      {Write("rgb24.bmp", fixtures::MakeBmp(3, 2, 24, pixels)), 3, 0},
      {Write("rgb32.bmp", fixtures::MakeBmp(3, 2, 32, pixels)), 4, 0},
      {Write("grey8.bmp", fixtures::MakeBmp(3, 2, 8, {}, {1, 2, 3, 4, 5, 6}, grey)), 1, 0},
      {Write("colour8.bmp", fixtures::MakeBmp(3, 2, 8, {}, {1, 2, 3, 4, 5, 6}, colour)), 3, 0},
      {Write("mono.bmp", fixtures::MakeBmp(3, 2, 1, {}, {1, 0, 1, 0, 1, 0}, {{0, 0, 0}, {255, 255, 255}})), 0,
       0},
      {png(0, false, "mono.png"), 0, 0},
      {png(1, false, "grey.png"), 1, 0},
      {png(3, false, "rgb.png"), 3, 0},
      {png(4, false, "rgba.png"), 4, 0},
      {png(1, true, "grey16.png"), 1, 1},
      {png(3, true, "rgb16.png"), 3, 1},
      {png(4, true, "rgba16.png"), 4, 1},
      {Write("colour.jpg", imaging::EncodeJPEG(jpegSource.Ref(), 90)), 3, 0},
      {Write("grey.jpg", imaging::EncodeJPEG(jpegGrey.Ref(), 90)), 1, 0},
      {Write("symbol.tga", fixtures::MakeTga(3, 2, 32, pixels, std::vector<uint8_t>(6, 9), false)), 3, 0},
      {Write("named_wrongly.tga", fixtures::MakeBmp(3, 2, 24, pixels)), 3, 0},
      {Write("rgb.tif", fixtures::MakeTiff(3, 2, 8, 3, 2, Bytes(18, 5))), 3, 0},
      {Write("grey16.tif", fixtures::MakeTiff(3, 2, 16, 1, 1, Bytes(12, 5))), 1, 1},
      {Write("mono.tif", fixtures::MakeTiff(3, 2, 1, 1, 0, Bytes(2, 0x80))), 0, 0},
      {Write("mono.pcx", fixtures::MakePcx(3, 2, 1, 1, {}, {1, 0, 1, 0, 1, 0})), 0, 0},
      {Write("rgb.pcx", fixtures::MakePcx(3, 2, 3, 8, pixels)), 3, 0},
      {Write("colour8.pcx", fixtures::MakePcx(3, 2, 1, 8, {}, {1, 2, 3, 4, 5, 6}, colour)), 3, 0},
      {Write("grey.psd", fixtures::MakePsd(3, 2, 8, 1, {Bytes(6, 9)}, true)), 3, 0},
      {Write("rgb16.psd", fixtures::MakePsd(3, 2, 16, 3, {Bytes(12, 1), Bytes(12, 2), Bytes(12, 3)}, false)),
       3, 0},
      {Write("grey.pgm", fixtures::TextBytes("P5\n3 2\n255\n\1\2\3\4\5\6")), 3, 0},
      {Write("mono.pbm", fixtures::TextBytes("P1\n3 2\n1 0 1\n0 1 0\n")), 3, 0},
      {Write("mono.wbmp", fixtures::MakeWbmp(3, 2, {1, 0, 1, 0, 1, 0})), 3, 0},
  };
  // Depth and type depend on the content, not the extension. Paletted 8-bit BMPs give 1 when the
  // palette is grey and 3 otherwise; 16-bit PNG and TIFF give type 1, while 16-bit PSD gives type
  // 0; the PSD, PGM, PBM and WBMP cases all give 3; a BMP named .tga still opens as 3. Every
  // fixture is 3 pixels wide except the 8x8 JPEGs.
  for (const Case& c : cases) {
    ZImage image;
    ASSERT_TRUE(image.Open(c.path)) << c.path;
    EXPECT_EQ(image.Depth(), c.depth) << c.path;
    EXPECT_EQ(image.Type(), c.type) << c.path;
    EXPECT_EQ(image.Width(), c.path.find(".jpg") != std::string::npos ? 8 : 3) << c.path;
  }
  // The generic reader gives RGB or RGBA whatever the file holds.
  ZImage generic;
  // The flag chooses the output: true gives 4 channels even for a grey file, and false gives 3
  // channels of type 0 even for a 16-bit RGBA file.
  ASSERT_TRUE(generic.Open(dir / "grey.png", true));
  EXPECT_EQ(generic.Depth(), 4);
  ASSERT_TRUE(generic.Open(dir / "rgba16.png", false));
  EXPECT_EQ(generic.Depth(), 3);
  EXPECT_EQ(generic.Type(), 0);
  // Backslash paths are accepted.
  ASSERT_TRUE(generic.Open(dir.path() + "\\rgb24.bmp"));
  // None of the successful opens, including the one with a backslash path, writes to the log.
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ZImageTest, SavePngRoundTripKeepsPixelsAndResolution) {
  // Every depth and type is saved and reopened, except depth 0 with type 1. The bytes read back
  // must match, and so must the depth and type.
  for (int d : {0, 1, 3, 4}) {
    for (ZImageType t : {ZImageType(0), ZImageType(1)}) {
      if (d == 0 && t == 1) continue;
      auto image = Counting(8, 3, d, t, 5);
      const std::string path = dir / ("out" + std::to_string(d) + std::to_string(t) + ".png");
      ASSERT_TRUE(image->SavePNG(path)) << d << t;
      ZImage back;
      ASSERT_TRUE(back.Open(path)) << d << t;
      EXPECT_EQ(back.Depth(), d);
      EXPECT_EQ(back.Type(), t);
      ASSERT_EQ(back.BufferBytes(), image->BufferBytes());
      EXPECT_EQ(std::memcmp(back.Pixels(), image->Pixels(), size_t(image->BufferBytes())), 0) << d << t;
    }
  }
  ZImage withDpi;
  imaging::Image source = imaging::MakeImage(2, 2, 3, false);
  ASSERT_TRUE(imaging::SavePNG(dir / "dpi.png", source.Ref(), 300, 300));
  ASSERT_TRUE(withDpi.Open(dir / "dpi.png"));
  // Re-saving a 300 dpi file must keep its resolution in the new file.
  ASSERT_TRUE(withDpi.SavePNG(dir / "dpi2.png"));
  imaging::FileInfo info;
  ASSERT_TRUE(imaging::ReadFileInfo(dir / "dpi2.png", info));
  EXPECT_NEAR(info.dpiX, 300, 0.1);
  ZImage empty;
  // An empty image and a folder that does not exist both fail, and each logs one line.
  EXPECT_FALSE(empty.SavePNG(dir / "empty.png"));
  EXPECT_FALSE(withDpi.SavePNG(dir / "no/such/folder/x.png"));
  EXPECT_EQ(LogLines(), (Lines{"SavePNG( AnsiString filename ) fehlgeschlagen",
                               "SavePNG( AnsiString filename ) fehlgeschlagen"}));
}

TEST_F(ZImageTest, BadFilesFailWithOneLogLine) {
  imaging::Image big = imaging::MakeImage(32, 32, 3, false);
  for (size_t i = 0; i < big.pixels.size(); ++i) big.pixels[i] = uint8_t(i);
  Bytes jpeg = imaging::EncodeJPEG(big.Ref(), 90);
  jpeg.resize(jpeg.size() * 2 / 3);
  ASSERT_TRUE(imaging::SavePNG(dir / "good.png", big.Ref()));
  Bytes png = fixtures::ReadFile(dir / "good.png");
  png[0] = 0x88;
  Bytes zeroTga = fixtures::TgaHeader(2, 0, 0, 24, 0);
  // A valid TGA whose height byte is then set to 255 while the file holds data for 2 rows.
  Bytes lyingTga = fixtures::MakeTga(2, 2, 24, std::vector<fixtures::Rgb>(4, {1, 2, 3}), {}, false);
  lyingTga[14] = 0xFF;  // claims 255 rows, holds 2
  Bytes shortPcx = fixtures::MakePcx(30, 30, 3, 8, std::vector<fixtures::Rgb>(900, {1, 2, 3}));
  // Each fixture is cut short or damaged in a different way: a JPEG truncated to two thirds, a PNG
  // with a changed first byte, a TGA of size zero, a PCX cut to 300 bytes, a PSD one byte short, a
  // 4-channel PSD, a PPM header that asks for 30x20 but holds 3 bytes, and a missing file.
  shortPcx.resize(300);
  Bytes shortPsd = fixtures::MakePsd(3, 2, 8, 3, {Bytes(6, 1), Bytes(6, 2), Bytes(6, 3)}, false);
  shortPsd.resize(shortPsd.size() - 1);
  struct Case {
    std::string path;
  } cases[] = {{Write("truncated.jpg", jpeg)},
               {Write("wrong_header.png", png)},
               {Write("zero.tga", zeroTga)},
               {Write("lying.tga", lyingTga)},
               {Write("text.bmp", {'h', 'i'})},
               {Write("short.pcx", shortPcx)},
               {Write("short.psd", shortPsd)},
               {Write("cmyk.psd", fixtures::MakePsd(1, 1, 8, 4, {{1}, {2}, {3}, {4}}, false))},
               {Write("short.ppm", fixtures::TextBytes("P6\n30 20\n255\nabc"))},
               {dir / "missing.png"}};
  for (const Case& c : cases) {
    // Starts valid, so the check below shows that a failed Open clears the image.
    auto image = Counting(2, 2, 3);  // a failed open leaves the image empty
    ClearImageLog();
    EXPECT_FALSE(image->Open(c.path)) << c.path;
    EXPECT_FALSE(image->IsValid());
    EXPECT_EQ(LogLines(), Lines{"Open( AnsiString filename ) fehlgeschlagen"}) << c.path;
    ClearImageLog();
    // The RGBA overload logs its own signature line, exactly once.
    EXPECT_FALSE(image->Open(c.path, true)) << c.path;
    EXPECT_EQ(LogLines(), Lines{"Open( AnsiString filename, bool rgba ) fehlgeschlagen"}) << c.path;
  }
}

TEST_F(ZImageTest, PaintingResolvesColours) {
  ZImage rgba(4, 4, 4, 0);
  ASSERT_TRUE(rgba.FillRect(TRect(0, 0, 2, 2), clRed));
  // TColor red is stored with R first, and the alpha is set to 255.
  EXPECT_EQ(std::vector<BYTE>(rgba.Pixels(), rgba.Pixels() + 4), (std::vector<BYTE>{255, 0, 0, 255}));
  ASSERT_TRUE(rgba.FillRect(TRect(2, 2, 4, 4), clBtnFace));
  const TColor face = ColorToRGB(clBtnFace);
  // Pixel (2, 2) lies at row 2 * 16 bytes plus column 2 * 4 bytes.
  const BYTE* p = rgba.Pixels() + 2 * 16 + 2 * 4;
  EXPECT_EQ(std::vector<BYTE>(p, p + 4),
            (std::vector<BYTE>{BYTE(GetRValue(face)), BYTE(GetGValue(face)), BYTE(GetBValue(face)), 255}));
  // A rectangle fully outside the image fails and logs the only line checked below.
  EXPECT_FALSE(rgba.FillRect(TRect(10, 10, 20, 20), clRed));

  ZImage grey(9, 9, 1, 0);
  ASSERT_TRUE(grey.DrawEllipse(TPoint(4, 4), 3, 3, clWhite, true));
  EXPECT_EQ(grey.Pixels()[4 * 9 + 4], 255);
  EXPECT_EQ(grey.Pixels()[0], 0);
  ZImage bits(8, 1, 0, 0);
  // On a 1-bit image only bit 0 of the colour is used: 0x000001 sets the first four pixels, giving
  // 0xF0.
  ASSERT_TRUE(bits.FillRect(TRect(0, 0, 4, 1), 0x000001));
  EXPECT_EQ(bits.Pixels()[0], 0xF0);
  ASSERT_TRUE(bits.FillRect(TRect(0, 0, 2, 1), 0x0000FE));  // only the lowest bit counts
  // 0xFE has bit 0 clear, so the first two pixels are cleared: 0xF0 becomes 0x30.
  EXPECT_EQ(bits.Pixels()[0], 0x30);
  EXPECT_EQ(LogLines(), Lines{"FillRect( TRect r, TColor col ) fehlgeschlagen"});
}

TEST_F(ZImageTest, AlphaBlendRaisesAlphaAndLeavesImageOnFailure) {
  ZImage base(2, 2, 4, 0);  // black, alpha 0
  ZImage top(2, 2, 4, 0);
  for (int i = 0; i < 4; ++i) {
    BYTE* px = top.Pixels() + i * 4;
    px[0] = 255;
    px[3] = 128;
  }
  // With offset (-1, 1), only top pixel (1, 0) lands inside the base, at base pixel (0, 1), which
  // is byte 8. Red 255 at alpha 128 gives 128.
  ASSERT_TRUE(base.AlphaBlendRGBA(&top, -1, 1));
  // Only (0, 1) is covered: alpha raised to 128 first, so red is blended at 128/255.
  EXPECT_EQ(std::vector<BYTE>(base.Pixels() + 8, base.Pixels() + 12), (std::vector<BYTE>{128, 0, 0, 128}));
  EXPECT_EQ(base.Pixels()[3], 0);
  EXPECT_EQ(base.Pixels()[12 + 3], 0);

  ZImage rgb(2, 2, 3, 0);
  // The target must be RGBA and the top image must not be null. Each failure leaves the target
  // unchanged and logs one line.
  EXPECT_FALSE(rgb.AlphaBlendRGBA(&top, 0, 0));
  EXPECT_EQ(rgb.Pixels()[0], 0);
  EXPECT_FALSE(base.AlphaBlendRGBA(nullptr, 0, 0));
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(ZImageTest, ResizeKeepsLayoutAndRejectsEmptyTargets) {
  struct Case {
    int d;
    ZImageType t;
    UINT mode;
    TRect dst;
  } cases[] = {{3, 0, 17, TRect(0, 0, 7, 5)}, {4, 0, 14, TRect(0, 0, 2, 2)},  {4, 0, 14, TRect(0, 0, 8, 8)},
               {1, 1, 3, TRect(0, 0, 3, 9)},  {0, 0, 16, TRect(0, 0, 10, 2)}, {1, 0, 15, TRect(5, 5, 7, 6)}};
  for (const Case& c : cases) {
    ZImage image(4, 4, c.d, c.t);
    if (c.d > 0) std::memset(image.Pixels(), 0x5A, size_t(image.BufferBytes()));
    // Every depth and type, including 1-bit and 16-bit, must come out at the target size with its
    // depth and type unchanged. A flat 0x5A image must keep 0x5A at byte 0.
    ASSERT_TRUE(image.Resize(c.dst, TRect(), c.mode)) << c.d << " mode " << c.mode;
    EXPECT_EQ(image.Width(), c.dst.Width());
    EXPECT_EQ(image.Height(), c.dst.Height());
    EXPECT_EQ(image.Depth(), c.d);
    EXPECT_EQ(image.Type(), c.t);
    if (c.d > 0) {
      EXPECT_EQ(image.Pixels()[0], 0x5A) << "a flat image stays flat";
    }
  }
  ZImage image(4, 4, 3, 0);
  // The ROI selects the 2x2 source area, which is scaled up to the 4-pixel-wide target.
  std::unique_ptr<ZImage> part(image.Resize_C(TRect(0, 0, 4, 4), TRect(0, 0, 2, 2), 17));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Width(), 4);
  EXPECT_EQ(image.Resize_C(TRect(), TRect(), 17), nullptr);
  EXPECT_EQ(LogLines(), Lines{"Resize_C( TRect dst, TRect ROI, UINT mode ) fehlgeschlagen"});
}

TEST_F(ZImageTest, HsvToColourPacksRedInTheLowByte) {
  struct Case {
    HSVColor hsv;
    TColor colour;
  } cases[] = {{{120, 1, 255}, 0x00FF00}, {{0, 1, 255}, 0x0000FF},    {{240, 1, 255}, 0xFF0000},
               {{0, 0, 0}, 0x000000},     {{-120, 1, 255}, 0xFF0000}, {{60, 1, 255}, 0x00FFFF}};
  // Red sits in the low byte: hue 0 gives 0x0000FF and 240 gives 0xFF0000, and -120 wraps round to
  // 240. Hue 60 mixes red and green into 0x00FFFF, and value 0 gives black.
  for (const Case& c : cases) EXPECT_EQ(HSVToColor(c.hsv), c.colour) << c.hsv.h;
}

TEST_F(ZImageTest, BitmapsInAndOut) {
  ZImage rgb(3, 2, 3, 0);
  for (int i = 0; i < 18; ++i) rgb.Pixels()[i] = BYTE(i * 10);
  std::unique_ptr<TBitmap> bitmap(rgb.CreateBitmap(TRect()));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Width(), 3);
  // Pixel (1, 1) of a 3-wide RGB image starts at byte (1 * 3 + 1) * 3 = 12, which holds 120, 130,
  // 140.
  EXPECT_EQ(bitmap->Canvas()->Pixels(1, 1), RGB(120, 130, 140));
  ZImage back(bitmap.get(), TRect());
  EXPECT_EQ(back.Depth(), 3);
  EXPECT_EQ(std::memcmp(back.Pixels(), rgb.Pixels(), 18), 0);
  ZImage part(bitmap.get(), TRect(1, 0, 3, 1));
  EXPECT_EQ(part.Width(), 2);
  // Pixel 1 starts at byte 3, which holds 30.
  EXPECT_EQ(part.Pixels()[0], 30);

  // 1-bit images are drawn with bit 1 black; grey through the grey palette.
  ZImage bits(2, 1, 0, 0);
  bits.Pixels()[0] = 0x80;
  std::unique_ptr<TBitmap> mono(bits.CreateBitmap(TRect()));
  ASSERT_TRUE(mono);
  // Bit 1 is drawn black and bit 0 white.
  EXPECT_EQ(mono->Canvas()->Pixels(0, 0), clBlack);
  EXPECT_EQ(mono->Canvas()->Pixels(1, 0), clWhite);
  // An ROI draws that part only.
  std::unique_ptr<TBitmap> roi(rgb.CreateBitmap(TRect(2, 1, 3, 2)));
  ASSERT_TRUE(roi);
  EXPECT_EQ(roi->Width(), 1);
  EXPECT_EQ(roi->Canvas()->Pixels(0, 0), RGB(150, 160, 170));

  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(5, 5);
  target.Canvas()->Brush()->SetColor(clBlue);
  target.Canvas()->FillRect(TRect(0, 0, 5, 5));
  ZImage half(1, 1, 4, 0);
  half.Pixels()[0] = 255;
  half.Pixels()[3] = 128;
  ASSERT_TRUE(half.DrawToCanvas(target.Canvas(), 2, 2, TRect()));
  // Red at alpha 128 over blue gives red 128 and blue 255 * 127 / 255 = 127. Pixels outside the
  // 1x1 image keep the blue.
  EXPECT_EQ(target.Canvas()->Pixels(2, 2), RGB(128, 0, 127));
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clBlue);
  EXPECT_FALSE(half.DrawToCanvas(nullptr, 0, 0, TRect()));
  TBitmap emptyBitmap;
  ZImage none;
  EXPECT_FALSE(none.Copy(&emptyBitmap, TRect()));
}

TEST_F(ZImageTest, ConstructorFailureEndsTheProgram) {
  // Construction failures end the process with exit code 1 and a message, rather than leaving an
  // unusable object. A width of 0 and a null source are the two cases checked.
  EXPECT_EXIT({ ZImage impossible(0, 5, 3, 0); }, ::testing::ExitedWithCode(1),
              ::testing::HasSubstr(
                  "[Prozess wird beendet] ZImage( int w, int h, int d, ZImageType type ) fehlgeschlagen"));
  EXPECT_EXIT({ ZImage fromNothing(static_cast<ZImage*>(nullptr)); }, ::testing::ExitedWithCode(1),
              ::testing::HasSubstr("[Prozess wird beendet] ZImage( ZImage * src ) fehlgeschlagen"));
}

TEST_F(ZImageTest, ImageLogLinesAlsoGoToTheStartUpLogList) {
  TStringList list;
  // LogList is pointed at a local list and reset before the checks, so no later log line is
  // written into a list that no longer exists.
  LogList = &list;
  ZImage empty;
  EXPECT_EQ(empty.Clone(), nullptr);
  LogList = nullptr;
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "Clone( void ) fehlgeschlagen");
  EXPECT_EQ(LogLines(), Lines{"Clone( void ) fehlgeschlagen"});
  // With ImageLogging switched off, the failure is not written to log.txt.
  ImageLogging = false;
  EXPECT_EQ(empty.Clone(), nullptr);
  ImageLogging = true;
  EXPECT_EQ(LogLines().size(), 1u) << "logging switched off writes nothing";
}
