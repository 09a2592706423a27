// The whole program on a display of its own (a virtual X server), clicked on its main buttons with
// the X server's own input while the screen is grabbed as the X server shows it. Skipped where the
// virtual X server or xdotool is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/FrameGrabber.h"
#include "tests/e2e/ScreenMarks.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using programprocess::ChildProcess;
using programprocess::PollFor;

namespace {

// The main window's first layout (800 x 600, no stored bounds), in window pixels: where its main
// buttons take clicks, and the parts that tell its screens apart.
constexpr int MainWidth = 800, MainHeight = 600;
constexpr int MainButtonY = 39;
struct MainButton {
  const char* name;
  int x;
};
constexpr MainButton Analyzer{"Analyzer", 66}, Auto{"Auto", 132}, Locate{"Locate", 198}, Vlf{"VLF", 264},
    Video{"Video", 330}, Fingerprint{"Fingerprint", 396}, Project{"Project", 462}, Settings{"Settings", 528},
    Help{"Help", 594};

// Every screen shows these as they are while it is shown (the render window's live displays, the
// battery line and the status line are left out, and so are the main buttons: a pressed one may
// answer the click before its screen stands). The category title (its symbol and name) is the
// category's picture.
constexpr size_t CategoryTitleMark = 0;
const std::vector<Mark> ScreenMarks = {{"category title", {640, 80, 800, 160}},
                                       {"frame buttons", {640, 160, 800, 575}},
                                       {"user panel", {30, 455, 640, 575}}};
// The settings window (500 x 400 over the render window's top-left corner) by quarters: each holds a
// corner of its outline; the right ones the Skin box's right side, the bottom right one the Close
// button. Before it shows, the render window's live display lies under them.
const std::vector<Mark> SettingsWindowMarks = {{"settings window, top left", {30, 160, 280, 360}, true},
                                               {"settings window, top right", {280, 160, 530, 360}, true},
                                               {"settings window, bottom left", {30, 360, 280, 560}, true},
                                               {"settings window, bottom right", {280, 360, 530, 560}, true}};

using Clock = std::chrono::steady_clock;

// The switches the program has reported shown on its stderr (RT_REPORT_SCREENS): once the idle loop
// has run the messages a main button's switch left and presented its frame. Each count reads only
// what the file gained since the last one, so a tight loop that counts costs the same however long
// the log grows.
class ScreenReports {
 public:
  explicit ScreenReports(fs::path file) : file_(std::move(file)) {}

  size_t Shown() {
    if (!in_.is_open()) in_.open(file_, std::ios::binary);
    in_.clear();  // past the end of what was there last time
    char buffer[4096];
    while (in_.read(buffer, sizeof buffer) || in_.gcount() > 0) pending_.append(buffer, size_t(in_.gcount()));
    size_t at = 0;
    for (size_t end; (end = pending_.find('\n', at)) != std::string::npos; at = end + 1) {
      int button = 0, read = 0;
      const std::string line = pending_.substr(at, end - at);
      if (std::sscanf(line.c_str(), "screen %d shown%n", &button, &read) == 1 && size_t(read) == line.size())
        ++shown_;
    }
    pending_.erase(0, at);  // a line not yet ended waits for its end
    return shown_;
  }

 private:
  fs::path file_;
  std::ifstream in_;
  std::string pending_;
  size_t shown_ = 0;
};

// What a grab loop saw while a click entered a screen.
struct ScreenSwitch {
  MarkPrints before, after;          // the marks before the click, and once the program showed its screen
  std::vector<MarkPrints> frames;    // every changed frame from the click on
  std::vector<double> milliseconds;  // since the click was sent, per frame
  std::deque<std::pair<size_t, Picture>> pictures;  // the last frames whose marks changed
  bool shown = false;                               // the program reported the screen shown
};

// The program on a virtual display of its own, from a copy of the program folder, once its main
// window shows its first screen.
class DisplayRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->Name().empty()) << "the virtual X server did not start";
    const fs::path root = temp_.path(), program = root / "program", config = root / "config";
    fs::create_directories(program);
    fs::create_directories(config);
    programprocess::CopyProgramFolder(program);
    std::ofstream(program / "usb2sim.ini") << "[device]\npace=fast\n";
    err_ = root / "stderr.txt";
    screens_.emplace(err_);
    setenv("RT_REPORT_SCREENS", "1", 1);
    Launch(program, config);
    ASSERT_TRUE(FindMainWindow()) << "no main window\n" << Stderr();
    grabber_ = std::make_unique<FrameGrabber>(
        display_->Name(), Area{windowX_, windowY_, windowX_ + MainWidth, windowY_ + MainHeight});
    ASSERT_TRUE(grabber_->Ready()) << "cannot grab the display's frames";
    // The first screen (the analyser) is painted.
    ASSERT_TRUE(PollFor([&] { return Painted(Grab(), ScreenMarks[CategoryTitleMark].area); },
                        std::chrono::seconds(60)));
  }

  // The first screen stands still once a click on its own main button has taken the keyboard from
  // the edit that holds it as the window shows (its caret blinks in the user panel).
  void TakeTheKeyboardFromTheFirstEdit() {
    const size_t shown = screens_->Shown();
    Click(Analyzer);
    ASSERT_TRUE(ShownAfter(shown));
  }

  // True once the program has reported more switches shown than `shown` (within a minute).
  testing::AssertionResult ShownAfter(size_t shown) {
    if (PollFor([&] { return screens_->Shown() > shown || !run_.Running(); }, std::chrono::seconds(60)) &&
        run_.Running())
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the program did not report the screen shown\n" << Stderr();
  }

  void Launch(const fs::path& program, const fs::path& config) {
    run_.pid = LaunchProgramOn(display_->Name(), program, config, err_);
    ASSERT_GE(run_.pid, 0);
  }

  // The main window once it is shown in its first layout (the start splash comes first; a sanitizer
  // build starts slowly), with its place on the screen.
  bool FindMainWindow() {
    PollFor(
        [&] {
          const std::string ids =
              Output(Xdotool() + "search --onlyvisible --pid " + std::to_string(run_.pid) + " 2>/dev/null");
          size_t at = 0;
          while (at < ids.size()) {
            size_t end = ids.find('\n', at);
            if (end == std::string::npos) end = ids.size();
            const std::string id = ids.substr(at, end - at);
            const std::string geometry = Output(Xdotool() + "getwindowgeometry " + id + " 2>/dev/null");
            if (geometry.find("Geometry: " + std::to_string(MainWidth) + "x" + std::to_string(MainHeight)) !=
                    std::string::npos &&
                std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &windowX_,
                            &windowY_) == 2) {
              window_ = id;
              return true;
            }
            at = end + 1;
          }
          return !run_.Running();
        },
        std::chrono::seconds(240));
    return !window_.empty();
  }

  std::string Xdotool() const { return "DISPLAY=" + display_->Name() + " xdotool "; }
  std::string Stderr() const { return TempFolder::ReadBytes(err_); }

  void Click(const MainButton& button) const {
    std::system((Xdotool() + "mousemove --window " + window_ + " " + std::to_string(button.x) + " " +
                 std::to_string(MainButtonY) + " click 1")
                    .c_str());
  }

  Picture Grab() const {
    Picture picture;
    grabber_->Grab(picture);
    return picture;
  }

  // Something is drawn in the area: not all of one colour.
  static bool Painted(const Picture& picture, Area a) {
    if (picture.width < a.right || picture.height < a.bottom) return false;
    for (int y = a.top; y < a.bottom; ++y)
      for (int x = a.left; x < a.right; ++x)
        if (picture.At(x, y) != picture.At(a.left, a.top)) return true;
    return false;
  }

  // Clicks the button while grabbing the window's frames in a tight loop, keeping each changed one,
  // until the program has reported the switch shown and the display shows what it drew then. The
  // program sent its drawing to the X server before its report, but the server may take a grab's
  // request before those waiting from the program; it serves every client with requests waiting in
  // one turn, so the loop ends at the second grab after the report, sent after the first's answer.
  ScreenSwitch ClickAndGrab(const MainButton& button, const std::vector<Mark>& marks) {
    constexpr auto Limit = std::chrono::seconds(60);
    constexpr size_t KeptPictures = 16;
    constexpr int GrabsAfterTheReport = 2;
    ScreenSwitch s;
    const size_t shownBefore = screens_->Shown();
    Picture last = Grab(), picture;
    s.before = PrintMarks(last, marks);
    MarkPrints current = s.before;
    std::atomic<bool> clicked{false};
    const auto sent = Clock::now();
    int grabsAfterTheReport = 0;
    std::thread clicker([&] {
      Click(button);
      clicked = true;
    });
    for (;;) {
      const auto now = Clock::now();
      if (grabsAfterTheReport >= GrabsAfterTheReport || now - sent > Limit) break;
      const bool reported = clicked && screens_->Shown() > shownBefore;
      if (!grabber_->Grab(picture)) continue;
      if (reported) ++grabsAfterTheReport;
      if (picture == last) continue;
      std::swap(last, picture);
      MarkPrints prints = PrintMarks(last, marks);
      if (prints != current) {
        current = prints;
        s.pictures.emplace_back(s.frames.size(), last);
        if (s.pictures.size() > KeptPictures) s.pictures.pop_front();
      }
      s.frames.push_back(std::move(prints));
      s.milliseconds.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
    }
    clicker.join();
    s.shown = grabsAfterTheReport >= GrabsAfterTheReport;
    s.after = current;
    return s;
  }

  // The click changed the category's picture, and every frame showed the screen before the click or
  // the one after it whole.
  void ExpectShownWhole(const MainButton& button, const std::vector<Mark>& marks) {
    SCOPED_TRACE(button.name);
    const ScreenSwitch s = ClickAndGrab(button, marks);
    std::printf("%s: %zu changed frames\n", button.name, s.frames.size());
    ASSERT_TRUE(s.shown) << "the program did not report the screen shown\n" << Stderr();
    ASSERT_NE(s.after[CategoryTitleMark], s.before[CategoryTitleMark]) << "the click changed nothing";
    std::vector<bool> live;
    for (const Mark& mark : marks) live.push_back(mark.live);
    const std::optional<size_t> part = FirstPartDrawn(s.before, s.after, live, s.frames);
    if (!part) return;
    std::string saved;
    for (const auto& [frame, picture] : s.pictures)
      if (frame == *part) {
        saved = (fs::current_path() / (std::string("part_drawn_") + button.name + ".ppm")).string();
        WritePpm(picture, saved);
      }
    ADD_FAILURE() << "frame " << *part << ", " << s.milliseconds[*part]
                  << " ms after the click, is drawn in part ("
                  << DescribeFrame(marks, s.before, s.after, s.frames[*part]) << ")"
                  << (saved.empty() ? "" : "; saved as " + saved);
  }

  TempFolder temp_;
  std::unique_ptr<VirtualDisplay> display_;
  fs::path err_;
  std::optional<ScreenReports> screens_;
  ChildProcess run_;
  std::string window_;
  int windowX_ = 0, windowY_ = 0;
  std::unique_ptr<FrameGrabber> grabber_;
};

std::vector<Mark> WithSettingsWindow() {
  std::vector<Mark> marks = ScreenMarks;
  marks.insert(marks.end(), SettingsWindowMarks.begin(), SettingsWindowMarks.end());
  return marks;
}

// Each screen a main button enters shows on the display at once whole: no frame holds a part of it
// beside a part of the previous screen (the settings window drawn in part over the analyser, the
// fingerprint view without its Start button).
TEST_F(DisplayRun, EveryMainButtonShowsItsScreenWhole) {
  ASSERT_NO_FATAL_FAILURE(TakeTheKeyboardFromTheFirstEdit());
  ASSERT_NO_FATAL_FAILURE(
      ExpectShownWhole(Settings, WithSettingsWindow()));  // first entered from the analyser
  for (const MainButton& button : {Auto, Locate, Vlf, Video, Fingerprint, Project, Help})
    ASSERT_NO_FATAL_FAILURE(ExpectShownWhole(button, ScreenMarks));
  ASSERT_NO_FATAL_FAILURE(ExpectShownWhole(Settings, WithSettingsWindow()));  // entered again
  ASSERT_NO_FATAL_FAILURE(ExpectShownWhole(Analyzer, ScreenMarks));           // the settings window goes
  EXPECT_TRUE(run_.Running()) << Stderr();
}

// The main window takes the keyboard as it shows, before any click: on a display without a window
// manager it would otherwise turn active only at its first click, and repaint its controls in the
// active look just after that click's screen was drawn.
TEST_F(DisplayRun, TheMainWindowIsActiveBeforeItsFirstClick) {
  EXPECT_TRUE(PollFor([&] { return Output(Xdotool() + "getwindowfocus 2>/dev/null") == window_; },
                      std::chrono::seconds(120)))
      << "the keyboard is with window " << Output(Xdotool() + "getwindowfocus 2>/dev/null");
}

// Clicked through a few screens, each category's work started (the radar's textures, the locate and
// fingerprint sweeps) and its screen shown by the idle loop before the next click, the program ends
// cleanly on SIGTERM, and in the sanitizer builds without a report.
TEST_F(DisplayRun, ClickedThroughScreensItEndsCleanlyOnSigterm) {
  for (const MainButton& button : {Auto, Locate, Fingerprint, Analyzer}) {
    SCOPED_TRACE(button.name);
    const MarkPrints before = PrintMarks(Grab(), ScreenMarks);
    const size_t shown = screens_->Shown();
    Click(button);
    ASSERT_TRUE(ShownAfter(shown));
    ASSERT_TRUE(PollFor(
        [&] { return PrintMarks(Grab(), ScreenMarks)[CategoryTitleMark] != before[CategoryTitleMark]; },
        std::chrono::seconds(60)))
        << "the click changed nothing";
  }

  run_.Signal(SIGTERM);
  EXPECT_EQ(run_.WaitForExit(std::chrono::seconds(240)), 0) << Stderr();
  const std::string said = Stderr();
  for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer"})
    EXPECT_EQ(said.find(report), std::string::npos) << said;
}

}  // namespace
