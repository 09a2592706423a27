// The whole program beside another program on a display of its own, under a window manager
// (openbox) and without one. The other program (an xterm) holds the keyboard: it keeps it while the
// program shows its exit screen on its own (keys typed then reach it), the program asks for
// attention instead, and the window manager knows the main window's minimum size. Skipped where
// Xvfb, xdotool, xterm or openbox is missing (build.sh installs them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using programprocess::ChildProcess;
using programprocess::PollFor;

namespace {

enum class Manager { None, Openbox };

std::string ManagerName(const testing::TestParamInfo<Manager>& info) {
  return info.param == Manager::Openbox ? "UnderOpenbox" : "WithoutWindowManager";
}

constexpr int MainWidth = 800, MainHeight = 600;  // the main window's first layout
constexpr int MinimumSide = 462;                  // the smallest size the main window allows

class BesideAnotherProgram : public testing::TestWithParam<Manager> {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "xterm"})
      if (!Installed(program)) GTEST_SKIP() << "needs " << program << " (build.sh installs it)";
    if (UnderOpenbox() && !Installed("openbox")) GTEST_SKIP() << "needs openbox (build.sh installs it)";
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->Name().empty()) << "the virtual X server did not start";
    x_ = std::make_unique<XQueries>(display_->Name());
    ASSERT_TRUE(x_->Open()) << "cannot open " << display_->Name();
    if (UnderOpenbox()) {
      Start(manager_, {"openbox", "--sm-disable"});
      ASSERT_TRUE(PollFor([&] { return x_->WindowManagerRuns(); }, std::chrono::seconds(60)))
          << "openbox did not take the display";
    }

    const fs::path root = temp_.path(), program = root / "program", config = root / "config";
    typed_ = root / "typed.txt";
    unplug_ = root / "unplug";
    err_ = root / "stderr.txt";
    // The xterm writes what is typed into it to a file, a line at a time.
    Start(xterm_, {"xterm", "-geometry", "60x8+400+500", "-e", "sh", "-c", "cat > '" + typed_.string() + "'"});
    ASSERT_TRUE(PollFor([&] { return FindWindow(xterm_, xtermWindow_); }, std::chrono::seconds(60)))
        << "no xterm window";

    fs::create_directories(program);
    fs::create_directories(config);
    programprocess::CopyProgramFolder(program);
    std::ofstream(program / "usb2sim.ini") << "[device]\npace=fast\nunplug_when_file=" << unplug_.string() << "\n";
    LaunchProgram(program, config);
    ASSERT_TRUE(PollFor([&] { return FindMainWindow() || !run_.Running(); }, std::chrono::seconds(240)) &&
                mainWindow_ != 0)
        << "no main window\n"
        << Stderr();
  }

  bool UnderOpenbox() const { return GetParam() == Manager::Openbox; }

  void Start(ChildProcess& child, const std::vector<std::string>& command) {
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      setenv("DISPLAY", display_->Name().c_str(), 1);
      unsetenv("XAUTHORITY");
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  void LaunchProgram(const fs::path& program, const fs::path& config) {
    run_.pid = LaunchProgramOn(display_->Name(), program, config, err_);
    ASSERT_GE(run_.pid, 0);
  }

  bool FindWindow(ChildProcess& child, unsigned long& window) {
    const std::vector<unsigned long> windows = WindowsOf(display_->Name(), child.pid, true);
    if (windows.empty()) return false;
    window = windows.back();
    return true;
  }

  // The main window once it shows in its first layout (the start splash comes first).
  bool FindMainWindow() {
    for (unsigned long window : WindowsOf(display_->Name(), run_.pid, true)) {
      int width = 0, height = 0;
      if (x_->Size(window, width, height) && width == MainWidth && height == MainHeight) {
        mainWindow_ = window;
        return true;
      }
    }
    return false;
  }

  // The operator turns to the xterm: the window manager activates it, or, without one, it is given
  // the X input focus.
  void TurnToTheXterm() {
    const std::string how = UnderOpenbox() ? "windowactivate" : "windowfocus";
    std::system(("DISPLAY=" + display_->Name() + " xdotool " + how + " --sync " + std::to_string(xtermWindow_) +
                 " >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(PollFor([&] { return x_->FocusWithin(xtermWindow_); }, std::chrono::seconds(30)))
        << "the xterm did not get the keyboard; the focus is on " << x_->Focus();
  }

  void Type(const std::string& text) const {
    const std::string xdotool = "DISPLAY=" + display_->Name() + " xdotool ";
    std::system((xdotool + "type --delay 30 '" + text + "' >/dev/null 2>&1; " + xdotool + "key Return").c_str());
  }

  std::string Stderr() const { return TempFolder::ReadBytes(err_); }
  std::string Typed() const { return TempFolder::ReadBytes(typed_); }

  TempFolder temp_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<XQueries> x_;
  ChildProcess manager_, xterm_, run_;
  unsigned long xtermWindow_ = 0, mainWindow_ = 0;
  fs::path typed_, unplug_, err_;
};

// The instrument is unplugged while the operator works in the xterm: the program shows its exit
// screen and ends. The xterm keeps the keyboard all the while and after the end (lines typed into
// it while the exit screen shows reach it), and under a window manager the exit screen asks for
// attention instead.
TEST_P(BesideAnotherProgram, TheOtherProgramKeepsTheKeyboardThroughTheExitScreen) {
  ASSERT_NO_FATAL_FAILURE(TurnToTheXterm());
  std::ofstream(unplug_) << "";

  bool exitScreenShown = false, attentionAsked = false, typed = false;
  std::vector<unsigned long> focusTakenBy;
  PollFor(
      [&] {
        if (!x_->FocusWithin(xtermWindow_)) focusTakenBy.push_back(x_->Focus());
        for (unsigned long window : WindowsOf(display_->Name(), run_.pid, true)) {
          exitScreenShown = exitScreenShown || window != mainWindow_;
          attentionAsked = attentionAsked || x_->DemandsAttention(window);
        }
        if (exitScreenShown && !typed) {
          Type("kept");
          typed = true;
        }
        return !run_.Running();
      },
      std::chrono::seconds(240));
  ASSERT_FALSE(run_.Running()) << "the program did not end after the unplug\n" << Stderr();
  EXPECT_TRUE(exitScreenShown) << "no exit screen was seen\n" << Stderr();

  std::ostringstream takers;
  for (unsigned long window : focusTakenBy) takers << " " << window;
  EXPECT_TRUE(focusTakenBy.empty()) << "the keyboard left the xterm (window " << xtermWindow_ << ") in "
                                    << focusTakenBy.size() << " samples, to:" << takers.str();
  EXPECT_TRUE(x_->FocusWithin(xtermWindow_))
      << "after the program's end the keyboard is on " << x_->Focus() << ", not the xterm";
  if (UnderOpenbox()) {
    EXPECT_TRUE(attentionAsked) << "no window of the program asked for attention";
  }
  EXPECT_TRUE(PollFor([&] { return Typed().find("kept\n") != std::string::npos; }, std::chrono::seconds(30)))
      << "the line typed while the exit screen showed did not reach the xterm: \"" << Typed() << "\"";
}

// The main window tells the window manager the smallest size it allows; the window manager then
// ends a request for a smaller size at that minimum.
TEST_P(BesideAnotherProgram, TheWindowManagerKnowsTheMinimumSize) {
  int width = 0, height = 0;
  ASSERT_TRUE(x_->MinimumSize(mainWindow_, width, height)) << "the main window gives no minimum size";
  EXPECT_EQ(width, MinimumSide);
  EXPECT_EQ(height, MinimumSide);
  if (!UnderOpenbox()) return;  // without a window manager nobody applies the hint

  std::system(("DISPLAY=" + display_->Name() + " xdotool windowsize " + std::to_string(mainWindow_) +
               " 400 400 >/dev/null 2>&1")
                  .c_str());
  EXPECT_TRUE(PollFor([&] { return x_->Size(mainWindow_, width, height) && width == MinimumSide &&
                                   height == MinimumSide; },
                      std::chrono::seconds(60)))
      << "a request for 400 x 400 ended at " << width << " x " << height;
  EXPECT_TRUE(run_.Running()) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(E2e, BesideAnotherProgram, testing::Values(Manager::None, Manager::Openbox),
                         ManagerName);

}  // namespace
