// Capture windows over the synthetic driver, the test pattern, and the capture library module.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture/Capture.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"
#include "tests/support/Pump.h"

using namespace capture;

namespace {

// Renders one frame into a tightly packed RGBA buffer: the stride passed is exactly PatternWidth *
// 4, so PixelAt can find row y at y * PatternWidth * 4 with no padding. The frame number changes
// the moving bar and the binary counter cells, as the first test shows.
std::vector<uint8_t> Pattern(unsigned frame) {
  std::vector<uint8_t> pixels(PatternWidth * PatternHeight * 4);
  RenderTestPattern(pixels.data(), PatternWidth, PatternHeight, PatternWidth * 4, frame);
  return pixels;
}

// Returns the four bytes of pixel (x, y) at offset (y * PatternWidth + x) * 4. Vector indexing
// here is unchecked, so callers must keep x and y inside the pattern.
const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
  return &pixels[(size_t(y) * PatternWidth + size_t(x)) * 4];
}

// The driver list is held outside any window and changed by SetInstalledDrivers. This fixture
// snapshots it before each test and restores it afterwards, so the fake drivers a test installs do
// not reach later tests.
class DriverList : public ::testing::Test {
 protected:
  void SetUp() override { saved = InstalledDrivers(); }
  void TearDown() override { SetInstalledDrivers(saved); }
  std::vector<DriverInfo> saved;
};

}  // namespace

// Checks fixed pixels of frame 0, that the white bar moves with the frame number, the binary frame
// counter, and that bad targets are left untouched.
TEST(CapturePattern, BarsMovingBarAndFrameCounter) {
  // Frame 100 is used because at (101, 10) the moving bar is white there but not in frame 0.
  const std::vector<uint8_t> first = Pattern(0), later = Pattern(100);
  struct Case {
    int x, y;
    std::vector<uint8_t> rgba;
  } cases[] = {
      {100, 10, {0, 255, 255, 255}},     // third bar: cyan
      {300, 10, {0, 0, 0, 255}},         // last bar: black
      {319, 190, {255, 255, 255, 255}},  // end of the grey ramp
      {10, 190, {7, 7, 7, 255}},         // near the start of the grey ramp
  };
  // Compares all four channels at once as vectors; streaming c.x names the failing case.
  for (const Case& c : cases)
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(first, c.x, c.y), PixelAt(first, c.x, c.y) + 4), c.rgba) << c.x;
  // The white bar moves with the frame number.
  EXPECT_EQ(PixelAt(later, 101, 10)[0], 255);
  // Green is checked as well, so the pixel must be white and not merely some red colour.
  EXPECT_EQ(PixelAt(later, 101, 10)[1], 255);
  EXPECT_EQ(PixelAt(first, 101, 10)[0], 0);
  // Frame 5 in binary along the bottom: cells of bits 0 and 2 bright, bit 1 dark.
  const std::vector<uint8_t> five = Pattern(5);
  // Counter cells sit 20 pixels apart from the right: x 310 is bit 0, 290 is bit 1 and 270 is bit
  // 2. Five is binary 101, so the outer two read 220 and the middle one reads 30.
  EXPECT_EQ(PixelAt(five, 310, 230)[0], 220);
  EXPECT_EQ(PixelAt(five, 290, 230)[0], 30);
  EXPECT_EQ(PixelAt(five, 270, 230)[0], 220);
  // A bad target is left alone.
  RenderTestPattern(nullptr, 10, 10, 40, 0);
  // The buffer is prefilled so any write to it would show.
  uint8_t small[4] = {1, 2, 3, 4};
  // A 2-pixel row needs 8 bytes, but the stride is 4, so the call must refuse and leave small[0]
  // at 1.
  RenderTestPattern(small, 2, 1, 4, 0);  // stride shorter than a row
  EXPECT_EQ(small[0], 1);
}

// Index 0 of the default list is the synthetic driver. Indices past the end or negative fail, an
// empty list fails even for 0, and an installed list is indexed in its given order.
TEST_F(DriverList, DescriptionsOfInstalledDrivers) {
  std::string name, version;
  ASSERT_TRUE(GetDriverDescription(0, name, version));
  EXPECT_EQ(name, "Test pattern camera");
  EXPECT_FALSE(GetDriverDescription(1, name, version));
  EXPECT_FALSE(GetDriverDescription(-1, name, version));
  SetInstalledDrivers({});
  EXPECT_FALSE(GetDriverDescription(0, name, version));
  // The third and fourth fields become the image size after a connect, and the last says whether a
  // connect is accepted, as the next test shows.
  SetInstalledDrivers({{"A", "1", 10, 10, true}, {"B", "2", 20, 20, true}});
  ASSERT_TRUE(GetDriverDescription(1, name, version));
  EXPECT_EQ(name + "/" + version, "B/2");
}

// Drives a window with no parent and no event loop through create, connect, manual preview frames,
// disconnect and destroy. After that, every call on the dead handle must fail.
TEST_F(DriverList, WindowStateWithoutGui) {
  SetInstalledDrivers({{"A", "1", 64, 48, true}, {"Refuses", "1", 64, 48, false}});
  CaptureWindow* window = CreateCaptureWindow("Test", nullptr, 0, 0, 320, 200, 1);
  ASSERT_TRUE(IsCaptureWindow(window));
  int w = 0, h = 0;
  ASSERT_TRUE(GetWindowSize(window, w, h));
  // Packs both sizes into one comparison: a width of 320 and a height of 200 give 320 * 1000 + 200
  // = 320200.
  EXPECT_EQ(w * 1000 + h, 320200);
  CaptureStatus status;
  ASSERT_TRUE(GetStatus(window, status));
  // A value of -1 means that no driver is connected.
  EXPECT_EQ(status.connectedDriver, -1);

  // Index 2 lies past the two installed drivers; driver 1 was installed with its accept flag
  // false.
  EXPECT_FALSE(DriverConnect(window, 2));
  EXPECT_FALSE(DriverConnect(window, 1));  // refuses
  ASSERT_TRUE(DriverConnect(window, 0));
  ASSERT_TRUE(GetStatus(window, status));
  EXPECT_EQ(status.connectedDriver, 0);
  // The image size comes from the driver's entry (64 x 48), not from the 320 x 200 window.
  EXPECT_EQ(status.imageWidth, 64);
  EXPECT_EQ(status.imageHeight, 48);
  // AdvancePreview renders only while preview is on. The failed call adds no frame, so the count
  // below is exactly 2.
  EXPECT_FALSE(AdvancePreview(window)) << "no preview yet";
  ASSERT_TRUE(SetPreview(window, true));
  ASSERT_TRUE(SetPreviewRate(window, 33));
  ASSERT_TRUE(SetScale(window, true));
  EXPECT_TRUE(AdvancePreview(window));
  EXPECT_TRUE(AdvancePreview(window));
  EXPECT_EQ(PreviewFrameCount(window), 2u);
  ASSERT_TRUE(GetStatus(window, status));
  EXPECT_TRUE(status.previewing && status.scaled);
  EXPECT_EQ(status.previewRateMs, 33);
  // A rate of zero is rejected.
  EXPECT_FALSE(SetPreviewRate(window, 0));
  ASSERT_TRUE(SetWindowSize(window, 64, 48));
  // A disconnect also ends preview: AdvancePreview fails afterwards even though preview was
  // switched on.
  ASSERT_TRUE(DriverDisconnect(window));
  EXPECT_FALSE(DriverDisconnect(window)) << "nothing left to disconnect";
  EXPECT_FALSE(AdvancePreview(window));

  // The stale pointer is passed on purpose: each entry point must recognise a destroyed window and
  // refuse it.
  DestroyCaptureWindow(window);
  EXPECT_FALSE(IsCaptureWindow(window));
  EXPECT_FALSE(DriverConnect(window, 0));
  EXPECT_FALSE(SetPreview(window, true));
  EXPECT_FALSE(GetStatus(window, status));
  DestroyCaptureWindow(window);  // twice: ignored
  EXPECT_FALSE(IsCaptureWindow(nullptr));
}

// Uses a real form and the GUI loop. The preview timer, not manual calls, must produce frames. The
// window must appear as a native child at its requested geometry, and switching preview off must
// stop the frames.
TEST_F(DriverList, PreviewRunsOnTheGuiLoopInsideItsParent) {
  Application->Initialize();
  auto* form = new TForm(Application);
  form->SetBounds(0, 0, 400, 300);
  form->Show();
  // The position (5, 6) and size 320 x 240 are relative to the form; the child-geometry search
  // below looks for exactly this rectangle.
  CaptureWindow* window = CreateCaptureWindow("Preview", form, 5, 6, 320, 240, 1);
  ASSERT_TRUE(DriverConnect(window, 0));
  // A 5 ms rate lets several frames arrive well within the pump's limit.
  ASSERT_TRUE(SetPreviewRate(window, 5));
  ASSERT_TRUE(SetPreview(window, true));
  // The preview timer shows a few frames.
  EXPECT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return PreviewFrameCount(window) >= 3; }))
      << PreviewFrameCount(window) << " frames shown";
  bool childFound = false;
  // Qt's findChildren searches recursively by default, so the capture widget is found however
  // deeply it is nested.
  for (QWidget* child : NativeWidget(form)->findChildren<QWidget*>())
    if (child->geometry() == QRect(5, 6, 320, 240)) childFound = true;
  EXPECT_TRUE(childFound);
  ASSERT_TRUE(SetPreview(window, false));
  // Frame count snapshot after stopping. The 20 rounds of message processing give a still-running
  // timer chances to fire, so an unchanged count shows it stopped.
  const unsigned stopped = PreviewFrameCount(window);
  for (int pass = 0; pass < 20; ++pass) Application->ProcessMessages();
  EXPECT_EQ(PreviewFrameCount(window), stopped);
  DestroyCaptureWindow(window);
  delete form;
}

// Loads the capture library and uses it only through its exported C functions. The camera list
// comes from RT_CAPTURE_DEVICES, a semicolon-separated list of names, and is read again on each
// count call, as the end of the test shows.
TEST(CaptureModule, SyntheticCamerasThroughTheEntryPoints) {
  // The last argument 1 overwrites any value already set.
  setenv("RT_CAPTURE_DEVICES", "Cam A;Cam B", 1);
  TModuleHandle module = LoadModule(std::string(RT_BIN_DIR) + "/libescapi.so");
  ASSERT_NE(module, nullptr) << ModuleError();
  // Each symbol is cast to its typed function pointer. A missing symbol gives null and fails the
  // check below before any call is made.
  auto count = reinterpret_cast<CountCaptureDevicesFn>(GetModuleSymbol(module, "countCaptureDevices"));
  auto init = reinterpret_cast<InitCaptureFn>(GetModuleSymbol(module, "initCapture"));
  auto deinit = reinterpret_cast<DeinitCaptureFn>(GetModuleSymbol(module, "deinitCapture"));
  auto request = reinterpret_cast<DoCaptureFn>(GetModuleSymbol(module, "doCapture"));
  auto done = reinterpret_cast<IsCaptureDoneFn>(GetModuleSymbol(module, "isCaptureDone"));
  auto name = reinterpret_cast<GetCaptureDeviceNameFn>(GetModuleSymbol(module, "getCaptureDeviceName"));
  auto version = reinterpret_cast<CaptureLibraryVersionFn>(GetModuleSymbol(module, "ESCAPIDLLVersion"));
  auto hold = reinterpret_cast<HoldCaptureFn>(GetModuleSymbol(module, "holdCapture"));
  ASSERT_TRUE(count && init && deinit && request && done && name && version && hold);
  ASSERT_NE(GetModuleSymbol(module, "initCOM"), nullptr);

  EXPECT_EQ(version(), 0x200);
  ASSERT_EQ(count(), 2);
  char text[8];
  // Names are copied into the given buffer with room kept for the terminator: "Cam B" fits in 8
  // bytes.
  name(1, text, sizeof text);
  EXPECT_STREQ(text, "Cam B");
  // A buffer size of 4 leaves three characters plus the terminator.
  name(0, text, 4);  // cut to the buffer
  EXPECT_STREQ(text, "Cam");
  // An index past the last camera gives an empty string.
  name(7, text, sizeof text);
  EXPECT_STREQ(text, "");

  // One int per pixel, so the buffer holds PatternWidth * PatternHeight * 4 bytes, which is
  // exactly the RGBA pattern's size for the memcmp checks below.
  std::vector<int> buffer(PatternWidth * PatternHeight, 0);
  CaptureParameters parameters{buffer.data(), PatternWidth, PatternHeight};
  CaptureParameters noBuffer{nullptr, PatternWidth, PatternHeight};
  // Init returns 0 for a missing buffer and for a device index past the list (9). It returns 1 on
  // success.
  EXPECT_EQ(init(0, &noBuffer), 0);
  EXPECT_EQ(init(9, &parameters), 0);
  ASSERT_EQ(init(1, &parameters), 1);
  // While held, a request stays pending and isCaptureDone reports 0. After release, the frame
  // completes asynchronously, so WaitUntil polls for it.
  hold(1);
  request(1);
  EXPECT_EQ(done(1), 0) << "held frames do not complete";
  hold(0);
  ASSERT_TRUE(testpump::WaitUntil([&] { return done(1) == 1; }));
  // The first completed frame is pattern frame 0 and the next is frame 1, so each request advances
  // the frame number by one.
  const std::vector<uint8_t> expected = Pattern(0);
  EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), expected.size()), 0);
  request(1);
  ASSERT_TRUE(testpump::WaitUntil([&] { return done(1) == 1; }));
  const std::vector<uint8_t> second = Pattern(1);
  EXPECT_EQ(std::memcmp(buffer.data(), second.data(), second.size()), 0);
  // The second deinit is ignored. After it, a request never completes.
  deinit(1);
  deinit(1);  // twice: ignored
  request(1);
  EXPECT_EQ(done(1), 0) << "a stopped camera takes no requests";

  // An empty variable means no cameras. Once it is unset, one default device is listed, whose name
  // is cut to seven characters by the 8-byte buffer.
  setenv("RT_CAPTURE_DEVICES", "", 1);
  EXPECT_EQ(count(), 0);
  unsetenv("RT_CAPTURE_DEVICES");
  EXPECT_EQ(count(), 1);
  name(0, text, sizeof text);
  EXPECT_STREQ(text, "Syntek ");
}
