// A program of the platform alone (passive_window_program) beside another program (an xterm) on a
// display of its own, under a window manager (openbox) and without one: a box or a modal form it shows
// on its own asks for attention, stays above the window it blocks and comes up with the keyboard on a
// click there, asking for attention no more, also when the program shows it before it has read the
// operator's turn to the xterm, or while its main window lies on another desktop. A box raised over a
// modal form blocks the form, and one raised before the main window is replaced stays above the window
// in its place. With the X input focus put on none, the root, a child window or a frame, a form shown
// takes the keyboard only where the focus is the program's. Skipped where Xvfb, xdotool, xterm or
// openbox is missing (build.sh installs them).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>

#include "tests/e2e/WindowManagerFixtures.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace windowmanagertest {
namespace {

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
                         testing::ValuesIn(UnderEachManager({Shown::Box, Shown::ModalForm})), CaseName);

// ---- Shown before the program has read the operator's turn ----

class ShownWhileBusyBesideAnotherProgram : public ShownOnItsOwnBesideAnotherProgram {
 protected:
  // The operator turns to the window, and the program reads no events from the moment the events
  // it has read tell that the turn was made ("hold": to its main window, "hold-away": away from it)
  // until the next request.
  void MakeTheProgramBusyAfterATurnTo(unsigned long window, const char* hold) {
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(window));
    Ask(hold);
    ASSERT_TRUE(Wrote("holding")) << "the test program did not hold its events";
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
                         testing::ValuesIn(UnderEachManager({Shown::Box, Shown::ModalForm})), CaseName);

class ShownInPlaceWhileBusyBesideAnotherProgram : public ShownWhileBusyBesideAnotherProgram {};

// The operator turns from the xterm to the program's main window while the program is busy, and the
// program hides the main window and shows a form in its place before it has read the turn: the form
// takes the keyboard, as the main window held it.
TEST_P(ShownInPlaceWhileBusyBesideAnotherProgram, TakesTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(MakeTheProgramBusyAfterATurnTo(session_.XtermWindow(), "hold-away"));
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Ask("replace");
  unsigned long shown = 0;
  ASSERT_TRUE(PollFor([&] { return (shown = ShownWindow()) != 0; }, std::chrono::seconds(120)))
      << "the program showed no form in place of the main window";
  EXPECT_TRUE(PollFor([&] { return X().FocusWithin(shown); }, std::chrono::seconds(60)))
      << "the form shown in place of the main window (" << shown << ") did not take the keyboard; it is on "
      << X().Focus() << " (the xterm is " << session_.XtermWindow() << ")";
}

INSTANTIATE_TEST_SUITE_P(E2e, ShownInPlaceWhileBusyBesideAnotherProgram,
                         testing::ValuesIn(UnderEachManager({Shown::Form})), CaseName);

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
                         testing::ValuesIn(UnderEachManager({Shown::Form})), CaseName);

// ---- What a window shown on its own blocks, on every desktop ----

class ShownOnItsOwnOnAnotherDesktop : public RaisedBesideAnotherProgram {
 protected:
  std::string Desktop(unsigned long window) const {
    return Output("DISPLAY=" + session_.DisplayName() + " xdotool get_desktop_for_window " +
                  std::to_string(window) + " 2>/dev/null");
  }
};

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
  unsigned long form = 0;
  ASSERT_NO_FATAL_FAILURE(OpenTheModalForm(form));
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

INSTANTIATE_TEST_SUITE_P(E2e, RaisedOverAModalForm, testing::ValuesIn(UnderEachManager({Shown::Box})),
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

INSTANTIATE_TEST_SUITE_P(E2e, RaisedOverAReplacedWindow, testing::ValuesIn(UnderEachManager({Shown::Box})),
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
  return std::string("FocusOn") + places[static_cast<int>(c.place)] + ManagerLabel(c.manager);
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
    Ask("native");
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
    Ask("asked-show");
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

}  // namespace
}  // namespace windowmanagertest
