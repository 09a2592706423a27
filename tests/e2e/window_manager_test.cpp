// Programs beside another program on a display of their own, under a window manager (openbox) and
// without one. The other program (an xterm) holds the keyboard: it keeps it while the whole program
// shows its exit screen on its own (keys typed then reach it), the program asks for attention
// instead, and the window manager knows the main window's minimum size; with the operator at the
// program the exit screen takes the keyboard. The platform's test program shows a box or a modal
// form on its own: it asks for attention, stays above the window it blocks and comes up with the
// keyboard on a click there, asking for attention no more, also when the program shows it before it
// has read the operator's turn to the xterm. With the X input focus put on none, the root, a child
// window or a frame, a form shown takes the keyboard only where the focus is the program's. The operator who turns to the xterm after the program has hidden its
// main window keeps the xterm's keyboard, whether the turn comes before the window in its place is
// decided on, before it maps, after, or once it has taken the keyboard while the program is busy, and
// that window asks for attention to its end; one who only types on, or turns the wheel over the xterm,
// is still at the program, and a window that takes the keyboard asks for none. Another client that
// destroys the clock window of the platform's own X connection or kills that connection leaves the
// program answering, and a broken connection's socket does not wake it. A modal window closed gives the
// keyboard back to the window it blocked, a box the toolkit's file dialog raises itself too: to the
// dialog, and the dialog to the main window. Skipped where Xvfb, xdotool, xterm or openbox is missing
// (build.sh installs them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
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

// A virtual display with, under openbox or without a window manager, an xterm that writes what is
// typed into it to a file, a line at a time.
class XtermSession {
 public:
  // Skips the test where a program it needs is missing (build.sh installs them).
  void Start(Manager manager, const fs::path& typed) {
    manager_ = manager;
    for (const char* program : {"Xvfb", "xdotool", "xterm"})
      if (!Installed(program)) GTEST_SKIP() << "needs " << program << " (build.sh installs it)";
    if (UnderOpenbox() && !Installed("openbox")) GTEST_SKIP() << "needs openbox (build.sh installs it)";
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->Name().empty()) << "the virtual X server did not start";
    x_ = std::make_unique<XQueries>(display_->Name());
    ASSERT_TRUE(x_->Open()) << "cannot open " << display_->Name();
    x_->TurnOffKeyRepeat();  // the keys typed reach the programs as typed, however loaded the machine
    record_ = std::make_unique<WindowRecord>(display_->Name());
    ASSERT_TRUE(record_->Open()) << "cannot record " << display_->Name();
    if (UnderOpenbox()) {
      Launch(windowManager_, {"openbox", "--sm-disable"});
      ASSERT_TRUE(PollFor([&] { return x_->WindowManagerRuns(); }, std::chrono::seconds(60)))
          << "openbox did not take the display";
    }
    typed_ = typed;
    Launch(xterm_,
           {"xterm", "-geometry", "60x8+400+500", "-e", "sh", "-c", "cat > '" + typed.string() + "'"});
    ASSERT_TRUE(PollFor([&] { return FindWindow(xterm_, xtermWindow_); }, std::chrono::seconds(60)))
        << "no xterm window";
  }

  bool UnderOpenbox() const { return manager_ == Manager::Openbox; }
  const std::string& DisplayName() const { return display_->Name(); }
  const XQueries& X() const { return *x_; }
  WindowRecord& Record() const { return *record_; }
  unsigned long XtermWindow() const { return xtermWindow_; }

  void Launch(ChildProcess& child, const std::vector<std::string>& command) {
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      setenv("DISPLAY", display_->Name().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      unsetenv("XAUTHORITY");
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  bool FindWindow(ChildProcess& child, unsigned long& window) {
    const std::vector<unsigned long> windows = WindowsOf(display_->Name(), child.pid, true);
    if (windows.empty()) return false;
    window = windows.back();
    return true;
  }

  void Xdotool(const std::string& arguments) const {
    std::system(("DISPLAY=" + display_->Name() + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
  }

  // The operator turns to the window: the window manager activates it, or, without one, it is given
  // the X input focus.
  void TurnTo(unsigned long window) {
    Xdotool((UnderOpenbox() ? "windowactivate" : "windowfocus") + std::string(" --sync ") +
            std::to_string(window));
    ASSERT_TRUE(PollFor([&] { return x_->FocusWithin(window); }, std::chrono::seconds(30)))
        << "window " << window << " did not get the keyboard; the focus is on " << x_->Focus();
  }

  // The operator clicks into the window, 20 pixels right of and below its top left corner.
  void ClickInto(unsigned long window) const {
    Xdotool("mousemove --window " + std::to_string(window) + " 20 20 click 1");
  }

  void Type(const std::string& text) const {
    Xdotool("type --delay 30 '" + text + "'");
    Xdotool("key Return");
  }

  std::string Typed() const { return TempFolder::ReadBytes(typed_); }

  // Stops the window manager (held) or lets it go on: held, it moves no focus and maps no window.
  void HoldWindowManager(bool held) const { windowManager_.Signal(held ? SIGSTOP : SIGCONT); }

 private:
  Manager manager_ = Manager::None;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<XQueries> x_;
  std::unique_ptr<WindowRecord> record_;  // from before the window manager and the xterm start
  ChildProcess windowManager_, xterm_;
  unsigned long xtermWindow_ = 0;
  fs::path typed_;
};

// The session's window manager stopped while it lives (nothing without one).
class WindowManagerHeld {
 public:
  explicit WindowManagerHeld(const XtermSession& session) : session_(session) {
    if (session_.UnderOpenbox()) session_.HoldWindowManager(true);
  }
  ~WindowManagerHeld() {
    if (session_.UnderOpenbox()) session_.HoldWindowManager(false);
  }
  WindowManagerHeld(const WindowManagerHeld&) = delete;
  WindowManagerHeld& operator=(const WindowManagerHeld&) = delete;

 private:
  const XtermSession& session_;
};

// The whole program beside the xterm. A test begins once the main window has taken the keyboard at
// the start and the program has asked for it: the focus alone can be the window manager's, which
// focuses a window it takes on, and the program's request coming later would take the keyboard
// back from a window the test has turned to. Under a window manager the request is the message to
// activate the main window; without one the program sets the focus itself, so the focus is its.
// The checks read the X server's record of the run (WindowRecord) once the program has ended.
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
        << "no main window\n"
        << Stderr();
    ASSERT_TRUE(
        PollFor([&] { return TookTheKeyboardAtTheStart() || !run_.Running(); }, std::chrono::seconds(120)) &&
        TookTheKeyboardAtTheStart())
        << "the main window did not take the keyboard at the start; it is on " << X().Focus()
        << (UnderOpenbox() && !ActivationAsked(mainWindow_) ? ", and the program asked for none" : "");
  }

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

  std::string Stderr() const { return TempFolder::ReadBytes(err_); }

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
  ASSERT_FALSE(run_.Running()) << "the program did not end after the unplug\n" << Stderr();
  if (!typed) session_.Type("kept");
  ASSERT_GE(RecordNow(), 0);

  const std::vector<unsigned long> exitScreens = ExitScreensSince(turned);
  EXPECT_FALSE(exitScreens.empty()) << "no exit screen was shown\n" << Stderr();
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
      << "the program did not end after the unplug\n"
      << Stderr();
  ASSERT_GE(RecordNow(), 0);

  const std::vector<unsigned long> exitScreens = ExitScreensSince(turned);
  EXPECT_FALSE(exitScreens.empty()) << "no exit screen was shown\n" << Stderr();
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
  EXPECT_TRUE(run_.Running()) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(E2e, BesideAnotherProgram, testing::Values(Manager::None, Manager::Openbox),
                         ManagerName);

// ---- A program of the platform alone beside the xterm ----

enum class Shown { Box, ModalForm, Form };

// When a test of a window shown again lets the held window manager go on: once the program has hidden
// the window (the program then waits for the withdrawal before it writes the window's states and maps
// it), or once the program has shown the window again (it gave up waiting: only the states asked once
// the window is mapped survive the withdrawal, which the window manager makes after they were written).
enum class LetGo { OnceHidden, OnceShownAgain };

// How a window is shown again while the window manager is held (ShownAgainWhileTheWindowManagerIsHeld).
struct HeldReshow {
  bool atTheProgram = false;  // the operator is at the main window, else at the xterm
  LetGo letGo = LetGo::OnceShownAgain;
  const char* name = "";
};

struct ToolkitBox;
std::string CaseLabel(const ToolkitBox& box);

struct PlatformCase {
  Manager manager;
  Shown shown;
  HeldReshow reshow = {};
  const ToolkitBox* box = nullptr;  // ToolkitBoxClosed
};

std::string CaseName(const testing::TestParamInfo<PlatformCase>& info) {
  const char* shown = info.param.shown == Shown::Box         ? "Box"
                      : info.param.shown == Shown::ModalForm ? "ModalForm"
                                                             : "Form";
  return std::string(shown) +
         (info.param.manager == Manager::Openbox ? "UnderOpenbox" : "WithoutWindowManager");
}

// A case as a failure names it.
void PrintTo(const PlatformCase& c, std::ostream* os) {
  *os << CaseName(testing::TestParamInfo<PlatformCase>(c, 0)) << c.reshow.name;
  if (c.box) *os << " " << CaseLabel(*c.box);
}

// The platform's test program (passive_window_program) beside the xterm, started under the window
// manager of the case. It is started once the program has seen its main window take the keyboard at
// the start: the program asks for it only once it has read the window's mapping, and asked later it
// would take the keyboard back from a window the test has turned to.
class PlatformProgramRun {
 protected:
  void StartProgram(Manager manager) {
    ASSERT_NO_FATAL_FAILURE(session_.Start(manager, fs::path(temp_.path()) / "typed.txt"));
    if (testing::Test::IsSkipped()) return;
    requests_ = fs::path(temp_.path()) / "requests";
    fs::create_directories(requests_);
    ASSERT_NO_FATAL_FAILURE(session_.Launch(program_, {PASSIVE_WINDOW_PROGRAM, requests_.string()}));
    ASSERT_TRUE(PollFor(
        [&] {
          const std::vector<unsigned long> windows = WindowsOf(session_.DisplayName(), program_.pid, true);
          if (windows.size() == 1) mainWindow_ = windows.front();
          return mainWindow_ != 0 || !program_.Running();
        },
        std::chrono::seconds(120)))
        << "the test program showed no main window";
    ASSERT_NE(mainWindow_, 0UL) << "the test program ended";
    const fs::path started = requests_ / "started";
    ASSERT_TRUE(
        PollFor([&] { return fs::exists(started) || !program_.Running(); }, std::chrono::seconds(120)) &&
        fs::exists(started))
        << "the test program's main window did not take the keyboard at the start";
  }

  // The program's window of that title (only a visible one, or one mapped or not: one on a hidden
  // desktop is unmapped); 0 while there is none.
  unsigned long Titled(const std::string& title, bool visibleOnly = false) const {
    const std::vector<unsigned long> windows = AllTitled(title, visibleOnly);
    return windows.empty() ? 0 : windows.front();
  }

  // All the program's windows of that title (a box the toolkit raises over a dialog has its title).
  std::vector<unsigned long> AllTitled(const std::string& title, bool visibleOnly) const {
    std::istringstream ids(Output("DISPLAY=" + session_.DisplayName() + " xdotool search --all" +
                                  (visibleOnly ? " --onlyvisible" : "") + " --pid " +
                                  std::to_string(program_.pid) + " --name '^" + title + "$' 2>/dev/null"));
    std::vector<unsigned long> windows;
    for (unsigned long id = 0; ids >> id;) windows.push_back(id);
    return windows;
  }

  const XQueries& X() const { return session_.X(); }

  // Ends the program as the tests end it, by SIGTERM: whatever it shows or waits for, it ends with
  // exit code 0, so that a fault or a sanitizer's report at its end fails the test.
  void EndProgram() {
    if (!program_.Running()) return;
    program_.Signal(SIGTERM);
    EXPECT_EQ(program_.WaitForExit(std::chrono::seconds(120)), 0) << "the test program did not end cleanly";
  }

  TempFolder temp_;
  XtermSession session_;
  ChildProcess program_;
  fs::path requests_;
  unsigned long mainWindow_ = 0;
};

// The platform's test program, showing the window of the case on its own when asked by a request file.
class PlatformProgram : public testing::TestWithParam<PlatformCase>, protected PlatformProgramRun {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartProgram(GetParam().manager)); }
  void TearDown() override { EndProgram(); }

  void Request() const {
    const Shown shown = GetParam().shown;
    std::ofstream(requests_ / (shown == Shown::Box         ? "box"
                               : shown == Shown::ModalForm ? "form"
                                                           : "show"))
        << "";
  }

  // The window the program shows besides its main window, once it is on the screen.
  unsigned long ShownWindow() const {
    for (unsigned long window : WindowsOf(session_.DisplayName(), program_.pid, true))
      if (window != mainWindow_) return window;
    return 0;
  }

  // The answer of the box or modal form, once written.
  std::string Answer() const { return TempFolder::ReadBytes(requests_ / "answer"); }

  bool UnderOpenbox() const { return session_.UnderOpenbox(); }
};

class ShownOnItsOwnBesideAnotherProgram : public PlatformProgram {
 protected:
  // The operator turns to the xterm; from then on every time the keyboard leaves it is counted.
  void TurnToTheXterm() {
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
    X().WatchKeyboard(session_.XtermWindow());
  }

  // The window requested, shown on its own while the xterm holds the keyboard, leaves the keyboard
  // there, asks for attention and stays above the main window; a click there brings it up with the
  // keyboard, and it then asks for none (with no window manager, which would take the request back, the
  // program does), and the window manager's close answers it.
  void ExpectShownOnItsOwnAboveTheMainWindow() {
    const unsigned long xterm = session_.XtermWindow();
    unsigned long modal = 0;
    ASSERT_TRUE(PollFor([&] { return (modal = ShownWindow()) != 0; }, std::chrono::seconds(120)))
        << "the program showed no window on request";
    EXPECT_TRUE(PollFor([&] { return X().StackedAbove(modal, mainWindow_); }, std::chrono::seconds(60)))
        << "the window (" << modal << ") shown on its own is not above the main window (" << mainWindow_
        << ")";
    EXPECT_TRUE(PollFor([&] { return X().HasState(modal, "_NET_WM_STATE_MODAL"); }, std::chrono::seconds(30)))
        << "the window shown on its own holds no _NET_WM_STATE_MODAL";
    EXPECT_EQ(X().TransientFor(modal), mainWindow_) << "WM_TRANSIENT_FOR does not name the main window";
    EXPECT_EQ(X().KeyboardLeft(xterm), 0)
        << "before the click the keyboard left the xterm (window " << xterm << "); it is on " << X().Focus();
    EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(modal); }, std::chrono::seconds(60)))
        << "the window shown on its own (" << modal << ") does not ask for attention";

    session_.ClickInto(mainWindow_);
    EXPECT_TRUE(PollFor([&] { return X().FocusWithin(modal); }, std::chrono::seconds(60)))
        << "after a click on the main window the keyboard is on " << X().Focus()
        << ", not on the window shown (" << modal << ")";
    EXPECT_TRUE(PollFor([&] { return !X().DemandsAttention(modal); }, std::chrono::seconds(60)))
        << "the window shown (" << modal << ") took the keyboard and still asks for attention";
    EXPECT_TRUE(PollFor([&] { return X().StackedAbove(modal, mainWindow_); }, std::chrono::seconds(60)))
        << "after a click on the main window the window shown (" << modal << ") lies under it ("
        << mainWindow_ << ")";

    X().AskToClose(modal);
    const std::string expected = GetParam().shown == Shown::Box ? "7\n" : "2\n";  // No; Cancel
    EXPECT_TRUE(PollFor([&] { return !Answer().empty(); }, std::chrono::seconds(60)))
        << "the window manager's close did not answer the window";
    EXPECT_EQ(Answer(), expected);
    EXPECT_TRUE(program_.Running());
  }
};

// A box or modal form the program shows on its own while the operator works in the xterm leaves the
// keyboard there, and is transient for the main window and modal to the window manager, so it is
// never hidden under it. A click on the main window brings it up with the keyboard; the window
// manager's close button answers it as its escape does (No, Cancel).
TEST_P(ShownOnItsOwnBesideAnotherProgram, StaysAboveTheWindowItBlocksAndTakesTheKeyboardOnAClick) {
  ASSERT_NO_FATAL_FAILURE(TurnToTheXterm());
  Request();
  ExpectShownOnItsOwnAboveTheMainWindow();
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownOnItsOwnBesideAnotherProgram,
                         testing::Values(PlatformCase{Manager::None, Shown::Box},
                                         PlatformCase{Manager::Openbox, Shown::Box},
                                         PlatformCase{Manager::None, Shown::ModalForm},
                                         PlatformCase{Manager::Openbox, Shown::ModalForm}),
                         CaseName);

// ---- Shown before the program has read the operator's turn ----

class ShownWhileBusyBesideAnotherProgram : public ShownOnItsOwnBesideAnotherProgram {
 protected:
  // The operator turns to the window, and the program reads no events from the moment the events
  // it has read tell that the turn was made ("hold": to its main window, "hold-away": away from it)
  // until the next request.
  void MakeTheProgramBusyAfterATurnTo(unsigned long window, const char* hold) {
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(window));
    std::ofstream(requests_ / hold) << "";
    const fs::path holding = requests_ / "holding";
    ASSERT_TRUE(
        PollFor([&] { return fs::exists(holding) || !program_.Running(); }, std::chrono::seconds(120)) &&
        fs::exists(holding))
        << "the test program did not hold its events";
  }
};

// The operator turns from the program to the xterm while the program is busy, and the program shows
// the box or modal form before it has read the turn: the window still leaves the keyboard with the
// xterm, stays above the main window and comes up with the keyboard on a click there.
TEST_P(ShownWhileBusyBesideAnotherProgram, LeavesTheKeyboardWithTheOtherProgram) {
  ASSERT_NO_FATAL_FAILURE(MakeTheProgramBusyAfterATurnTo(mainWindow_, "hold"));
  ASSERT_NO_FATAL_FAILURE(TurnToTheXterm());
  Request();
  ExpectShownOnItsOwnAboveTheMainWindow();
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownWhileBusyBesideAnotherProgram,
                         testing::Values(PlatformCase{Manager::None, Shown::Box},
                                         PlatformCase{Manager::Openbox, Shown::Box},
                                         PlatformCase{Manager::None, Shown::ModalForm},
                                         PlatformCase{Manager::Openbox, Shown::ModalForm}),
                         CaseName);

class ShownInPlaceWhileBusyBesideAnotherProgram : public ShownWhileBusyBesideAnotherProgram {};

// The operator turns from the xterm to the program's main window while the program is busy, and the
// program hides the main window and shows a form in its place before it has read the turn: the form
// takes the keyboard, as the main window held it.
TEST_P(ShownInPlaceWhileBusyBesideAnotherProgram, TakesTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(MakeTheProgramBusyAfterATurnTo(session_.XtermWindow(), "hold-away"));
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  std::ofstream(requests_ / "replace") << "";
  unsigned long shown = 0;
  ASSERT_TRUE(PollFor([&] { return (shown = ShownWindow()) != 0; }, std::chrono::seconds(120)))
      << "the program showed no form in place of the main window";
  EXPECT_TRUE(PollFor([&] { return X().FocusWithin(shown); }, std::chrono::seconds(60)))
      << "the form shown in place of the main window (" << shown << ") did not take the keyboard; it is on "
      << X().Focus() << " (the xterm is " << session_.XtermWindow() << ")";
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownInPlaceWhileBusyBesideAnotherProgram,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         CaseName);

class ShownAtTheProgramBesideAnotherProgram : public PlatformProgram {};

// While the program's main window holds the keyboard, a form the program shows takes it.
TEST_P(ShownAtTheProgramBesideAnotherProgram, TakesTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Request();
  unsigned long shown = 0;
  ASSERT_TRUE(PollFor([&] { return (shown = ShownWindow()) != 0; }, std::chrono::seconds(120)))
      << "the program showed no window on request";
  EXPECT_TRUE(PollFor([&] { return X().FocusWithin(shown); }, std::chrono::seconds(60)))
      << "the form shown (" << shown << ") did not take the keyboard; it is on " << X().Focus();
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownAtTheProgramBesideAnotherProgram,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         CaseName);

// ---- What a window shown on its own blocks, on every desktop ----

// The platform's test program beside the xterm, asked by name for the windows it shows.
class RaisedBesideAnotherProgram : public PlatformProgram {
 protected:
  void Ask(const std::string& request) const { std::ofstream(requests_ / request) << ""; }

  // The file the program wrote in the request folder says the text.
  bool FileSays(const std::string& name, const std::string& text) const {
    return TempFolder::ReadBytes(requests_ / name) == text;
  }

  // Waits until the file says the text; false when it does not come to.
  bool WaitForFile(const std::string& name, const std::string& text) {
    return PollFor([&] { return FileSays(name, text) || !program_.Running(); }, std::chrono::seconds(120)) &&
           FileSays(name, text);
  }

  // Waits for the window of that title; 0 when it does not come.
  unsigned long WaitForWindow(const std::string& title) {
    unsigned long window = 0;
    PollFor([&] { return (window = Titled(title)) != 0 || !program_.Running(); }, std::chrono::seconds(120));
    return window;
  }

  // Waits for the answer of the box or modal form and takes it.
  std::string TakeAnswer() const {
    PollFor([&] { return !Answer().empty(); }, std::chrono::seconds(60));
    std::string answer = Answer();
    std::error_code error;
    fs::remove(requests_ / "answer", error);
    return answer;
  }

  // The keyboard comes to the window.
  bool ComesToTheKeyboard(unsigned long window) const {
    return PollFor([&] { return X().FocusWithin(window); }, std::chrono::seconds(60));
  }

  std::string Desktop(unsigned long window) const {
    return Output("DISPLAY=" + session_.DisplayName() + " xdotool get_desktop_for_window " +
                  std::to_string(window) + " 2>/dev/null");
  }
};

const char* TitleShown(Shown shown) {
  return shown == Shown::Box ? "Passive box" : shown == Shown::ModalForm ? "Passive form" : "Shown form";
}

class ShownOnItsOwnOnAnotherDesktop : public RaisedBesideAnotherProgram {};

// The main window lies on another desktop than the operator's: a box or form the program shows on
// its own asks for attention all the same, and the xterm keeps the keyboard.
TEST_P(ShownOnItsOwnOnAnotherDesktop, AsksForAttention) {
  const unsigned long xterm = session_.XtermWindow();
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(xterm));
  session_.Xdotool("set_num_desktops 2");
  session_.Xdotool("set_desktop_for_window " + std::to_string(mainWindow_) + " 1");
  ASSERT_TRUE(PollFor([&] { return Desktop(mainWindow_) == "1"; }, std::chrono::seconds(60)))
      << "the main window did not go to the second desktop; it is on \"" << Desktop(mainWindow_) << "\"";
  ASSERT_EQ(Desktop(xterm), "0");
  Request();
  const unsigned long shown = WaitForWindow(TitleShown(GetParam().shown));
  ASSERT_NE(shown, 0UL) << "the program showed no window on request";
  EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(shown); }, std::chrono::seconds(60)))
      << "the window shown on its own (" << shown << ", desktop \"" << Desktop(shown)
      << "\") does not ask for attention";
  EXPECT_TRUE(X().FocusWithin(xterm)) << "the keyboard left the xterm for " << X().Focus();
  if (GetParam().shown == Shown::Form) return;
  X().AskToClose(shown);
  EXPECT_FALSE(TakeAnswer().empty()) << "the window manager's close did not answer the window";
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownOnItsOwnOnAnotherDesktop,
                         testing::Values(PlatformCase{Manager::Openbox, Shown::Box},
                                         PlatformCase{Manager::Openbox, Shown::ModalForm},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         CaseName);

class RaisedOverAModalForm : public RaisedBesideAnotherProgram {};

// The operator opens a modal form, turns to the xterm, and the program raises a box on its own: the
// box stays above the form; keys typed into the form and a click on it bring the box up with the
// keyboard, and the form's edit gets none of the keys.
TEST_P(RaisedOverAModalForm, BlocksTheForm) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Ask("form");
  const unsigned long form = WaitForWindow("Passive form");
  ASSERT_NE(form, 0UL) << "the program showed no modal form";
  ASSERT_TRUE(ComesToTheKeyboard(form)) << "the modal form shown at the operator's request has no keyboard";
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
  Ask("box");
  const unsigned long box = WaitForWindow("Passive box");
  ASSERT_NE(box, 0UL) << "the program raised no box";
  EXPECT_TRUE(PollFor([&] { return X().StackedAbove(box, form); }, std::chrono::seconds(60)))
      << "the box (" << box << ") is not above the modal form (" << form << ")";
  EXPECT_EQ(X().TransientFor(box), form) << "WM_TRANSIENT_FOR of the box does not name the modal form";

  session_.Xdotool("windowfocus --sync " + std::to_string(form));
  session_.Xdotool("type --delay 30 zz");
  EXPECT_TRUE(ComesToTheKeyboard(box)) << "after keys typed into the modal form the keyboard is on "
                                       << X().Focus() << ", not on the box (" << box << ")";
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
  session_.ClickInto(form);
  EXPECT_TRUE(ComesToTheKeyboard(box)) << "after a click on the modal form the keyboard is on " << X().Focus()
                                       << ", not on the box (" << box << ")";
  EXPECT_TRUE(X().StackedAbove(box, form)) << "after a click on the modal form the box lies under it";

  X().AskToClose(box);
  EXPECT_EQ(TakeAnswer(), "7\n");
  X().AskToClose(form);
  EXPECT_EQ(TakeAnswer(), "2\n");
  EXPECT_EQ(TempFolder::ReadBytes(requests_ / "edited"), "")
      << "keys typed under the box reached the form's edit";
}

INSTANTIATE_TEST_SUITE_P(E2e, RaisedOverAModalForm,
                         testing::Values(PlatformCase{Manager::None, Shown::Box},
                                         PlatformCase{Manager::Openbox, Shown::Box}),
                         CaseName);

class RaisedOverAReplacedWindow : public RaisedBesideAnotherProgram {};

// A box is up when the program hides the main window and shows another in its place: the box
// becomes transient for the new window and stays above it, and a click there brings it up with the
// keyboard.
TEST_P(RaisedOverAReplacedWindow, TheNewWindowTakesOver) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
  Ask("box");
  const unsigned long box = WaitForWindow("Passive box");
  ASSERT_NE(box, 0UL) << "the program raised no box";
  ASSERT_TRUE(PollFor([&] { return X().StackedAbove(box, mainWindow_); }, std::chrono::seconds(60)))
      << "the box is not above the main window";
  Ask("replace");
  const unsigned long inPlace = WaitForWindow("In place form");
  ASSERT_NE(inPlace, 0UL) << "the program showed no window in place of the main window";
  EXPECT_TRUE(PollFor([&] { return X().TransientFor(box) == inPlace && X().StackedAbove(box, inPlace); },
                      std::chrono::seconds(60)))
      << "the box (" << box << ") is not above the window shown in place of the main window (" << inPlace
      << "); WM_TRANSIENT_FOR names " << X().TransientFor(box);
  session_.ClickInto(inPlace);
  EXPECT_TRUE(ComesToTheKeyboard(box)) << "after a click on the new window the keyboard is on " << X().Focus()
                                       << ", not on the box (" << box << ")";
  X().AskToClose(box);
  EXPECT_EQ(TakeAnswer(), "7\n");
}

INSTANTIATE_TEST_SUITE_P(E2e, RaisedOverAReplacedWindow,
                         testing::Values(PlatformCase{Manager::None, Shown::Box},
                                         PlatformCase{Manager::Openbox, Shown::Box}),
                         CaseName);

// ---- The keyboard back to the window a modal window blocked ----

std::string ManagerOf(const testing::TestParamInfo<PlatformCase>& info) {
  return info.param.manager == Manager::Openbox ? "UnderOpenbox" : "WithoutWindowManager";
}

// The platform's test program with an edit on its main window, whose text it writes as it changes.
class ModalWindowClosed : public RaisedBesideAnotherProgram {
 protected:
  // The text of the main window's edit as the program last wrote it.
  std::string MainTyped() const { return TempFolder::ReadBytes(requests_ / "main-typed"); }

  // The modal window of that title, once it shows with the keyboard.
  unsigned long ShownWithTheKeyboard(const char* title) {
    const unsigned long window = WaitForWindow(title);
    EXPECT_NE(window, 0UL) << "the program showed no window \"" << title << "\"";
    EXPECT_TRUE(window != 0 && ComesToTheKeyboard(window))
        << "\"" << title << "\" did not take the keyboard; it is on " << X().Focus();
    return window;
  }

  // The program answered the window, and the keyboard is back on the main window: keys typed then
  // reach its edit.
  void ExpectTheKeyboardBackOnTheMainWindow(const std::string& keys) {
    EXPECT_TRUE(ComesToTheKeyboard(mainWindow_))
        << "the keyboard did not come back to the main window (" << mainWindow_ << "); it is on "
        << X().Focus() << " (the xterm is " << session_.XtermWindow() << ")";
    const std::string before = MainTyped();
    session_.Xdotool("type --delay 30 " + keys);
    EXPECT_TRUE(PollFor([&] { return MainTyped() == before + keys; }, std::chrono::seconds(60)))
        << "keys typed then did not reach the main window's edit: \"" << MainTyped() << "\"";
  }
};

// How the operator closes a modal window while it holds the keyboard.
struct Closing {
  const char* name;
  const char* request;
  const char* title;
  bool raisedOnItsOwn;  // raised while the xterm held the keyboard, brought up by a click on the main window
  const char* key;      // the key that closes it; none: a click on its OK button
  const char* answer;
};

const Closing closings[] = {
    {"the colour dialog closed by Escape", "colour", "Select Color", false, "Escape", "2\n"},
    {"the colour dialog closed by Enter", "colour", "Select Color", false, "Return", "1\n"},
    {"a box closed by Escape", "box", "Passive box", false, "Escape", "7\n"},
    {"a box closed by Enter", "box", "Passive box", false, "Return", "6\n"},
    {"a modal form closed by a click on OK", "form", "Passive form", false, nullptr, "1\n"},
    {"a box raised on its own, brought up and closed by Escape", "box", "Passive box", true, "Escape", "7\n"},
};

// The operator closes a modal window that holds the keyboard, by a key or a click: the keyboard goes
// back to the main window it blocked, and keys typed then reach it.
TEST_P(ModalWindowClosed, GivesTheKeyboardBackToTheWindowItBlocked) {
  int round = 0;
  for (const Closing& closing : closings) {
    SCOPED_TRACE(closing.name);
    if (closing.raisedOnItsOwn) {
      ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
      Ask(closing.request);
      ASSERT_NE(WaitForWindow(closing.title), 0UL) << "the program raised no window";
      session_.ClickInto(mainWindow_);
    } else {
      ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
      Ask(closing.request);
    }
    const unsigned long modal = ShownWithTheKeyboard(closing.title);
    ASSERT_NE(modal, 0UL);
    if (closing.key)
      session_.Xdotool(std::string("key ") + closing.key);
    else
      session_.Xdotool("mousemove --window " + std::to_string(modal) + " 30 70 click 1");
    EXPECT_EQ(TakeAnswer(), closing.answer);
    ExpectTheKeyboardBackOnTheMainWindow("typed" + std::to_string(++round));
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, ModalWindowClosed,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         ManagerOf);

class ModalWindowClosedWhileAway : public ModalWindowClosed {};

// A modal window opened at the operator's request is closed by the window manager's close while the
// operator works in the xterm: the xterm keeps the keyboard, and a line typed then reaches it.
TEST_P(ModalWindowClosedWhileAway, LeavesTheKeyboardWithTheOtherProgram) {
  struct Closed {
    const char* request;
    const char* title;
    const char* answer;
  };
  const unsigned long xterm = session_.XtermWindow();
  for (const Closed& closed : {Closed{"colour", "Select Color", "2\n"}, Closed{"box", "Passive box", "7\n"},
                               Closed{"form", "Passive form", "2\n"}}) {
    SCOPED_TRACE(closed.title);
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    Ask(closed.request);
    const unsigned long modal = ShownWithTheKeyboard(closed.title);
    ASSERT_NE(modal, 0UL);
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(xterm));
    X().WatchKeyboard(xterm);
    const int leftBefore = X().KeyboardLeft(xterm);
    X().AskToClose(modal);
    EXPECT_EQ(TakeAnswer(), closed.answer);
    const std::string line = std::string("kept-") + closed.request;
    session_.Type(line);
    EXPECT_TRUE(PollFor([&] { return session_.Typed().find(line + "\n") != std::string::npos; },
                        std::chrono::seconds(30)))
        << "the line typed once the window had closed did not reach the xterm: \"" << session_.Typed()
        << "\"";
    EXPECT_EQ(X().KeyboardLeft(xterm), leftBefore)
        << "the keyboard left the xterm (window " << xterm << ") as the window closed";
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, ModalWindowClosedWhileAway,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         ManagerOf);

// ---- A window shown in place of the hidden keyboard window decides at its show ----

class ShownInPlaceAfterABusyHide : public RaisedBesideAnotherProgram {
 protected:
  // The operator is at the main window; the program hides it and reads no events until "go".
  void HideTheMainWindowAndHold() {
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    Ask("hide-hold");
    const fs::path holding = requests_ / "holding";
    ASSERT_TRUE(
        PollFor([&] { return fs::exists(holding) || !program_.Running(); }, std::chrono::seconds(120)) &&
        fs::exists(holding))
        << "the test program did not hide its main window and hold";
  }
};

// While the program is busy after hiding its main window, the operator clicks the xterm (without a
// window manager, where a click does not move the keyboard, the xterm is given the keyboard, with no
// input at all): the window the program then shows in place of the main window leaves the keyboard
// there and asks for attention.
TEST_P(ShownInPlaceAfterABusyHide, LeavesTheKeyboardWithTheProgramTheOperatorTurnedTo) {
  ASSERT_NO_FATAL_FAILURE(HideTheMainWindowAndHold());
  const unsigned long xterm = session_.XtermWindow();
  if (UnderOpenbox())
    session_.ClickInto(xterm);
  else
    session_.Xdotool("windowfocus --sync " + std::to_string(xterm));
  ASSERT_TRUE(PollFor([&] { return X().FocusWithin(xterm); }, std::chrono::seconds(30)))
      << "the xterm did not get the keyboard; it is on " << X().Focus();
  X().WatchKeyboard(xterm);
  Ask("go");
  const unsigned long inPlace = WaitForWindow("In place form");
  ASSERT_NE(inPlace, 0UL) << "the program showed no window in place of the main window";
  EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(inPlace); }, std::chrono::seconds(60)))
      << "the window shown in place (" << inPlace << ") does not ask for attention; the keyboard is on "
      << X().Focus();
  session_.Type("kept");
  EXPECT_TRUE(
      PollFor([&] { return session_.Typed().find("kept\n") != std::string::npos; }, std::chrono::seconds(30)))
      << "the line typed once the window had come did not reach the xterm: \"" << session_.Typed() << "\"";
  EXPECT_EQ(X().KeyboardLeft(xterm), 0) << "the keyboard left the xterm (window " << xterm << ")";
}

// The operator stays at the program while it is busy after hiding its main window (a window manager
// meanwhile hands the keyboard to the xterm by itself): the window shown in place takes the keyboard.
TEST_P(ShownInPlaceAfterABusyHide, TakesTheKeyboardWithTheOperatorAtTheProgram) {
  ASSERT_NO_FATAL_FAILURE(HideTheMainWindowAndHold());
  Ask("go");
  const unsigned long inPlace = WaitForWindow("In place form");
  ASSERT_NE(inPlace, 0UL) << "the program showed no window in place of the main window";
  EXPECT_TRUE(ComesToTheKeyboard(inPlace)) << "the window shown in place of the main window (" << inPlace
                                           << ") did not take the keyboard; it is on " << X().Focus()
                                           << " (the xterm is " << session_.XtermWindow() << ")";
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownInPlaceAfterABusyHide,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         ManagerOf);

// ---- A window hidden and shown again at once ----

class ShownAgainAtOnce : public RaisedBesideAnotherProgram {
 protected:
  // The form shown on its own while the operator works in the xterm, once it asks for attention.
  unsigned long ShowAFormOnItsOwn() {
    EXPECT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
    Ask("show");
    const unsigned long shown = WaitForWindow("Shown form");
    EXPECT_NE(shown, 0UL) << "the program showed no form";
    EXPECT_TRUE(shown != 0 && PollFor([&] { return X().DemandsAttention(shown); }, std::chrono::seconds(60)))
        << "the form shown on its own does not ask for attention";
    return shown;
  }

  // Asks for the next round of hiding and showing the form at once, and waits until it is done.
  void ShowAgain(int round) {
    Ask(round == 1 ? "again" : "next");
    EXPECT_TRUE(WaitForFile("reshown", std::to_string(round)))
        << "the program did not show the form again (round " << round << ")";
  }
};

// The form, shown on its own while the operator works in the xterm, is hidden and shown again at
// once, round after round, before the window manager has withdrawn it: each time it shows again it
// asks for attention. Its map, asked for once the program has hidden it, goes to the window manager,
// so it is viewable again only once the window manager has dealt with the hide and taken it on.
TEST_P(ShownAgainAtOnce, KeepsItsRequestForAttention) {
  const unsigned long shown = ShowAFormOnItsOwn();
  ASSERT_NE(shown, 0UL);
  for (int round = 1; round <= 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ShowAgain(round);
    ASSERT_TRUE(PollFor([&] { return X().Viewable(shown); }, std::chrono::seconds(60)))
        << "the form shown again (" << shown << ") does not show";
    EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(shown); }, std::chrono::seconds(30)))
        << "the form shown again (" << shown << ") has lost its request for attention";
  }
}

// The form shown on its own asks for attention; shown again at once while the operator is at the
// program's main window, it takes the keyboard and the old request is taken back.
TEST_P(ShownAgainAtOnce, WithTheKeyboardTakesBackTheRequestForAttention) {
  const unsigned long shown = ShowAFormOnItsOwn();
  ASSERT_NE(shown, 0UL);
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  ShowAgain(1);
  Ask("done");  // the program reads events again: Qt activates a window once it has read its mapping
  EXPECT_TRUE(ComesToTheKeyboard(shown)) << "the form shown again at the program did not take the keyboard";
  EXPECT_FALSE(X().DemandsAttention(shown))
      << "the form shown again with the keyboard still asks for attention";
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownAgainAtOnce,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         ManagerOf);

// ---- A window shown again while the window manager still holds it from its last show ----

class ShownAgainWhileTheWindowManagerIsHeld : public RaisedBesideAnotherProgram {
 protected:
  void AskAndWaitTaken(const std::string& request) {
    Ask(request);
    EXPECT_TRUE(PollFor([&] { return !fs::exists(requests_ / request) || !program_.Running(); },
                        std::chrono::seconds(60)))
        << "the program did not take the request \"" << request << "\"";
  }

  // The states the window shown on its own, or modal, is to hold.
  bool HoldsItsStates(unsigned long window) const {
    const PlatformCase& c = GetParam();
    return (c.reshow.atTheProgram || X().DemandsAttention(window)) &&
           (c.shown != Shown::ModalForm || X().HasState(window, "_NET_WM_STATE_MODAL"));
  }

  // Shows the window, and once it holds its states, has the program hide it and show it again while
  // the window manager is held; returns the window.
  unsigned long ShowAndShowAgainWithTheWindowManagerHeld() {
    const PlatformCase& c = GetParam();
    const bool modal = c.shown == Shown::ModalForm;
    EXPECT_NO_FATAL_FAILURE(session_.TurnTo(c.reshow.atTheProgram ? mainWindow_ : session_.XtermWindow()));
    if (c.reshow.letGo == LetGo::OnceHidden) AskAndWaitTaken("patient");
    Ask(modal ? "form-twice" : "show");
    const unsigned long window = WaitForWindow(TitleShown(c.shown));
    EXPECT_NE(window, 0UL) << "the program showed no window";
    if (window == 0) return 0;
    EXPECT_TRUE(
        PollFor([&] { return X().Viewable(window) && HoldsItsStates(window); }, std::chrono::seconds(60)))
        << "the window (" << window << ") does not show with its states at its first show";

    bool reached = false;
    {
      const WindowManagerHeld held(session_);
      Ask(modal ? "close" : "again");
      // The program writes "closed" and "hidden" after the hide, "modal-shown" and "reshown" after the
      // show.
      reached = c.reshow.letGo == LetGo::OnceHidden
                    ? (modal ? WaitForFile("closed", "2") : WaitForFile("hidden", "1"))
                    : (modal ? WaitForFile("modal-shown", "2") : WaitForFile("reshown", "1"));
    }
    EXPECT_TRUE(reached) << "the program did not hide the window and show it again";
    if (!modal) Ask("done");
    return window;
  }
};

// The window manager, held still, has not withdrawn the window from its last show when the program
// hides it and shows it again: once the window manager goes on and shows the window again, the window
// holds its states all the same (the request for attention of a window shown on its own, the modal
// state of a form shown modal).
TEST_P(ShownAgainWhileTheWindowManagerIsHeld, KeepsItsStates) {
  const unsigned long window = ShowAndShowAgainWithTheWindowManagerHeld();
  ASSERT_NE(window, 0UL);
  ASSERT_TRUE(PollFor([&] { return X().Viewable(window); }, std::chrono::seconds(60)))
      << "the window shown again (" << window << ") does not show";
  EXPECT_TRUE(PollFor([&] { return HoldsItsStates(window); }, std::chrono::seconds(30)))
      << "the window shown again (" << window << ") has lost its states: request for attention "
      << X().DemandsAttention(window) << ", modal state " << X().HasState(window, "_NET_WM_STATE_MODAL");
  if (GetParam().shown != Shown::ModalForm) return;
  Ask("close");
  EXPECT_EQ(TakeAnswer(), "2\n");
}

constexpr PlatformCase HeldReshowCase(Shown shown, HeldReshow reshow) {
  return PlatformCase{Manager::Openbox, shown, reshow};
}

INSTANTIATE_TEST_SUITE_P(
    E2e, ShownAgainWhileTheWindowManagerIsHeld,
    testing::Values(
        HeldReshowCase(Shown::Form, {false, LetGo::OnceShownAgain, "FormOnItsOwnLetGoOnceShownAgain"}),
        HeldReshowCase(Shown::ModalForm,
                       {false, LetGo::OnceShownAgain, "ModalFormOnItsOwnLetGoOnceShownAgain"}),
        HeldReshowCase(Shown::ModalForm, {true, LetGo::OnceHidden, "ModalFormAtTheProgramLetGoOnceHidden"}),
        HeldReshowCase(Shown::Form, {false, LetGo::OnceHidden, "FormOnItsOwnLetGoOnceHidden"})),
    [](const testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.reshow.name); });

class ShownModalOnItsOwnThenAtTheProgram : public RaisedBesideAnotherProgram {};

// A form shown modal on its own is a modal dialog transient for the main window; closed and shown
// again at the operator's request, it is the plain window it was: no modal state, no transient
// parent, the normal window type.
TEST_P(ShownModalOnItsOwnThenAtTheProgram, IsAPlainWindowAgain) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
  Ask("form");
  unsigned long form = WaitForWindow("Passive form");
  ASSERT_NE(form, 0UL) << "the program showed no modal form";
  EXPECT_TRUE(PollFor([&] { return X().HasState(form, "_NET_WM_STATE_MODAL"); }, std::chrono::seconds(60)))
      << "the form shown modal on its own holds no _NET_WM_STATE_MODAL";
  EXPECT_EQ(X().TransientFor(form), mainWindow_);
  X().AskToClose(form);
  ASSERT_EQ(TakeAnswer(), "2\n");

  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Ask("reshow");
  ASSERT_TRUE(PollFor(
      [&] {
        const std::vector<unsigned long> shown = WindowsOf(session_.DisplayName(), program_.pid, true);
        form = Titled("Passive form");
        return std::find(shown.begin(), shown.end(), form) != shown.end();
      },
      std::chrono::seconds(60)))
      << "the form was not shown again at the operator's request";
  EXPECT_FALSE(X().HasState(form, "_NET_WM_STATE_MODAL")) << "the form shown again keeps the modal state";
  EXPECT_EQ(X().TransientFor(form), 0UL) << "the form shown again stays transient for another window";
  EXPECT_TRUE(X().HasWindowType(form, "_NET_WM_WINDOW_TYPE_NORMAL"))
      << "the form shown again is not a normal window";
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownModalOnItsOwnThenAtTheProgram,
                         testing::Values(PlatformCase{Manager::None, Shown::ModalForm},
                                         PlatformCase{Manager::Openbox, Shown::ModalForm}),
                         CaseName);

// ---- Who holds the keyboard, wherever the X input focus lies ----

enum class FocusPlace { None, PointerRoot, Root, Xterm, XtermFrame, MainWindow, NativeChild, MainFrame };

struct FocusCase {
  Manager manager;
  FocusPlace place;
  bool programs;   // the focus there is the program's: the form shown takes the keyboard
  int roundTrips;  // what the program's question of who holds the keyboard costs
  int requests;
};

std::string FocusCaseLabel(const FocusCase& c) {
  static const char* const places[] = {"None",       "PointerRoot", "Root",        "Xterm",
                                       "XtermFrame", "MainWindow",  "NativeChild", "MainFrame"};
  return std::string("FocusOn") + places[static_cast<int>(c.place)] +
         (c.manager == Manager::Openbox ? "UnderOpenbox" : "WithoutWindowManager");
}

void PrintTo(const FocusCase& c, std::ostream* os) { *os << FocusCaseLabel(c); }

std::string FocusCaseName(const testing::TestParamInfo<FocusCase>& info) {
  return FocusCaseLabel(info.param);
}

// The platform's test program beside the xterm, a panel of its main form and a form it never shows
// given X windows of their own. The test puts the X input focus in a place and has the program show
// a form on its own. Under openbox the window manager is held still meanwhile: it moves a focus left
// on its frame, on the root or on none to a window of its choice at once.
class FocusPlacedBesideAnotherProgram : public testing::TestWithParam<FocusCase>,
                                        protected PlatformProgramRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartProgram(GetParam().manager));
    if (IsSkipped()) return;
    std::ofstream(requests_ / "native") << "";
    ASSERT_TRUE(PollFor([&] { return !X().Children(mainWindow_).empty() || !program_.Running(); },
                        std::chrono::seconds(120)) &&
                program_.Running())
        << "no control of the main window got an X window of its own";
  }

  void TearDown() override { EndProgram(); }

  // The window the focus goes to for the place.
  unsigned long WindowAt(FocusPlace place) const {
    switch (place) {
      case FocusPlace::None:
        return 0;
      case FocusPlace::PointerRoot:
        return 1;
      case FocusPlace::Root:
        return X().Root();
      case FocusPlace::Xterm:
        return session_.XtermWindow();
      case FocusPlace::XtermFrame:
        return X().Parent(session_.XtermWindow());
      case FocusPlace::MainWindow:
        return mainWindow_;
      case FocusPlace::NativeChild:
        return X().Children(mainWindow_).front();
      case FocusPlace::MainFrame:
        return X().Parent(mainWindow_);
    }
    return 0;
  }

  // The form shown, once it is on the screen (found by its title: the panel's window is the program's
  // too); 0 before.
  unsigned long ShownWindow() const { return Titled("Shown form", true); }
};

// The focus on none, on PointerRoot, on the root or on another program's window or frame is not the
// program's: a form it shows on its own leaves the focus where it is and asks for attention. On the
// program's window, on a child window of it or on the window manager's frame around it, the focus is
// the program's: the form takes the keyboard. The question costs one round trip to the X server when
// the focus is on none, on PointerRoot, on the root or on a window of the program, else one more for
// each level of windows below the root that the deeper of the focus and the program's shown windows
// lies in; a window of the program that does not show is not asked about.
TEST_P(FocusPlacedBesideAnotherProgram, AFormShownTakesTheKeyboardOnlyWhereTheFocusIsTheProgramsOwn) {
  const FocusCase& c = GetParam();
  // Off every window: with the focus on PointerRoot the keys go to the window under the pointer.
  session_.Xdotool("mousemove 1000 20");
  const unsigned long place = WindowAt(c.place);
  std::string asked;
  {
    const WindowManagerHeld held(session_);
    X().SetFocus(place);
    ASSERT_EQ(X().Focus(), place) << "the focus did not go where it was put";
    std::ofstream(requests_ / "asked-show") << "";
    ASSERT_TRUE(PollFor([&] { return !(asked = TempFolder::ReadBytes(requests_ / "asked")).empty(); },
                        std::chrono::seconds(120)))
        << "the test program showed no form on request";
  }
  unsigned long shown = 0;
  ASSERT_TRUE(PollFor([&] { return (shown = ShownWindow()) != 0; }, std::chrono::seconds(120)))
      << "the form shown is not on the screen";
  ASSERT_TRUE(PollFor([&] { return X().FocusWithin(shown) || X().DemandsAttention(shown); },
                      std::chrono::seconds(60)))
      << "the form shown (" << shown << ") neither took the keyboard nor asks for attention; the focus is on "
      << X().Focus();
  EXPECT_EQ(X().FocusWithin(shown), c.programs)
      << (c.programs ? "the form shown did not take the keyboard" : "the form shown took the keyboard")
      << " with the focus on " << place;
  if (!c.programs && !session_.UnderOpenbox()) {
    EXPECT_EQ(X().Focus(), place) << "the focus moved from where it was";
  }
  std::istringstream cost(asked);
  int roundTrips = 0, requests = 0;
  cost >> roundTrips >> requests;
  EXPECT_EQ(roundTrips, c.roundTrips) << "round trips to the X server for the question";
  EXPECT_EQ(requests, c.requests) << "requests to the X server for the question";
}

// Without a window manager the main window lies in the root; under openbox in a frame in the root,
// and so does the xterm. Under openbox the focus is not left on none, on PointerRoot or on the root:
// once it goes on, openbox gives the keyboard to a window of its choice, maybe the form shown.
INSTANTIATE_TEST_SUITE_P(E2e, FocusPlacedBesideAnotherProgram,
                         testing::Values(FocusCase{Manager::None, FocusPlace::None, false, 1, 1},
                                         FocusCase{Manager::None, FocusPlace::PointerRoot, false, 1, 1},
                                         FocusCase{Manager::None, FocusPlace::Root, false, 1, 1},
                                         FocusCase{Manager::None, FocusPlace::Xterm, false, 2, 3},
                                         FocusCase{Manager::None, FocusPlace::MainWindow, true, 1, 1},
                                         FocusCase{Manager::None, FocusPlace::NativeChild, true, 2, 3},
                                         FocusCase{Manager::Openbox, FocusPlace::Xterm, false, 3, 5},
                                         FocusCase{Manager::Openbox, FocusPlace::XtermFrame, false, 3, 4},
                                         FocusCase{Manager::Openbox, FocusPlace::MainWindow, true, 1, 1},
                                         FocusCase{Manager::Openbox, FocusPlace::NativeChild, true, 2, 3},
                                         FocusCase{Manager::Openbox, FocusPlace::MainFrame, true, 2, 3}),
                         FocusCaseName);

// ---- The keyboard back to the main window after a modal window that follows a dialog ----

// A spot on a window: a negative offset counts from its right or bottom edge.
struct Spot {
  int x, y;
};

// A modal window the program shows at once after the operator has answered a dialog, and how the
// operator closes it.
struct AfterADialog {
  const char* name;
  const char* request;
  const char* dialog;  // the title of the dialog answered first
  const char* title;   // the title of the window shown at once after it
  const char* key;     // the key that closes it; none: a click on its OK button
  Spot ok;
  const char* answer;
};

constexpr Spot NoClick{0, 0}, BoxOk{-45, -25}, FormOk{30, 70};

const AfterADialog afterADialog[] = {
    {"a box after the open dialog, closed by Escape", "open-box", "Open", "Not loaded", "Escape", NoClick,
     "1\n"},
    {"a box after the open dialog, closed by Enter", "open-box", "Open", "Not loaded", "Return", NoClick,
     "1\n"},
    {"a box after the open dialog, closed by a click on OK", "open-box", "Open", "Not loaded", nullptr, BoxOk,
     "1\n"},
    {"a box after the save dialog, closed by Enter", "save-box", "Save as", "Not loaded", "Return", NoClick,
     "1\n"},
    {"the colour dialog after the open dialog, closed by Escape", "open-colour", "Open", "Select Color",
     "Escape", NoClick, "2\n"},
    {"the colour dialog after the open dialog, closed by Enter", "open-colour", "Open", "Select Color",
     "Return", NoClick, "1\n"},
    {"the modal form after the open dialog, closed by a click on OK", "open-form", "Open", "Passive form",
     nullptr, FormOk, "1\n"},
};

class ModalWindowAfterADialogClosed : public ModalWindowClosed {
 protected:
  // The pointer rests over the xterm: keys typed while the X input focus is on the root reach it.
  void RestThePointerOnTheXterm() const {
    session_.Xdotool("mousemove --window " + std::to_string(session_.XtermWindow()) + " 30 30");
  }

  void ClickAt(unsigned long window, Spot spot) const {
    int width = 0, height = 0;
    X().Size(window, width, height);
    const int x = spot.x < 0 ? width + spot.x : spot.x, y = spot.y < 0 ? height + spot.y : spot.y;
    session_.Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                     std::to_string(y) + " click 1");
  }
};

// The operator answers the open (or save) dialog by a name and Return, and the program shows at once
// a box, the colour dialog or a modal form, before the keyboard's return to the main window has taken
// effect. Closed by Escape, Enter or a click on OK, with the pointer resting over the xterm, the
// window gives the keyboard back to the main window all the same: keys typed then reach its edit.
TEST_P(ModalWindowAfterADialogClosed, GivesTheKeyboardBackToTheMainWindow) {
  fs::create_directories(requests_ / "files");
  std::ofstream(requests_ / "files" / "short.bin") << std::string(300, 'x');
  int round = 0;
  for (const AfterADialog& after : afterADialog) {
    SCOPED_TRACE(after.name);
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    RestThePointerOnTheXterm();
    Ask(after.request);
    ASSERT_NE(ShownWithTheKeyboard(after.dialog), 0UL);
    session_.Xdotool("type --delay 30 short.bin");
    session_.Xdotool("key Return");
    const unsigned long modal = ShownWithTheKeyboard(after.title);
    ASSERT_NE(modal, 0UL);
    EXPECT_TRUE(WaitForFile("chosen", "short.bin")) << "the dialog did not take the name typed";
    if (after.key) {
      session_.Xdotool(std::string("key ") + after.key);
    } else {
      ClickAt(modal, after.ok);
      RestThePointerOnTheXterm();
    }
    EXPECT_EQ(TakeAnswer(), after.answer);
    ExpectTheKeyboardBackOnTheMainWindow("typed" + std::to_string(++round));
    ASSERT_FALSE(HasFailure()) << "the keyboard did not come back; the rounds after are not run";
  }
  EXPECT_EQ(session_.Typed(), "") << "keys meant for the program reached the xterm";
}

INSTANTIATE_TEST_SUITE_P(E2e, ModalWindowAfterADialogClosed,
                         testing::Values(PlatformCase{Manager::None, Shown::Form},
                                         PlatformCase{Manager::Openbox, Shown::Form}),
                         ManagerOf);

// ---- The keyboard back from the boxes the toolkit raises over a file dialog ----

// A box the file dialog raises itself over the name typed into it, and how the operator answers it.
struct ToolkitBox {
  const char* name;
  const char* request;  // the dialog: "save-asking" (it asks before it replaces a file) or "open-only"
  const char* dialog;   // the dialog's title, which the box shares
  const char* typed;    // the name typed into the dialog, which raises the box
  const char* key;      // the key that answers the box; none: a click at the spot
  Spot spot;
  // The dialog still shows once the box has closed: the name then typed into it, which it takes. None:
  // the box's answer closes the dialog with the name typed first.
  const char* retyped;
};

std::string CaseLabel(const ToolkitBox& box) { return box.name; }

constexpr Spot BoxYes{-136, -24};  // the Yes button, left of No

const ToolkitBox toolkitBoxes[] = {
    {"ReplaceAnsweredNoByEscape", "save-asking", "Save as", "short.bin", "Escape", NoClick, "other.bin"},
    {"ReplaceAnsweredNoByEnter", "save-asking", "Save as", "short.bin", "Return", NoClick, "other.bin"},
    {"ReplaceAnsweredYesByAltY", "save-asking", "Save as", "short.bin", "alt+y", NoClick, nullptr},
    {"ReplaceAnsweredYesByAClick", "save-asking", "Save as", "short.bin", nullptr, BoxYes, nullptr},
    {"FileNotFoundClosedByEscape", "open-only", "Open", "missing.bin", "Escape", NoClick, "short.bin"},
    {"FileNotFoundClosedByEnter", "open-only", "Open", "missing.bin", "Return", NoClick, "short.bin"},
    {"FileNotFoundClosedByAClick", "open-only", "Open", "missing.bin", nullptr, BoxOk, "short.bin"},
};

class ToolkitBoxClosed : public ModalWindowAfterADialogClosed {
 protected:
  // The pointer rests over the xterm, below the dialog: keys typed while the X input focus is on the
  // root reach the xterm.
  void RestThePointerOnTheXtermBelowTheDialog() const {
    int width = 0, height = 0;
    X().Size(session_.XtermWindow(), width, height);
    session_.Xdotool("mousemove --window " + std::to_string(session_.XtermWindow()) + " 30 " +
                     std::to_string(height - 15));
  }

  // The program's window of that title other than the window given, once it shows; 0 when none comes.
  unsigned long WaitForAnotherWindow(const std::string& title, unsigned long other) {
    unsigned long window = 0;
    PollFor(
        [&] {
          for (unsigned long id : AllTitled(title, true))
            if (id != other) window = id;
          return window != 0 || !program_.Running();
        },
        std::chrono::seconds(120));
    return window;
  }

  std::string Where() const {
    return "the focus is on " + std::to_string(X().Focus()) + " (the xterm is " +
           std::to_string(session_.XtermWindow()) + ")";
  }
};

// The operator types a name into the save dialog that asks before it replaces a file (the name of a
// file there) or into the open dialog (a name not there), and presses Return: the toolkit's dialog
// raises its own box, which takes the keyboard. Answered by a key or a click while the pointer rests
// over the xterm, the box gives the keyboard back to the dialog, which still shows after No or "File
// not found" (keys typed then reach its name field), and, once the dialog has closed (after Yes, or
// taking a name typed then), the keyboard is back on the main window: keys typed then reach its edit,
// and none reaches the xterm.
TEST_P(ToolkitBoxClosed, GivesTheKeyboardBackToTheWindowItBlocked) {
  const ToolkitBox& box = *GetParam().box;
  fs::create_directories(requests_ / "files");
  std::ofstream(requests_ / "files" / "short.bin") << std::string(300, 'x');
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  RestThePointerOnTheXtermBelowTheDialog();
  Ask(box.request);
  const unsigned long dialog = ShownWithTheKeyboard(box.dialog);
  ASSERT_NE(dialog, 0UL);
  session_.Xdotool(std::string("type --delay 30 ") + box.typed);
  session_.Xdotool("key Return");
  const unsigned long raised = WaitForAnotherWindow(box.dialog, dialog);
  ASSERT_NE(raised, 0UL) << "the dialog raised no box over \"" << box.typed << "\"";
  ASSERT_TRUE(ComesToTheKeyboard(raised))
      << "the box (" << raised << ") did not take the keyboard; " << Where();
  if (box.key) {
    session_.Xdotool(std::string("key ") + box.key);
  } else {
    ClickAt(raised, box.spot);
    RestThePointerOnTheXtermBelowTheDialog();
  }
  if (box.retyped) {
    ASSERT_TRUE(ComesToTheKeyboard(dialog))
        << "the keyboard did not come back to the dialog (" << dialog << "); " << Where();
    session_.Xdotool("key ctrl+a");
    session_.Xdotool(std::string("type --delay 30 ") + box.retyped);
    session_.Xdotool("key Return");
    EXPECT_TRUE(WaitForFile("chosen", box.retyped))
        << "the name typed once the box had closed did not reach the dialog; it chose \""
        << TempFolder::ReadBytes(requests_ / "chosen") << "\"";
  } else {
    EXPECT_TRUE(WaitForFile("chosen", box.typed)) << "the box's Yes did not close the dialog with the name";
  }
  ExpectTheKeyboardBackOnTheMainWindow("typed");
  EXPECT_EQ(session_.Typed(), "") << "keys meant for the program reached the xterm";
}

std::vector<PlatformCase> ToolkitBoxCases() {
  std::vector<PlatformCase> cases;
  for (const Manager manager : {Manager::None, Manager::Openbox})
    for (const ToolkitBox& box : toolkitBoxes) cases.push_back({manager, Shown::Form, {}, &box});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(E2e, ToolkitBoxClosed, testing::ValuesIn(ToolkitBoxCases()),
                         [](const testing::TestParamInfo<PlatformCase>& info) {
                           return CaseLabel(*info.param.box) + ManagerOf(info);
                         });

// ---- No keyboard's return to a window that no longer shows ----

class ModalWindowClosedOverAHiddenWindow : public ModalWindowClosed {};

// The program hides the main window while a modal form the operator opened holds the keyboard; the
// operator closes the form and turns to the xterm. When the program shows the main window again on
// its own, the xterm keeps the keyboard: the form's end gave none to the hidden window, which would
// take it as it maps.
TEST_P(ModalWindowClosedOverAHiddenWindow, TheWindowShownAgainLeavesTheKeyboardWithTheOtherProgram) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Ask("form");
  const unsigned long form = ShownWithTheKeyboard("Passive form");
  ASSERT_NE(form, 0UL);
  Ask("hide-main");
  ASSERT_TRUE(PollFor([&] { return !X().Viewable(mainWindow_); }, std::chrono::seconds(60)))
      << "the program did not hide its main window";
  session_.Xdotool("mousemove --window " + std::to_string(form) + " 30 70 click 1");
  ASSERT_EQ(TakeAnswer(), "1\n");

  const unsigned long xterm = session_.XtermWindow();
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(xterm));
  X().WatchKeyboard(xterm);
  Ask("show-main");
  ASSERT_TRUE(WaitForFile("main-shown", "1")) << "the program did not show its main window again";
  session_.Type("kept");
  EXPECT_TRUE(
      PollFor([&] { return session_.Typed().find("kept\n") != std::string::npos; }, std::chrono::seconds(30)))
      << "the line typed once the main window showed again did not reach the xterm: \"" << session_.Typed()
      << "\"";
  EXPECT_EQ(X().KeyboardLeft(xterm), 0) << "the keyboard left the xterm; it is on " << X().Focus()
                                        << " (the main window is " << mainWindow_ << ")";
  EXPECT_EQ(MainTyped(), "") << "keys typed into the xterm reached the main window's edit";
}

// Without a window manager only: openbox gives the keyboard to the main window shown again on its own
// whatever the program asks (it does so with no modal form shown before, too).
INSTANTIATE_TEST_SUITE_P(E2e, ModalWindowClosedOverAHiddenWindow,
                         testing::Values(PlatformCase{Manager::None, Shown::Form}), ManagerOf);

// ---- The transient parent of a window shown modal on its own, before its modal state ----

class ShownModalOnItsOwnAgain : public RaisedBesideAnotherProgram {};

// A form shown modal on its own is transient for the window it blocks from the moment it is modal: a
// window manager that takes the modal state (held still meanwhile, it reads the changes in the order
// they came) never sees it modal to no window. The form's native window is known from a first show at
// the operator's request; its leftover state is removed as a window manager does at the withdrawal.
TEST_P(ShownModalOnItsOwnAgain, NamesTheWindowItBlocksBeforeItIsModal) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Ask("form");
  const unsigned long form = WaitForWindow("Passive form");
  ASSERT_NE(form, 0UL) << "the program showed no modal form";
  ASSERT_TRUE(ComesToTheKeyboard(form)) << "the modal form shown at the operator's request has no keyboard";
  X().AskToClose(form);
  ASSERT_EQ(TakeAnswer(), "2\n");
  ASSERT_TRUE(PollFor([&] { return !X().Viewable(form) && !X().HeldByWindowManager(form); },
                      std::chrono::seconds(60)))
      << "the form closed was not withdrawn";
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));

  std::vector<std::string> changes;
  const auto changed = [&](const char* name) { return std::find(changes.begin(), changes.end(), name); };
  {
    const WindowManagerHeld held(session_);
    X().DeleteProperty(form, "_NET_WM_STATE");
    X().WatchProperties(form);
    Ask("form");
    EXPECT_TRUE(PollFor(
        [&] {
          changes = X().PropertiesChanged(form);
          return changed("_NET_WM_STATE") != changes.end() && changed("WM_TRANSIENT_FOR") != changes.end();
        },
        std::chrono::seconds(120)))
        << "the form shown modal on its own got no modal state or no transient parent";
  }
  std::string order;
  for (const std::string& name : changes) order += name + " ";
  EXPECT_LT(changed("WM_TRANSIENT_FOR"), changed("_NET_WM_STATE"))
      << "the form's modal state came before its transient parent; the changes: " << order;
  EXPECT_TRUE(PollFor([&] { return X().HasState(form, "_NET_WM_STATE_MODAL"); }, std::chrono::seconds(60)))
      << "the form shown modal on its own holds no _NET_WM_STATE_MODAL";
  EXPECT_EQ(X().TransientFor(form), mainWindow_);
  X().AskToClose(form);
  EXPECT_EQ(TakeAnswer(), "2\n");
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownModalOnItsOwnAgain,
                         testing::Values(PlatformCase{Manager::None, Shown::ModalForm},
                                         PlatformCase{Manager::Openbox, Shown::ModalForm}),
                         CaseName);

// ---- The operator's turn around the show of a window in place of the hidden keyboard window ----

// When the operator acts, as the states of the run order it: before the program decides at the show
// (it is held after the hide), between the decision and the map (it is held there), before the window
// manager takes the window on (it is held across the show), once the window is mapped (the program
// is held after its show, which it has not yet read), or once the window has taken the keyboard (the
// program is held after its first paint, as the whole program is while its exit screen shows).
enum class Moment {
  BeforeTheDecision,
  BeforeTheMap,
  BeforeTheWindowManagerTakesItOn,
  AfterTheMap,
  AfterTheTake
};

// What the operator does after the program has hidden its main window: turns to the xterm (clicks it
// under a window manager, gives it the keyboard without one), goes on typing without turning away
// (under a window manager the keys go where it moved the keyboard at the hide, the xterm), or turns the
// mouse wheel over the xterm, which is no click.
enum class Act { TurnsAway, TypesOn, ScrollsOverTheXterm };

// Whether the program hears of the clicks on the display (XInput 2.2), or, as on an X server without
// that extension, its own X connection hears none (a test hook: Xvfb cannot run without it).
enum class Clicks { Heard, Unheard };

struct TurnCase {
  Manager manager;
  Moment moment;
  Act act;
  Clicks clicks = Clicks::Heard;
};

std::string TurnCaseLabel(const TurnCase& c) {
  static const char* const moments[] = {"BeforeTheDecision", "BeforeTheMap",
                                        "BeforeTheWindowManagerTakesItOn", "AfterTheMap", "AfterTheTake"};
  static const char* const acts[] = {"TurnsAway", "TypesOn", "ScrollsOverTheXterm"};
  return std::string(acts[static_cast<int>(c.act)]) + moments[static_cast<int>(c.moment)] +
         (c.manager == Manager::Openbox ? "UnderOpenbox" : "WithoutWindowManager") +
         (c.clicks == Clicks::Unheard ? "WithoutXInput" : "");
}

// The form shown in place takes the keyboard: the operator has not turned away, and a turn could be
// told (under a window manager only by the clicks heard; what cannot be told counts as a turn).
bool TakesTheKeyboard(const TurnCase& c) {
  return c.act != Act::TurnsAway && (c.manager == Manager::None || c.clicks == Clicks::Heard);
}

void PrintTo(const TurnCase& c, std::ostream* os) { *os << TurnCaseLabel(c); }

// The platform's test program beside the xterm, with the operator at its main window: the program hides
// it and shows a form in its place, and the operator acts at the moment of the case.
class TurnAroundTheShowInPlace : public testing::TestWithParam<TurnCase>, protected PlatformProgramRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartProgram(GetParam().manager));
    if (IsSkipped()) return;
    input_ = std::make_unique<InputWatch>(session_.DisplayName());
    ASSERT_TRUE(input_->Open()) << "cannot watch the input of " << session_.DisplayName();
    if (GetParam().clicks == Clicks::Unheard) {
      Ask("no-clicks");
      ASSERT_TRUE(PollFor([&] { return !fs::exists(requests_ / "no-clicks") || !program_.Running(); },
                          std::chrono::seconds(120)) &&
                  program_.Running())
          << "the test program did not take the request \"no-clicks\"";
    }
  }
  void TearDown() override { EndProgram(); }

  void Ask(const std::string& request) const { std::ofstream(requests_ / request) << ""; }

  // Waits for the file the program writes in the request folder.
  void AwaitFile(const std::string& name) {
    const fs::path file = requests_ / name;
    ASSERT_TRUE(PollFor([&] { return fs::exists(file) || !program_.Running(); }, std::chrono::seconds(120)) &&
                fs::exists(file))
        << "the test program did not write \"" << name << "\"";
  }

  // The form shown in place, mapped or not; 0 while there is none.
  unsigned long InPlace() const { return Titled("In place form"); }

  // The program has read the events that came before: it answers a request that comes after them.
  void AwaitTheProgramsEvents() {
    const int marks = ++marks_;
    Ask("mark");
    EXPECT_TRUE(PollFor([&] { return TempFolder::ReadBytes(requests_ / "marked") == std::to_string(marks); },
                        std::chrono::seconds(120)))
        << "the test program did not answer \"mark\"";
  }

  // The window's _NET_WM_STATE held the request for attention at some time since the hide.
  bool AskedForAttentionSinceTheHide(unsigned long window) const {
    return session_.Record().CaughtUp(std::chrono::seconds(60)) >= 0 &&
           session_.Record().HeldStateSince(hidden_, window, "_NET_WM_STATE_DEMANDS_ATTENTION");
  }

  // The operator acts, and the X server has reported it before this returns.
  void OperatorActs() {
    const unsigned long xterm = session_.XtermWindow();
    if (GetParam().act == Act::TypesOn) {
      const int keys = input_->Keys();
      session_.Type("on");  // o, n, Return
      ASSERT_TRUE(PollFor([&] { return input_->Keys() >= keys + 3; }, std::chrono::seconds(60)))
          << "the keys typed did not reach the X server";
      X().WatchKeyboard(xterm);  // under openbox held since its move at the hide
      return;
    }
    if (GetParam().act == Act::ScrollsOverTheXterm) {
      const int presses = input_->Clicks();  // a wheel's steps are presses of buttons 4 and 5
      session_.Xdotool("mousemove --window " + std::to_string(xterm) + " 20 20 click 4 click 5");
      ASSERT_TRUE(PollFor([&] { return input_->Clicks() >= presses + 2; }, std::chrono::seconds(60)))
          << "the wheel's steps did not reach the X server";
      X().WatchKeyboard(xterm);
      return;
    }
    OperatorTurnsAway();
  }

  // The operator turns to the xterm: clicks it under a window manager, gives it the keyboard without one.
  void OperatorTurnsAway() {
    const unsigned long xterm = session_.XtermWindow();
    if (session_.UnderOpenbox()) {
      const int clicks = input_->Clicks();
      session_.ClickInto(xterm);
      ASSERT_TRUE(PollFor([&] { return input_->Clicks() > clicks; }, std::chrono::seconds(60)))
          << "the click did not reach the X server";
    } else {
      session_.Xdotool("windowfocus --sync " + std::to_string(xterm));
      ASSERT_TRUE(PollFor([&] { return X().FocusWithin(xterm); }, std::chrono::seconds(30)))
          << "the xterm did not get the keyboard; it is on " << X().Focus();
    }
    X().WatchKeyboard(xterm);  // held since the click (under openbox, since its move at the hide)
  }

  // The program hides its main window and shows the form in place, the operator acting at the moment of
  // the case; returns the form once it shows and the program reads events again.
  unsigned long HideAndShowInPlace() {
    const Moment moment = GetParam().moment;
    EXPECT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    hidden_ = session_.Record().CaughtUp(std::chrono::seconds(60));
    EXPECT_GE(hidden_, 0) << "the record of the X server did not catch up";
    Ask(moment == Moment::BeforeTheMap    ? "hide-hold-decided"
        : moment == Moment::AfterTheTake ? "hide-hold-exposed"
                                         : "hide-hold-shown");
    EXPECT_NO_FATAL_FAILURE(AwaitFile("holding"));
    if (session_.UnderOpenbox()) {  // it moves the keyboard to the xterm on its own as the main window hides
      EXPECT_TRUE(PollFor([&] { return X().FocusWithin(session_.XtermWindow()); }, std::chrono::seconds(60)))
          << "openbox did not move the keyboard to the xterm at the hide; it is on " << X().Focus();
    }
    if (moment == Moment::BeforeTheDecision) {
      EXPECT_NO_FATAL_FAILURE(OperatorActs());
    }
    {
      std::optional<WindowManagerHeld> held;
      if (moment == Moment::BeforeTheWindowManagerTakesItOn) held.emplace(session_);
      Ask("go");
      EXPECT_NO_FATAL_FAILURE(AwaitFile(moment == Moment::BeforeTheMap   ? "decided"
                                        : moment == Moment::AfterTheTake ? "exposed"
                                                                         : "shown"));
      if (moment == Moment::AfterTheTake) {
        EXPECT_TRUE(PollFor([&] { return InPlace() != 0 && X().FocusWithin(InPlace()); },
                            std::chrono::seconds(60)))
            << "the form shown in place did not take the keyboard as it was exposed; it is on "
            << X().Focus();
      }
      if (moment == Moment::AfterTheMap) {
        EXPECT_TRUE(
            PollFor([&] { return InPlace() != 0 && X().Viewable(InPlace()); }, std::chrono::seconds(60)))
            << "the form shown in place is not mapped";
      }
      if (moment == Moment::BeforeTheDecision && !TakesTheKeyboard(GetParam())) {
        // Told by the decision at the show: it maps asking for attention, before the program reads events.
        EXPECT_TRUE(PollFor(
            [&] { return InPlace() != 0 && X().Viewable(InPlace()) && X().DemandsAttention(InPlace()); },
            std::chrono::seconds(60)))
            << "the form shown in place after the turn did not map asking for attention";
      }
      if (moment != Moment::BeforeTheDecision) {
        EXPECT_NO_FATAL_FAILURE(OperatorActs());
      }
      if (moment == Moment::AfterTheTake && GetParam().act == Act::TurnsAway) {
        // The program reads no events: the request comes from what it left to watch the keyboard.
        EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(InPlace()); }, std::chrono::seconds(60)))
            << "the form that lost the keyboard to the turn does not ask for attention while the program is "
               "busy";
      }
      Ask("go");
    }
    unsigned long inPlace = 0;
    EXPECT_TRUE(PollFor([&] { return (inPlace = InPlace()) != 0 && X().Viewable(inPlace); },
                        std::chrono::seconds(120)))
        << "the form shown in place does not show";
    return inPlace;
  }

  std::unique_ptr<InputWatch> input_;
  long hidden_ = 0;  // the record's entries from the hide on
  int marks_ = 0;
};

// The operator who turns to the xterm after the hide keeps its keyboard, whenever the turn comes, also
// once the form shown in place has taken the keyboard: the form asks for attention to its end (also once
// the program has read the events of the turn), keys typed once it has come reach the xterm, and the
// keyboard does not leave the xterm after the turn. The operator who only types on, or turns the wheel
// over the xterm, is still at the program: the form shown in place takes the keyboard and never asks for
// attention; under a window manager only where the program hears the clicks, else it asks for attention
// all the same.
TEST_P(TurnAroundTheShowInPlace, TheOperatorWhoTurnedAwayKeepsTheOtherProgramsKeyboard) {
  const unsigned long inPlace = HideAndShowInPlace();
  ASSERT_FALSE(HasFailure());
  if (TakesTheKeyboard(GetParam())) {
    EXPECT_TRUE(PollFor([&] { return X().FocusWithin(inPlace); }, std::chrono::seconds(60)))
        << "the form shown in place (" << inPlace << ") did not take the keyboard; it is on " << X().Focus()
        << " (the xterm is " << session_.XtermWindow() << ")";
    AwaitTheProgramsEvents();
    EXPECT_TRUE(X().FocusWithin(inPlace)) << "the form shown in place lost the keyboard to " << X().Focus();
    EXPECT_FALSE(AskedForAttentionSinceTheHide(inPlace))
        << "the form shown in place (" << inPlace << ") took the keyboard and asked for attention";
    // Once the operator has used the form, a turn away from it is an ordinary one. (Keys typed on at the
    // take reach its edit too.)
    session_.Xdotool("type --delay 30 used");
    const auto typed = [&] { return TempFolder::ReadBytes(requests_ / "in-place-typed"); };
    EXPECT_TRUE(PollFor([&] { return typed().ends_with("used"); }, std::chrono::seconds(60)))
        << "the keys typed did not reach the form shown in place: \"" << typed() << "\"";
    EXPECT_NO_FATAL_FAILURE(OperatorTurnsAway());
    AwaitTheProgramsEvents();
    EXPECT_FALSE(AskedForAttentionSinceTheHide(inPlace))
        << "the form shown in place (" << inPlace
        << ") asked for attention as the operator turned away after using it";
    return;
  }
  const unsigned long xterm = session_.XtermWindow();
  EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(inPlace); }, std::chrono::seconds(60)))
      << "the form shown in place (" << inPlace << ") does not ask for attention; the keyboard is on "
      << X().Focus() << " (the xterm is " << xterm << ")";
  session_.Type("kept");
  EXPECT_TRUE(
      PollFor([&] { return session_.Typed().find("kept\n") != std::string::npos; }, std::chrono::seconds(30)))
      << "the line typed once the form had come did not reach the xterm: \"" << session_.Typed() << "\"";
  EXPECT_EQ(X().KeyboardLeft(xterm), 0) << "the keyboard left the xterm (window " << xterm << ")";
  EXPECT_TRUE(X().FocusWithin(xterm)) << "the keyboard is on " << X().Focus() << ", not the xterm";
  AwaitTheProgramsEvents();
  EXPECT_TRUE(X().DemandsAttention(inPlace))
      << "the form shown in place (" << inPlace << ") no longer asks for attention once the program has read "
      << "the events of the turn";
}

// Each act at each moment, under openbox and without a window manager (which takes a window on at
// once, and where only the focus tells a turn: the wheel is for openbox, where a click does). Without
// the clicks heard: with no window manager each act at each moment, as the focus still tells the turn;
// under openbox the operator who types on, whose turn cannot be told.
std::vector<TurnCase> TurnCases() {
  std::vector<TurnCase> cases;
  const Moment moments[] = {Moment::BeforeTheDecision, Moment::BeforeTheMap,
                            Moment::BeforeTheWindowManagerTakesItOn, Moment::AfterTheMap, Moment::AfterTheTake};
  for (Manager manager : {Manager::None, Manager::Openbox})
    for (Moment moment : moments)
      for (Act act : {Act::TurnsAway, Act::TypesOn, Act::ScrollsOverTheXterm})
        if (manager == Manager::Openbox ||
            (moment != Moment::BeforeTheWindowManagerTakesItOn && act != Act::ScrollsOverTheXterm))
          cases.push_back({manager, moment, act});
  for (Moment moment : moments)
    for (Act act : {Act::TurnsAway, Act::TypesOn})
      if (moment != Moment::BeforeTheWindowManagerTakesItOn)
        cases.push_back({Manager::None, moment, act, Clicks::Unheard});
  cases.push_back({Manager::Openbox, Moment::BeforeTheDecision, Act::TypesOn, Clicks::Unheard});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(E2e, TurnAroundTheShowInPlace, testing::ValuesIn(TurnCases()),
                         [](const testing::TestParamInfo<TurnCase>& info) {
                           return TurnCaseLabel(info.param);
                         });

// ---- The platform's own X connection taken away by another client ----

// The platform's test program with a main window that takes the keyboard back from a box closed by
// Escape; the box's hide looks at the X server's clock through the platform's own X connection.
class OwnXConnectionTakenAway : public ModalWindowClosed {
 protected:
  struct OwnConnection {
    unsigned long clock = 0;  // the window it reads the X server's clock by
    int wakeups = 0;          // how often data on its socket has woken the program
    bool open = false;
  };

  // The state of the own connection, as the program writes it on request.
  OwnConnection Own() {
    const fs::path written = requests_ / "own-state";
    std::error_code error;
    fs::remove(written, error);
    Ask("own-connection");
    EXPECT_TRUE(
        PollFor([&] { return fs::exists(written) || !program_.Running(); }, std::chrono::seconds(120)) &&
        fs::exists(written))
        << "the test program did not write the state of its own X connection";
    OwnConnection own;
    int open = 0;
    std::istringstream(TempFolder::ReadBytes(written)) >> own.clock >> own.wakeups >> open;
    own.open = open == 1;
    return own;
  }

  // A box shown at the operator's request, closed by Escape: the program answers it, and the keyboard
  // comes back to the main window.
  void CloseABoxByEscape(int round) {
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    Ask("box");
    ASSERT_NE(ShownWithTheKeyboard("Passive box"), 0UL);
    session_.Xdotool("key Escape");
    ASSERT_EQ(TakeAnswer(), "7\n") << "the program did not answer the box closed by Escape (round " << round
                                   << ")";
    ExpectTheKeyboardBackOnTheMainWindow("typed" + std::to_string(round));
  }
};

// Another client destroys the window the platform's own X connection reads the X server's clock by, and
// then kills that connection, as core X lets any client do. After each, a box closed by Escape, whose
// hide looks at the clock, is answered and gives the keyboard back to the main window: a new window
// serves the clock after the first (the next look changes its property), and the connection killed is
// closed for good, its socket, readable from then on, no longer waking the program. SIGTERM ends the
// program with exit code 0 (TearDown).
TEST_P(OwnXConnectionTakenAway, TheProgramGoesOnWithoutIt) {
  ASSERT_NO_FATAL_FAILURE(CloseABoxByEscape(1));  // the first hide with the keyboard opens the connection
  const OwnConnection opened = Own();
  ASSERT_TRUE(opened.open && opened.clock != 0) << "the own X connection did not open";

  X().DestroyWindow(opened.clock);
  ASSERT_NO_FATAL_FAILURE(CloseABoxByEscape(2));
  const OwnConnection remade = Own();
  int width = 0, height = 0;
  EXPECT_TRUE(remade.open) << "the own X connection closed as its clock window was destroyed";
  ASSERT_TRUE(remade.clock != opened.clock && X().Size(remade.clock, width, height))
      << "no new clock window: " << remade.clock << " (the destroyed one was " << opened.clock << ")";
  X().WatchProperties(remade.clock);
  ASSERT_NO_FATAL_FAILURE(CloseABoxByEscape(3));
  const std::vector<std::string> looks = X().PropertiesChanged(remade.clock);
  EXPECT_NE(std::find(looks.begin(), looks.end(), "WM_NAME"), looks.end())
      << "the program did not look at the clock by its new window";

  X().KillClientOf(remade.clock);
  OwnConnection closed;
  ASSERT_TRUE(
      PollFor([&] { return !(closed = Own()).open || !program_.Running(); }, std::chrono::seconds(60)) &&
      program_.Running())
      << "the program did not close its own X connection once it was killed";
  ASSERT_NO_FATAL_FAILURE(CloseABoxByEscape(4));
  const OwnConnection after = Own();
  EXPECT_FALSE(after.open);
  EXPECT_EQ(after.wakeups, closed.wakeups)
      << "the socket of the own X connection went on waking the program after it broke";
}

INSTANTIATE_TEST_SUITE_P(E2e, OwnXConnectionTakenAway,
                         testing::Values(PlatformCase{Manager::None, Shown::Box},
                                         PlatformCase{Manager::Openbox, Shown::Box}),
                         ManagerOf);

}  // namespace
