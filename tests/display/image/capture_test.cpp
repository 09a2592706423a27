// Camera capture: the preview window (TCap) and the capture library adapter (VideoCapture).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/C_cap.h"
#include "display/Videocapture.h"
#include "platform/capture/Capture.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "tests/platform/imaging/Fixtures.h"
#include "tests/support/Pump.h"

namespace {

using capture::DriverInfo;

// Each TCap test gets a fresh form holding a 160x120 panel at (10, 10) as the preview's parent,
// and the installed-driver list is saved so that tests may replace it.
class TCapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before any test changes the driver list; TearDown puts it back, so later tests see the
    // original drivers again.
    saved = capture::InstalledDrivers();
    Application->Initialize();
    form = new TForm(Application);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 160, 120);
  }
  void TearDown() override {
    delete form;
    capture::SetInstalledDrivers(saved);
  }
  // A failed status query is reported as a non-fatal failure and the default-constructed status is
  // returned, so the caller's own checks fail as well.
  capture::CaptureStatus Status(const TCap& cap) {
    capture::CaptureStatus status;
    EXPECT_TRUE(capture::GetStatus(cap.CaptureWindow(), status));
    return status;
  }
  std::vector<DriverInfo> saved;
  TForm* form = nullptr;
  TPanel* panel = nullptr;
};

// The capture library of the program folder, with its camera list set for the test.
class VideoCaptureTest : public ::testing::Test {
 protected:
  // The capture library is loaded from the build output folder, and the simulated camera list is
  // set to the one name that FindDevice must match.
  void SetUp() override {
    SetProgramFolder(std::string(RT_BIN_DIR) + "/");
    setenv("RT_CAPTURE_DEVICES", "Syntek STK1160", 1);
  }
  void TearDown() override {
    // Releases any hold a failed test left switched on, so the next test's frames can arrive.
    Hold(0);
    unsetenv("RT_CAPTURE_DEVICES");
  }
  // Calls the library's hold switch directly. While it is on (1), a requested frame is kept back;
  // while it is off (0), frames complete.
  static void Hold(int on) {
    auto hold = reinterpret_cast<capture::HoldCaptureFn>(
        GetModuleSymbol(LoadModule(std::string(RT_BIN_DIR) + "/libescapi.so"), "holdCapture"));
    // An ASSERT inside a void helper only returns from the helper. The calling test carries on,
    // already marked as failed.
    ASSERT_NE(hold, nullptr);
    hold(on);
  }
  // Grabs until a frame arrived; true when the frame changed.
  static bool GrabUntilChanged(VideoCapture& video) {
    // The whole buffer is copied before the loop, so a change in any byte counts as a new frame.
    std::vector<BYTE> before(video.Frame()->Pixels(), video.Frame()->Pixels() + video.Frame()->BufferBytes());
    // Grabs again and again until the pixels differ or the wait gives up; the result is the answer
    // WaitUntil gives.
    return testpump::WaitUntil([&] {
      video.GrabFrame();
      return std::memcmp(before.data(), video.Frame()->Pixels(), before.size()) != 0;
    });
  }
};

// The frame number `frame` that the simulated camera is expected to deliver: 320x240 RGBA with a
// row stride of 320 * 4 = 1280 bytes, used to check that GrabFrame copied it unchanged.
std::vector<uint8_t> Pattern(unsigned frame) {
  std::vector<uint8_t> pixels(320 * 240 * 4);
  capture::RenderTestPattern(pixels.data(), 320, 240, 320 * 4, frame);
  return pixels;
}

}  // namespace

TEST_F(TCapTest, ListDriversNamesAndIndices) {
  struct Case {
    std::vector<DriverInfo> drivers;
    std::vector<std::string> texts;
  } cases[] = {
      {{}, {}},
      {{{"Cam A", "2.1"}}, {"Cam A, 2.1"}},
      {{{"Cam A", "2.1"}, {"Cam B", ""}}, {"Cam A, 2.1", "Cam B, "}},
      {{{std::string(100, 'n'), std::string(90, 'v')}}, {std::string(79, 'n') + ", " + std::string(79, 'v')}},
  };
  // Each case installs its own drivers and builds a new TCap, so a listing shows only that case.
  // An entry reads "name, version", with each part cut to 79 characters: a 100-character name and
  // a 90-character version give 79 + ", " + 79. The object stored with each entry is its driver
  // index, not a pointer.
  for (const Case& c : cases) {
    capture::SetInstalledDrivers(c.drivers);
    TCap cap(panel);
    EXPECT_EQ(cap.ListDrivers(), int(c.texts.size()));
    ASSERT_EQ(cap.DriverList()->Count(), int(c.texts.size()));
    for (int i = 0; i < int(c.texts.size()); ++i) {
      EXPECT_EQ(cap.DriverList()->Strings(i), c.texts[size_t(i)]);
      EXPECT_EQ(reinterpret_cast<intptr_t>(cap.DriverList()->Objects(i)), i);
    }
    // Listing twice must give the same count, so ListDrivers clears the list before filling it
    // rather than appending.
    EXPECT_EQ(cap.ListDrivers(), int(c.texts.size())) << "a second listing replaces the first";
  }
}

TEST_F(TCapTest, ConnectSizesWindowsAndStartsPreview) {
  capture::SetInstalledDrivers({{"Small", "1", 320, 240, true}, {"Large", "1", 640, 480, true}});
  // The requested 160x120 is the window size before any driver is connected. Packing width and
  // height as w * 1000 + h lets one comparison check both: 160, 120 gives 160120.
  TCap cap(panel, 160, 120);
  int w = 0, h = 0;
  ASSERT_TRUE(capture::GetWindowSize(cap.CaptureWindow(), w, h));
  EXPECT_EQ(w * 1000 + h, 160120);
  EXPECT_EQ(cap.ConnectedDriver(), -1);

  // Connecting resizes the window to the driver's 320x240. The panel grows to hold the window plus
  // the menu bar and caption, and its position stays the same.
  cap.Connect(0);
  EXPECT_EQ(cap.ConnectedDriver(), 0);
  ASSERT_TRUE(capture::GetWindowSize(cap.CaptureWindow(), w, h));
  EXPECT_EQ(w * 1000 + h, 320240);
  EXPECT_EQ(panel->Width(), 320);
  EXPECT_EQ(panel->Height(), 240 + capture::MenuBarHeight() + capture::CaptionHeight());
  EXPECT_EQ(panel->Left(), 10) << "the parent is not moved";
  capture::CaptureStatus status = Status(cap);
  EXPECT_TRUE(status.previewing);
  EXPECT_EQ(status.previewRateMs, 33);
  EXPECT_EQ(status.connectedDriver, 0);

  // A second driver replaces the first: the first is disconnected, the second previews.
  cap.Connect(1);
  EXPECT_EQ(cap.ConnectedDriver(), 1);
  status = Status(cap);
  EXPECT_EQ(status.connectedDriver, 1);
  EXPECT_EQ(status.imageWidth, 640);
  EXPECT_TRUE(status.previewing);
  EXPECT_EQ(panel->Width(), 640);
}

// A driver that refuses the connection never becomes the connected one. With nothing connected
// before, the result is -1 and no preview; with driver 0 connected before, driver 0 stays
// connected but its preview is off. An index with no driver, such as 7, changes nothing.
TEST_F(TCapTest, RefusingDriverKeepsThePreviousOneWithoutPreview) {
  capture::SetInstalledDrivers({{"Good", "1", 320, 240, true}, {"Refuses", "1", 320, 240, false}});
  TCap cap(panel);
  cap.Connect(1);
  EXPECT_EQ(cap.ConnectedDriver(), -1);
  EXPECT_FALSE(Status(cap).previewing);
  cap.Connect(0);
  cap.Connect(1);
  EXPECT_EQ(cap.ConnectedDriver(), 0);
  capture::CaptureStatus status = Status(cap);
  EXPECT_EQ(status.connectedDriver, 0);
  EXPECT_FALSE(status.previewing);
  cap.Connect(7);  // no such driver
  EXPECT_EQ(cap.ConnectedDriver(), 0);
}

TEST_F(TCapTest, DestructorClosesTheWindow) {
  auto* cap = new TCap(panel);
  cap->Connect(0);
  capture::CaptureWindow* window = cap->CaptureWindow();
  ASSERT_TRUE(capture::IsCaptureWindow(window));
  delete cap;
  EXPECT_FALSE(capture::IsCaptureWindow(window));
  // A TCap without a parent can still list drivers. With an empty driver list, connecting to 0
  // leaves it at -1.
  TCap withoutDriver(nullptr);
  capture::SetInstalledDrivers({});
  EXPECT_EQ(withoutDriver.ListDrivers(), 0);
  withoutDriver.Connect(0);
  EXPECT_EQ(withoutDriver.ConnectedDriver(), -1);
}

TEST_F(VideoCaptureTest, FindDeviceMatchesTheExactName) {
  struct Case {
    const char* cameras;
    bool found;
    int index;
  } cases[] = {
      {"Syntek STK1160", true, 0},   {"USB Camera;Syntek STK1160;Syntek STK1160", true, 1},
      {"syntek stk1160", false, -1}, {"Syntek STK1160 ", false, -1},
      {"Syntek STK116", false, -1},  {"", false, -1},
  };
  // Matching is exact and case-sensitive over the whole name; a trailing space or a missing
  // character fails. In a semicolon-separated list the first match wins, so a name at positions 1
  // and 2 gives index 1. An empty list gives false and -1.
  for (const Case& c : cases) {
    setenv("RT_CAPTURE_DEVICES", c.cameras, 1);
    VideoCapture video;
    EXPECT_EQ(video.FindDevice(), c.found) << c.cameras;
    EXPECT_EQ(video.DeviceIndex(), c.index) << c.cameras;
  }
}

TEST_F(VideoCaptureTest, FramesArriveOnlyWhenComplete) {
  VideoCapture video;
  // Start before FindDevice has found the camera does nothing.
  video.Start();
  EXPECT_FALSE(video.Running()) << "not started before the camera was found";
  ASSERT_TRUE(video.FindDevice());
  ASSERT_EQ(video.DeviceNames()->Count(), 1);
  // Hold is switched on before Start, so the first requested frame cannot complete and the
  // zero-filled buffer stays as it is.
  Hold(1);
  video.Start();
  ASSERT_TRUE(video.Running());
  ASSERT_NE(video.Frame(), nullptr);
  EXPECT_EQ(video.Frame()->Width(), 320);
  EXPECT_EQ(video.Frame()->Depth(), 4);
  video.GrabFrame();  // the frame is held back: nothing changes
  for (int i = 0; i < video.Frame()->BufferBytes(); ++i) ASSERT_EQ(video.Frame()->Pixels()[i], 0);
  Hold(0);
  // After the release, frames arrive in order: first pattern 0, then pattern 1.
  ASSERT_TRUE(GrabUntilChanged(video));
  const std::vector<uint8_t> first = Pattern(0);
  EXPECT_EQ(std::memcmp(video.Frame()->Pixels(), first.data(), first.size()), 0) << "copied unchanged";
  ASSERT_TRUE(GrabUntilChanged(video));
  const std::vector<uint8_t> second = Pattern(1);
  EXPECT_EQ(std::memcmp(video.Frame()->Pixels(), second.data(), second.size()), 0);
  // Stop frees the frame buffer, so Frame() is null and a later GrabFrame has no buffer to fill.
  video.Stop();
  EXPECT_FALSE(video.Running());
  EXPECT_EQ(video.Frame(), nullptr);
  video.GrabFrame();  // stopped: nothing to do
}

TEST_F(VideoCaptureTest, RestartWhileAFrameIsPendingReplacesBufferAndFrame) {
  VideoCapture video;
  ASSERT_TRUE(video.FindDevice());
  Hold(1);
  // Restarting while a frame request is pending must not free the buffer the library is still
  // writing into.
  video.Start();  // a frame is requested and waits
  video.Start();  // the library is stopped before the old buffer goes
  Hold(0);
  ASSERT_TRUE(video.Running());
  ASSERT_TRUE(GrabUntilChanged(video));
  // Five restarts in a row must still leave a working capture that delivers a new frame.
  for (int restart = 0; restart < 5; ++restart) video.Start();
  ASSERT_TRUE(GrabUntilChanged(video));
}

TEST_F(VideoCaptureTest, UnusableLibraryFindsNothing) {
  // Each folder makes InitEscapi return 0: the library is missing, has the wrong version, or lacks
  // an entry point. FindDevice, Start and Frame then all report nothing without failing.
  fixtures::TempFolder empty;
  struct Case {
    std::string folder;
    const char* what;
  } cases[] = {{empty.path(), "missing library"},
               {FAKE_CAPTURE_VERSION_DIR, "wrong version"},
               {FAKE_CAPTURE_MISSING_DIR, "missing entry point"}};
  for (const Case& c : cases) {
    SetProgramFolder(c.folder);
    EXPECT_EQ(InitEscapi(), 0) << c.what;
    VideoCapture video;
    EXPECT_FALSE(video.FindDevice()) << c.what;
    EXPECT_EQ(video.DeviceNames()->Count(), 0) << c.what;
    video.Start();
    EXPECT_FALSE(video.Running()) << c.what;
    EXPECT_EQ(video.Frame(), nullptr) << c.what;
  }
  // With the real folder restored, InitEscapi returns 1 again, so the failed cases left no state
  // that blocks a later load.
  SetProgramFolder(std::string(RT_BIN_DIR) + "/");
  EXPECT_EQ(InitEscapi(), 1);
}
