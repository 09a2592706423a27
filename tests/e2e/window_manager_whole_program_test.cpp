// The whole program beside another program on a display of its own, under a window manager (openbox)
// and without one. The other program (an xterm) holds the keyboard: it keeps it while the whole program
// shows its exit screen on its own (keys typed then reach it), the program asks for attention instead,
// and the window manager knows the main window's minimum size; with the operator at the program the
// exit screen takes the keyboard. Skipped where Xvfb, xdotool, xterm or openbox is missing (build.sh
// installs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/WindowManagerFixtures.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace windowmanagertest {
namespace {

std::string ManagerName(const testing::TestParamInfo<Manager>& info) { return ManagerLabel(info.param); }

constexpr int MainWidth = 800, MainHeight = 600;  // the main window's first layout
constexpr int MinimumSide = 462;                  // the smallest size the main window allows

// The whole program beside the xterm. A test begins once the main window has taken the keyboard at
// the start and the program has asked for it: the focus alone can be the window manager's, which
// focuses a window it takes on, and the program's request coming later would take the keyboard
// back from a window the test has turned to. Under a window manager the request is the message to
// activate the main window; without one the program sets the focus itself, so the focus is its.
// The checks read the X server's record of the run (WindowRecord) once the program has ended. The
// program's standard error goes to the file "stderr.txt" beside its folder.
class BesideAnotherProgram : public testing::TestWithParam<Manager> {
 protected:
  using Kind = WindowRecord::Kind;

  void SetUp() override {
    const fs::path root = temp_.path(), program = root / "program", config = root / "config";
    ASSERT_NO_FATAL_FAILURE(session_.Start(GetParam(), root / "typed.txt"));
    if (IsSkipped()) return;
    unplug_ = root / "unplug";
    err_ = root / "stderr.txt";
    fs::create_directories(program);
    fs::create_directories(config);
    programprocess::CopyProgramFolder(program);
    std::ofstream(program / "usb2sim.ini")
        << "[device]\npace=fast\nunplug_when_file=" << unplug_.string() << "\n";
    run_.pid = LaunchProgramOn(session_.DisplayName(), program, config, err_);
    ASSERT_GE(run_.pid, 0);
    ASSERT_TRUE(PollFor([&] { return FindMainWindow() || !run_.Running(); }, std::chrono::seconds(240)) &&
                mainWindow_ != 0)
        << "no main window";
    ASSERT_TRUE(
        PollFor([&] { return TookTheKeyboardAtTheStart() || !run_.Running(); }, std::chrono::seconds(120)) &&
        TookTheKeyboardAtTheStart())
        << "the main window did not take the keyboard at the start; it is on " << X().Focus()
        << (UnderOpenbox() && !ActivationAsked(mainWindow_) ? ", and the program asked for none" : "");
  }

  void TearDown() override { PrintStderrOnFailure("the program", err_); }

  bool UnderOpenbox() const { return session_.UnderOpenbox(); }
  const XQueries& X() const { return session_.X(); }
  WindowRecord& Record() const { return session_.Record(); }

  bool TookTheKeyboardAtTheStart() const {
    return X().FocusWithin(mainWindow_) && (!UnderOpenbox() || ActivationAsked(mainWindow_));
  }

  bool ActivationAsked(unsigned long window) const {
    const std::vector<unsigned long> asked = Record().WindowsSince(0, Kind::ActivationAsked);
    return std::find(asked.begin(), asked.end(), window) != asked.end();
  }

  // The record's entries up to now are in; where the next begins.
  long RecordNow() const {
    const long now = Record().CaughtUp(std::chrono::seconds(60));
    EXPECT_GE(now, 0) << "the record of the X server did not catch up";
    return now;
  }

  // The windows other than the main window shown since the entry first: the exit screen.
  std::vector<unsigned long> ExitScreensSince(long first) const {
    return Record().WindowsSince(first, Kind::Shown, mainWindow_);
  }

  // The main window once it shows in its first layout (the start splash comes first).
  bool FindMainWindow() {
    for (unsigned long window : WindowsOf(session_.DisplayName(), run_.pid, true)) {
      int width = 0, height = 0;
      if (X().Size(window, width, height) && width == MainWidth && height == MainHeight) {
        mainWindow_ = window;
        return true;
      }
    }
    return false;
  }

  TempFolder temp_;
  XtermSession session_;
  ChildProcess run_;
  unsigned long mainWindow_ = 0;
  fs::path unplug_, err_;
};

std::string Ids(const std::vector<unsigned long>& windows) {
  std::string ids;
  for (unsigned long window : windows) ids += (ids.empty() ? "" : ", ") + std::to_string(window);
  return "[" + ids + "]";
}

// The instrument is unplugged while the operator works in the xterm: the program shows its exit
// screen and ends. The xterm keeps the keyboard all the while and after the end (a line typed into
// it once the exit screen has come reaches it), no window of the program gets the keyboard or asks
// to be activated, and under a window manager the exit screen asks for attention instead.
TEST_P(BesideAnotherProgram, TheOtherProgramKeepsTheKeyboardThroughTheExitScreen) {
  const unsigned long xterm = session_.XtermWindow();
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(xterm));
  X().WatchKeyboard(xterm);
  const long turned = RecordNow();
  ASSERT_GE(turned, 0);
  std::ofstream(unplug_) << "";

  bool typed = false;
  PollFor(
      [&] {
        if (!typed && !ExitScreensSince(turned).empty()) {
          session_.Type("kept");
          typed = true;
        }
        return !run_.Running();
      },
      std::chrono::seconds(240));
  ASSERT_FALSE(run_.Running()) << "the program did not end after the unplug";
  if (!typed) session_.Type("kept");
  ASSERT_GE(RecordNow(), 0);

  const std::vector<unsigned long> exitScreens = ExitScreensSince(turned);
  EXPECT_FALSE(exitScreens.empty()) << "no exit screen was shown";
  EXPECT_EQ(X().KeyboardLeft(xterm), 0) << "the keyboard left the xterm (window " << xterm << ")";
  EXPECT_EQ(Ids(Record().WindowsSince(turned, Kind::KeyboardTaken, xterm)), "[]")
      << "these windows took the keyboard from the xterm";
  EXPECT_EQ(Ids(Record().WindowsSince(turned, Kind::ActivationAsked, xterm)), "[]")
      << "these windows were asked to be activated";
  EXPECT_TRUE(X().FocusWithin(xterm))
      << "after the program's end the keyboard is on " << X().Focus() << ", not the xterm";
  if (UnderOpenbox()) {
    EXPECT_TRUE(std::any_of(exitScreens.begin(), exitScreens.end(),
                            [&](unsigned long window) {
                              return Record().HeldStateSince(turned, window,
                                                             "_NET_WM_STATE_DEMANDS_ATTENTION");
                            }))
        << "the exit screen " << Ids(exitScreens) << " did not ask for attention";
  }
  EXPECT_TRUE(
      PollFor([&] { return session_.Typed().find("kept\n") != std::string::npos; }, std::chrono::seconds(30)))
      << "the line typed once the exit screen had come did not reach the xterm: \"" << session_.Typed()
      << "\"";
}

// The instrument is unplugged while the operator works in the program: the exit screen comes up in
// place of the main window with the keyboard.
TEST_P(BesideAnotherProgram, TheExitScreenTakesTheKeyboardFromTheProgramsWindow) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  const long turned = RecordNow();
  ASSERT_GE(turned, 0);
  std::ofstream(unplug_) << "";
  ASSERT_TRUE(PollFor([&] { return !run_.Running(); }, std::chrono::seconds(240)))
      << "the program did not end after the unplug";
  ASSERT_GE(RecordNow(), 0);

  const std::vector<unsigned long> exitScreens = ExitScreensSince(turned);
  EXPECT_FALSE(exitScreens.empty()) << "no exit screen was shown";
  const std::vector<unsigned long> tookTheKeyboard = Record().WindowsSince(turned, Kind::KeyboardTaken);
  EXPECT_TRUE(std::any_of(exitScreens.begin(), exitScreens.end(),
                          [&](unsigned long window) {
                            return std::find(tookTheKeyboard.begin(), tookTheKeyboard.end(), window) !=
                                   tookTheKeyboard.end();
                          }))
      << "the exit screen " << Ids(exitScreens)
      << " did not take the keyboard; these windows did: " << Ids(tookTheKeyboard) << " (the xterm is "
      << session_.XtermWindow() << ")";
}

// The main window tells the window manager the smallest size it allows; the window manager then
// ends a request for a smaller size at that minimum.
TEST_P(BesideAnotherProgram, TheWindowManagerKnowsTheMinimumSize) {
  int width = 0, height = 0;
  ASSERT_TRUE(X().MinimumSize(mainWindow_, width, height)) << "the main window gives no minimum size";
  EXPECT_EQ(width, MinimumSide);
  EXPECT_EQ(height, MinimumSide);
  if (!UnderOpenbox()) return;  // without a window manager nobody applies the hint

  session_.Xdotool("windowsize " + std::to_string(mainWindow_) + " 400 400");
  EXPECT_TRUE(PollFor(
      [&] { return X().Size(mainWindow_, width, height) && width == MinimumSide && height == MinimumSide; },
      std::chrono::seconds(60)))
      << "a request for 400 x 400 ended at " << width << " x " << height;
  EXPECT_TRUE(run_.Running()) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(E2e, BesideAnotherProgram, testing::Values(Manager::None, Manager::Openbox),
                         ManagerName);
}  // namespace
}  // namespace windowmanagertest
