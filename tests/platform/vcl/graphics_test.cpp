// Bitmaps and the canvas: pixel layout, drawing rules, text metrics, files and streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace {

// Tests bitmap and canvas behaviour on a fixture that initialises the application and gives each
// test a fresh 20×10 32-bit bitmap whose new pixels are white. Pixels are read back both through
// the canvas and as raw scan-line bytes. A parameterised table of cover cases checks where drawing
// stops. Further tests cover text metrics, transparent drawing, the system colour table, BMP file
// and stream round trips, load failures, and assignment that shares pixels until either side is
// written. A Qt thread-pool check is compiled only under the thread sanitizer.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(20, 10);
  }
  TBitmap bitmap;
};

TEST_F(GraphicsTest, NewPixelsAreWhiteAndColoursAreRedLow) {
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clWhite);
  bitmap.Canvas()->SetPixels(3, 4, 0x123456);
  EXPECT_EQ(bitmap.Canvas()->Pixels(3, 4), 0x123456);
  // Pixel (3,4) starts at byte 3 * 4 = 12 of row 4. Red sits in the colour's low byte, so 0x123456
  // is red 0x56, green 0x34 and blue 0x12, stored as 0x12, 0x34, 0x56.
  auto* row = static_cast<uint8_t*>(bitmap.ScanLine(4));
  // B, G, R, X in memory, as a 32-bit device-independent bitmap stores them.
  EXPECT_EQ(row[3 * 4 + 0], 0x12);
  EXPECT_EQ(row[3 * 4 + 1], 0x34);
  EXPECT_EQ(row[3 * 4 + 2], 0x56);
}

TEST_F(GraphicsTest, ScanLineWritesShowThroughTheCanvas) {
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    TBitmap b;
    b.SetPixelFormat(format);
    b.SetSize(5, 3);
    // Column 4 starts at byte 12 in 24-bit rows and at byte 16 in 32-bit rows.
    int bytes = format == pf24bit ? 3 : 4;
    auto* row = static_cast<uint8_t*>(b.ScanLine(2));
    row[4 * bytes + 0] = 0x30;  // blue
    row[4 * bytes + 1] = 0x20;  // green
    row[4 * bytes + 2] = 0x10;  // red
    // RGB puts red in the low byte, so the match shows the canvas reads blue, green, red order in
    // both formats.
    EXPECT_EQ(b.Canvas()->Pixels(4, 2), RGB(0x10, 0x20, 0x30)) << "format " << format;
  }
}

TEST_F(GraphicsTest, BadAccessIsCaughtOrIgnored) {
  // Rows outside 0..9 raise, while canvas reads off the bitmap return CLR_INVALID and off-bitmap
  // writes are dropped without raising.
  EXPECT_THROW(bitmap.ScanLine(10), Exception);
  EXPECT_THROW(bitmap.ScanLine(-1), Exception);
  EXPECT_EQ(bitmap.Canvas()->Pixels(20, 0), CLR_INVALID);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, -1), CLR_INVALID);
  bitmap.Canvas()->SetPixels(-1, 50, clRed);  // ignored
  // A bitmap that was never sized accepts drawing on its canvas and stays empty.
  TBitmap empty;
  empty.Canvas()->FillRect(TRect(0, 0, 5, 5));  // nothing to draw on
  EXPECT_TRUE(empty.Empty());
}

TEST_F(GraphicsTest, ResizingKeepsThePixelsThatFit) {
  bitmap.Canvas()->SetPixels(1, 1, clRed);
  // Growing to 40×30 keeps the red pixel at (1,1), and the new corner at (39,29) is filled white.
  bitmap.SetSize(40, 30);
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(bitmap.Canvas()->Pixels(39, 29), clWhite);
}

// Which pixels a drawing operation covers: right and bottom edges are outside, as the class library has it.
struct CoverCase {
  // Labels the case in failure output and names the instantiated test.
  const char* name;
  std::function<void(TCanvas*)> draw;
  // This pixel must turn red, while the outside pixel must stay white.
  TPoint inside;
  TPoint outside;
};

// Googletest finds this overload by argument-dependent lookup, so failures print the case name
// rather than raw bytes.
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class Coverage : public GraphicsTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(Coverage, CoversExactlyItsPixels) {
  TCanvas* c = bitmap.Canvas();
  // Brush and pen are both red, so fills and outlines both count as covering a pixel.
  c->Brush()->SetColor(clRed);
  c->Pen()->SetColor(clRed);
  GetParam().draw(c);
  EXPECT_EQ(c->Pixels(GetParam().inside.X, GetParam().inside.Y), clRed);
  EXPECT_EQ(c->Pixels(GetParam().outside.X, GetParam().outside.Y), clWhite);
}

// For example, FillRect(2,2,6,5) covers x 2..5 and y 2..4, so (5,4) is red while (6,4) and (2,5)
// stay white. Rectangle(1,1,8,6) outlines x 7 but not x 8.
INSTANTIATE_TEST_SUITE_P(
    Canvas, Coverage,
    ::testing::Values(
        CoverCase{"FillRectLastColumn", [](TCanvas* c) { c->FillRect(TRect(2, 2, 6, 5)); }, {5, 4}, {6, 4}},
        CoverCase{"FillRectLastRow", [](TCanvas* c) { c->FillRect(TRect(2, 2, 6, 5)); }, {2, 4}, {2, 5}},
        CoverCase{"RectangleOutlineRight", [](TCanvas* c) { c->Rectangle(1, 1, 8, 6); }, {7, 3}, {8, 3}},
        CoverCase{"RectangleOutlineBottom", [](TCanvas* c) { c->Rectangle(1, 1, 8, 6); }, {4, 5}, {4, 6}},
        CoverCase{"LineToExcludesEndPoint",
                  [](TCanvas* c) {
                    c->MoveTo(5, 8);
                    // The line reaches x 14 and stops before its end point at 15.
                    c->LineTo(15, 8);
                  },
                  {14, 8},
                  {15, 8}},
        CoverCase{"VerticalLine",
                  [](TCanvas* c) {
                    c->MoveTo(3, 0);
                    c->LineTo(3, 9);
                  },
                  {3, 8},
                  {3, 9}},
        CoverCase{"EllipseInsideItsBox", [](TCanvas* c) { c->Ellipse(0, 0, 10, 10); }, {5, 5}, {10, 5}},
        CoverCase{"PolygonFilled",
                  [](TCanvas* c) {
                    // The corners sit above the top edge, so only the visible part is filled;
                    // (15,5) lies right of x 10.
                    c->Polygon({{0, -1}, {10, -1}, {10, 9}, {0, 9}});
                  },
                  {5, 5},
                  {15, 5}},
        CoverCase{"ClearPenFillsOnly",
                  [](TCanvas* c) {
                    // With no outline, the rectangle still fills x and y 2..5.
                    c->Pen()->SetStyle(psClear);
                    c->Rectangle(2, 2, 6, 6);
                  },
                  {5, 5},
                  {6, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicsTest, TextOutFillsItsCellWithASolidBrushAndNotWithAClearOne) {
  TCanvas* c = bitmap.Canvas();
  // The canvas pointer fetched before the resize is still used afterwards, and 40 rows fit both
  // text lines.
  bitmap.SetSize(200, 40);
  c->Font()->SetName("Verdana");
  c->Font()->SetHeight(16);
  c->Font()->SetColor(clWhite);
  c->Brush()->SetColor(clBlue);
  // The dots sit low in the text cell, so (1,1) shows only the background the blue brush paints.
  c->TextOut(0, 0, "...");
  EXPECT_EQ(c->Pixels(1, 1), clBlue) << "opaque background";
  // With a clear brush no background is painted, so (1,21) keeps the bitmap's white.
  c->Brush()->SetStyle(bsClear);
  c->TextOut(0, 20, "...");
  EXPECT_EQ(c->Pixels(1, 21), clWhite) << "the background stays";
  // TextOut moves the pen to the end of the text: x advances by the text width and y stays at 20.
  EXPECT_EQ(c->PenPos(), TPoint(c->TextWidth("..."), 20));
}

TEST_F(GraphicsTest, TextMetricsGrowWithTextAndFont) {
  TCanvas* c = bitmap.Canvas();
  c->Font()->SetName("Verdana");
  // Negative heights are in pixels, and a larger magnitude gives a larger font.
  c->Font()->SetHeight(-11);
  int small = c->TextWidth("Analyzer");
  EXPECT_GT(small, 0);
  EXPECT_GT(c->TextWidth("Analyzer Analyzer"), small);
  EXPECT_EQ(c->TextWidth(""), 0);
  int smallHeight = c->TextHeight("Ag");
  c->Font()->SetHeight(-24);
  EXPECT_GT(c->TextWidth("Analyzer"), small);
  EXPECT_GT(c->TextHeight("Ag"), smallHeight);
  // Twelve points comes back as a height of -16, which matches 12 * 96 / 72 at 96 pixels an inch.
  c->Font()->SetSize(12);
  EXPECT_EQ(c->Font()->Height(), -16);
  EXPECT_EQ(c->Font()->Size(), 12);
}

TEST_F(GraphicsTest, TransparentDrawSkipsTheTransparentColour) {
  TBitmap sprite;
  sprite.SetSize(4, 4);
  sprite.Canvas()->Brush()->SetColor(clBlack);
  sprite.Canvas()->FillRect(TRect(0, 0, 4, 4));
  sprite.Canvas()->SetPixels(1, 1, clLime);
  sprite.SetTransparent(true);  // the bottom-left pixel (black) is the transparent colour
  // Black pixels are skipped, so (0,0) keeps the white underneath while the lime pixel is copied.
  bitmap.Canvas()->Draw(0, 0, &sprite);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clLime);
  // The 4×4 sprite is doubled into 8×8 at x 10. Source pixel (1,1) covers (12..13, 2..3), and
  // (10,7) maps to black source pixel (0,3), so it stays white.
  bitmap.Canvas()->StretchDraw(TRect(10, 0, 18, 8), &sprite);
  EXPECT_EQ(bitmap.Canvas()->Pixels(12, 2), clLime);
  EXPECT_EQ(bitmap.Canvas()->Pixels(10, 7), clWhite);
}

TEST_F(GraphicsTest, SystemColoursResolveThroughTheFixedTable) {
  EXPECT_EQ(ColorToRGB(clScrollBar), 0xC8D0D4);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_NE(ColorToRGB(clWindowFrame), clBlack);
  EXPECT_EQ(ColorToRGB(clSkyBlue), 0xF0CAA6);
  // A fill with a system colour stores the resolved RGB, not the system colour value.
  bitmap.Canvas()->Brush()->SetColor(clBtnFace);
  bitmap.Canvas()->FillRect(TRect(0, 0, 2, 2));
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), ColorToRGB(clBtnFace));
}

TEST_F(GraphicsTest, BitmapFileAndStreamRoundTrip) {
  bitmap.Canvas()->SetPixels(7, 3, RGB(10, 200, 30));
  std::string path = (std::filesystem::temp_directory_path() / "vcl_graphics_test.bmp").string();
  bitmap.SaveToFile(path);
  TBitmap loaded;
  loaded.LoadFromFile(path);
  // The file is removed before the checks, so a failing check leaves no temporary file behind.
  std::remove(path.c_str());
  EXPECT_EQ(loaded.Width(), 20);
  EXPECT_EQ(loaded.Height(), 10);
  EXPECT_EQ(loaded.Canvas()->Pixels(7, 3), RGB(10, 200, 30));

  TMemoryStream stream;
  bitmap.SaveToStream(&stream);
  auto* bytes = static_cast<const char*>(stream.Memory());
  // A BMP starts with a 14-byte file header and a 40-byte info header, so more than 54 bytes means
  // pixel data follows.
  ASSERT_GT(stream.Size(), 54);
  EXPECT_EQ(std::string(bytes, 2), "BM");
  // Loading reads from the current position, and saving left it past the data.
  stream.SetPosition(0);
  TBitmap fromStream;
  fromStream.LoadFromStream(&stream);
  EXPECT_EQ(fromStream.Canvas()->Pixels(7, 3), RGB(10, 200, 30));
}

// A picture is read in the format its suffix names, and by its contents when the suffix misnames
// the format or names none.
TEST_F(GraphicsTest, APictureIsReadWhateverItsSuffixSays) {
  bitmap.Canvas()->SetPixels(4, 2, RGB(200, 10, 60));
  // The names cover a matching suffix, an upper-case one, a wrong one and none at all.
  for (const char* name : {"vcl_suffix.bmp", "vcl_suffix.BMP", "vcl_suffix.jpg", "vcl_suffix"}) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);  // BMP contents under every name
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // The file is written with stdio, so every name holds identical BMP bytes.
    std::fwrite(stream.Memory(), 1, size_t(stream.Size()), f);
    std::fclose(f);
    TBitmap loaded;
    EXPECT_NO_THROW(loaded.LoadFromFile(path)) << name;
    std::remove(path.c_str());
    EXPECT_EQ(loaded.Width(), 20) << name;
    EXPECT_EQ(loaded.Canvas()->Pixels(4, 2), RGB(200, 10, 60)) << name;
  }
}

TEST_F(GraphicsTest, LoadingAMissingOrCorruptFileRaisesAndKeepsThePicture) {
  TPicture picture;
  picture.Bitmap()->SetSize(3, 3);
  EXPECT_THROW(picture.LoadFromFile("/nonexistent/Images/Splash_3.jpg"), Exception);
  std::string path = (std::filesystem::temp_directory_path() / "vcl_corrupt.bmp").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  // The "BM" signature passes, but the bytes after it are no valid header.
  std::fputs("BMnot really a bitmap", f);
  std::fclose(f);
  EXPECT_THROW(picture.LoadFromFile(path), Exception);
  std::remove(path.c_str());
  // Both failed loads leave the earlier 3×3 bitmap in place.
  EXPECT_EQ(picture.Width(), 3);
}

TEST_F(GraphicsTest, AssignCopiesPixelsAndTransparency) {
  bitmap.Canvas()->SetPixels(0, 0, clRed);
  bitmap.SetTransparent(true);
  TBitmap copy;
  copy.Assign(&bitmap);
  bitmap.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(copy.Canvas()->Pixels(0, 0), clRed);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
  // Assigning null empties the bitmap rather than raising.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

// A copy shares the source's pixels until one of them is written: every way of writing gives the
// written side its own pixels and leaves the other as it was.
TEST_F(GraphicsTest, AssignedCopiesStayApartWhicheverSideIsWritten) {
  const std::pair<const char*, std::function<void(TBitmap&)>> writes[] = {
      {"pixel", [](TBitmap& b) { b.Canvas()->SetPixels(0, 0, clBlue); }},
      {"fill",
       [](TBitmap& b) {
         b.Canvas()->Brush()->SetColor(clBlue);
         b.Canvas()->FillRect(TRect(0, 0, 2, 2));
       }},
      {"scan line", [](TBitmap& b) { static_cast<uint32_t*>(b.ScanLine(0))[0] = 0xFF0000FFu; }},
  };
  for (const auto& [name, write] : writes)
    for (bool writeSource : {true, false}) {
      // The source is reset each round because an earlier round may have written blue into it.
      bitmap.Canvas()->SetPixels(0, 0, clRed);
      TBitmap copy;
      copy.Assign(&bitmap);
      write(writeSource ? bitmap : copy);
      EXPECT_EQ((writeSource ? copy : bitmap).Canvas()->Pixels(0, 0), clRed) << name << writeSource;
      EXPECT_EQ((writeSource ? bitmap : copy).Canvas()->Pixels(0, 0), clBlue) << name << writeSource;
    }
}

#if defined(__SANITIZE_THREAD__)
// Threads of this process that Qt's thread pool started (the kernel keeps 15 characters of a name).
int PooledThreads() {
  int count = 0;
  // Each entry is one thread of this process, and its comm file holds the thread's name.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "Thread (pooled)") ++count;
  }
  return count;
}

// Under the thread sanitizer Qt's image work runs on the thread that asks for it: a large bitmap
// changes format with every row converted, and Qt's thread pool has started no thread.
TEST_F(GraphicsTest, LargeImageWorkStaysOnTheCallingThreadUnderTheThreadSanitizer) {
  constexpr int Width = 1024, Height = 768;
  bitmap.SetSize(Width, Height);
  bitmap.Canvas()->Brush()->SetColor(clRed);
  bitmap.Canvas()->FillRect(TRect(0, 0, Width, Height));
  // Changing from 32 to 24 bits converts every row of the red bitmap.
  bitmap.SetPixelFormat(pf24bit);
  // Checking the last column of every row makes a missed row fail with its own number.
  for (int y = 0; y < Height; ++y) ASSERT_EQ(bitmap.Canvas()->Pixels(Width - 1, y), clRed) << "row " << y;
  // Counting happens after the work, so any pool thread that the conversion started would be seen.
  EXPECT_EQ(PooledThreads(), 0);
}
#endif

}  // namespace
