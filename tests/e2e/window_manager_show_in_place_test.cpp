// The platform's test program (passive_window_program) hides its main window, which holds the keyboard,
// and shows a form in its place beside another program (an xterm) on a display of its own, under a
// window manager (openbox) and without one. The operator who turns to the xterm after the hide keeps
// the xterm's keyboard, whether the turn comes before the form in place is decided on, before it maps,
// after, at its take of the keyboard, or once it has taken the keyboard while the program is busy, and
// that form asks for attention to its end; one who only types on, or turns the wheel over the xterm, is
// still at the program, and a form that takes the keyboard asks for none. Once it holds the keyboard, the
// form is watched for the turn: a move of the keyboard to the program's own box or to the form's frame
// is none, a key released on it is no act on the program, and the watch's descriptors stay with the
// program. Skipped where Xvfb, xdotool, xterm or openbox is missing (build.sh installs them).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/WindowManagerFixtures.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace windowmanagertest {
namespace {

// ---- A window shown in place of the hidden keyboard window decides at its show ----

class ShownInPlaceAfterABusyHide : public RaisedBesideAnotherProgram {
 protected:
  // The operator is at the main window; the program hides it and reads no events until "go".
  void HideTheMainWindowAndHold() {
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    Ask("hide-hold");
    ASSERT_TRUE(Wrote("holding")) << "the test program did not hide its main window and hold";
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

INSTANTIATE_TEST_SUITE_P(E2e, ShownInPlaceAfterABusyHide, testing::ValuesIn(UnderEachManager({Shown::Form})),
                         ManagerOf);

// ---- The operator's turn around the show of a window in place of the hidden keyboard window ----

// When the operator acts, as the states of the run order it: before the program decides at the show
// (it is held after the hide), between the decision and the map (it is held there), before the window
// manager takes the window on (it is held across the show), once the window is mapped (the program
// is held after its show, which it has not yet read), between the take's time and the take (the program
// is held once it has read the X server's clock for the window's focus request, before it sends it), at
// the take (the program is held once the window has asked for the keyboard, before anything judges
// whether it holds it), or once the window has taken
// the keyboard (the program is held after its first paint, as the whole program is while its exit screen
// shows).
enum class Moment {
  BeforeTheDecision,
  BeforeTheMap,
  BeforeTheWindowManagerTakesItOn,
  AfterTheMap,
  BetweenTheTimeAndTheTake,
  AtTheTake,
  AfterTheTake
};

// Where the program holds in the show in place for the moment (asked by the request "hide-hold-<point>",
// it writes the file "<point>" there): once the show has decided whether the form takes the keyboard,
// before the map; once the time of the form's take is read; once the form has asked for the keyboard;
// once the form has been painted (and taken
// the keyboard); else once it is shown.
std::string HoldPoint(Moment moment) {
  switch (moment) {
    case Moment::BeforeTheMap:
      return "decided";
    case Moment::BetweenTheTimeAndTheTake:
      return "timed";
    case Moment::AtTheTake:
      return "taken";
    case Moment::AfterTheTake:
      return "exposed";
    default:
      return "shown";
  }
}

// What the operator does after the program has hidden its main window: turns to the xterm (clicks it
// under a window manager, gives it the keyboard without one), goes on typing without turning away
// (under a window manager the keys go where it moved the keyboard at the hide, the xterm), turns the
// mouse wheel over the xterm, which is no click, or clicks a panel (under a window manager: a window it
// does not take on), which moves no focus but is a click after the hide all the same.
enum class Act { TurnsAway, TypesOn, ScrollsOverTheXterm, ClicksAPanel };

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
  static const char* const moments[] = {"BeforeTheDecision",
                                        "BeforeTheMap",
                                        "BeforeTheWindowManagerTakesItOn",
                                        "AfterTheMap",
                                        "BetweenTheTimeAndTheTake",
                                        "AtTheTake",
                                        "AfterTheTake"};
  static const char* const acts[] = {"TurnsAway", "TypesOn", "ScrollsOverTheXterm", "ClicksAPanel"};
  return std::string(acts[static_cast<int>(c.act)]) + moments[static_cast<int>(c.moment)] +
         ManagerLabel(c.manager) + (c.clicks == Clicks::Unheard ? "WithoutXInput" : "");
}

// The form shown in place takes the keyboard: the operator has not turned away, and a turn could be
// told (under a window manager only by the clicks heard; what cannot be told counts as a turn).
bool TakesTheKeyboard(const TurnCase& c) {
  return c.act != Act::TurnsAway && c.act != Act::ClicksAPanel &&
         (c.manager == Manager::None || c.clicks == Clicks::Heard);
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

  // Waits for the file the program writes in the request folder.
  void AwaitFile(const std::string& name) {
    ASSERT_TRUE(Wrote(name)) << "the test program did not write \"" << name << "\"";
  }

  // The form shown in place, mapped or not; 0 while there is none.
  unsigned long InPlace() const { return Titled("In place form"); }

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
    if (GetParam().act == Act::ClicksAPanel) {
      const unsigned long panel =
          X().ShowUnmanagedWindow(0, 740, 200, 28);  // bottom left, where no window lies
      const int clicks = input_->Clicks();
      session_.Xdotool("mousemove --window " + std::to_string(panel) + " 10 10 click 1");
      ASSERT_TRUE(PollFor([&] { return input_->Clicks() > clicks; }, std::chrono::seconds(60)))
          << "the click did not reach the X server";
      X().WatchKeyboard(xterm);  // held since openbox's move at the hide
      return;
    }
    OperatorTurnsAway();
  }

  // The operator turns to the xterm: clicks it under a window manager, gives it the keyboard without one.
  void OperatorTurnsAway() {
    const unsigned long xterm = session_.XtermWindow();
    if (session_.UnderOpenbox()) {
      const int clicks = input_->Clicks();
      session_.ClickOrFocusTheXterm();
      ASSERT_TRUE(PollFor([&] { return input_->Clicks() > clicks; }, std::chrono::seconds(60)))
          << "the click did not reach the X server";
    } else {
      session_.ClickOrFocusTheXterm();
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
    const std::string holdPoint = HoldPoint(moment);
    Ask("hide-hold-" + holdPoint);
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
      EXPECT_NO_FATAL_FAILURE(AwaitFile(holdPoint));
      if (moment == Moment::AtTheTake || moment == Moment::AfterTheTake) {
        EXPECT_TRUE(
            PollFor([&] { return InPlace() != 0 && X().FocusWithin(InPlace()); }, std::chrono::seconds(60)))
            << "the form shown in place did not take the keyboard as it was exposed; it is on "
            << X().Focus();
      }
      if (moment == Moment::AfterTheMap || moment == Moment::BetweenTheTimeAndTheTake) {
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
  // Under openbox a click between the take's time and the take, or at the take, can come before openbox
  // moves the focus for it, or move none (on a panel): the take moves the keyboard, and it comes back.
  const Moment moment = GetParam().moment;
  const bool takenAndGivenBack =
      session_.UnderOpenbox() && (moment == Moment::BetweenTheTimeAndTheTake || moment == Moment::AtTheTake);
  EXPECT_LE(X().KeyboardLeft(xterm), takenAndGivenBack ? 1 : 0)
      << "the keyboard left the xterm (window " << xterm << ")";
  EXPECT_TRUE(X().FocusWithin(xterm)) << "the keyboard is on " << X().Focus() << ", not the xterm";
  AwaitTheProgramsEvents();
  EXPECT_TRUE(X().DemandsAttention(inPlace))
      << "the form shown in place (" << inPlace << ") no longer asks for attention once the program has read "
      << "the events of the turn";
}

// Each act at each moment, under openbox and without a window manager (which takes a window on at
// once, and where only the focus tells a turn: the wheel is for openbox, where a click does). Without
// the clicks heard: with no window manager each act at each moment but those of the take (made with no
// click asked of), as the focus still tells the turn; under openbox the operator who types on, whose
// turn cannot be told.
std::vector<TurnCase> TurnCases() {
  std::vector<TurnCase> cases;
  const Moment moments[] = {Moment::BeforeTheDecision,
                            Moment::BeforeTheMap,
                            Moment::BeforeTheWindowManagerTakesItOn,
                            Moment::AfterTheMap,
                            Moment::BetweenTheTimeAndTheTake,
                            Moment::AtTheTake,
                            Moment::AfterTheTake};
  for (Manager manager : {Manager::None, Manager::Openbox})
    for (Moment moment : moments)
      for (Act act : {Act::TurnsAway, Act::TypesOn, Act::ScrollsOverTheXterm})
        if (manager == Manager::Openbox ||
            (moment != Moment::BeforeTheWindowManagerTakesItOn && act != Act::ScrollsOverTheXterm))
          cases.push_back({manager, moment, act});
  for (Moment moment : moments)
    if (moment != Moment::AfterTheTake)  // a click that moves no focus is no turn from a window holding it
      cases.push_back({Manager::Openbox, moment, Act::ClicksAPanel});
  for (Moment moment : moments)
    for (Act act : {Act::TurnsAway, Act::TypesOn})
      if (moment != Moment::BeforeTheWindowManagerTakesItOn && moment != Moment::BetweenTheTimeAndTheTake &&
          moment != Moment::AtTheTake)
        cases.push_back({Manager::None, moment, act, Clicks::Unheard});
  cases.push_back({Manager::Openbox, Moment::BeforeTheDecision, Act::TypesOn, Clicks::Unheard});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(E2e, TurnAroundTheShowInPlace, testing::ValuesIn(TurnCases()),
                         [](const testing::TestParamInfo<TurnCase>& info) {
                           return TurnCaseLabel(info.param);
                         });

// ---- The watch for a turn once the form shown in place holds the keyboard ----

// The platform's test program beside the xterm, with the operator at its main window: the program hides
// it and shows the form in place, which takes the keyboard as it is exposed, and is held there; once let
// go, it reads events again and the form is watched for the operator's turn away until he acts on it.
class WatchOfTheFormInPlace : public RaisedBesideAnotherProgram {
 protected:
  // Returns the form shown in place once it holds the keyboard, the program held after its first paint.
  unsigned long ShowTheFormInPlaceAndHold() {
    EXPECT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    hidden_ = session_.Record().CaughtUp(std::chrono::seconds(60));
    EXPECT_GE(hidden_, 0) << "the record of the X server did not catch up";
    Ask("hide-hold-exposed");
    EXPECT_TRUE(Wrote("holding")) << "the test program did not hide its main window and hold";
    if (UnderOpenbox()) {  // it moves the keyboard to the xterm on its own as the main window hides
      EXPECT_TRUE(PollFor([&] { return X().FocusWithin(session_.XtermWindow()); }, std::chrono::seconds(60)))
          << "openbox did not move the keyboard to the xterm at the hide; it is on " << X().Focus();
    }
    Ask("go");
    EXPECT_TRUE(Wrote("exposed")) << "the test program did not show the form in place";
    unsigned long inPlace = 0;
    EXPECT_TRUE(PollFor([&] { return (inPlace = Titled("In place form")) != 0 && X().FocusWithin(inPlace); },
                        std::chrono::seconds(60)))
        << "the form shown in place did not take the keyboard; it is on " << X().Focus();
    return inPlace;
  }

  // The same, the program then reading events again.
  unsigned long ShowTheFormInPlace() {
    const unsigned long inPlace = ShowTheFormInPlaceAndHold();
    Ask("go");
    return inPlace;
  }

  // How many moves of the keyboard away from their windows the program's watches have judged.
  int MovesJudged() {
    const std::string count = AnswerTo("watch-judged", "judged");
    return count.empty() ? -1 : std::stoi(count);
  }

  // The watch has judged a move of the keyboard beyond the `before` ones it had judged.
  bool AMoveJudgedAfter(int before) {
    return PollFor([&] { return MovesJudged() > before; }, std::chrono::seconds(60));
  }

  // Since the hide the window asked the window manager for attention, or held the request in its state.
  bool AskedForAttentionSinceTheHide(unsigned long window) const {
    const char* const attention = "_NET_WM_STATE_DEMANDS_ATTENTION";
    return session_.Record().CaughtUp(std::chrono::seconds(60)) >= 0 &&
           (session_.Record().StateSince(WindowRecord::Kind::StateAsked, hidden_, window, attention) ||
            session_.Record().HeldStateSince(hidden_, window, attention));
  }

  long hidden_ = 0;  // the record's entries from the hide on
};

// The program raises a box on its own while the form in place holds the keyboard: the box takes it (the
// program is the one the operator works in), and the form does not ask for attention, the move of the
// keyboard to a window of the program being no turn away.
TEST_P(WatchOfTheFormInPlace, ABoxTheProgramRaisesOverItIsNoTurnAway) {
  const unsigned long inPlace = ShowTheFormInPlace();
  ASSERT_FALSE(HasFailure());
  const int judged = MovesJudged();
  Request();
  ASSERT_NE(ShownWithTheKeyboard("Passive box"), 0UL);
  ASSERT_TRUE(AMoveJudgedAfter(judged)) << "the watch did not judge the move of the keyboard to the box";
  AwaitTheProgramsEvents();
  EXPECT_FALSE(AskedForAttentionSinceTheHide(inPlace))
      << "the form shown in place (" << inPlace << ") asked for attention as the program's own box took "
      << "the keyboard";
}

// A key held down before the hide and released once the form in place holds the keyboard is no act on
// the form: the form is still watched, and the operator's turn to the xterm after the release leaves it
// asking for attention.
TEST_P(WatchOfTheFormInPlace, AKeyReleasedOnItIsNoActOnTheProgram) {
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  session_.Xdotool("keydown shift");
  const unsigned long inPlace = ShowTheFormInPlaceAndHold();
  ASSERT_FALSE(HasFailure());
  session_.Xdotool("keyup shift");  // xdotool ends once the X server has taken it
  Ask("go");
  AwaitTheProgramsEvents();         // the release reached the form
  session_.ClickOrFocusTheXterm();  // the operator turns to the xterm
  EXPECT_TRUE(PollFor([&] { return X().DemandsAttention(inPlace); }, std::chrono::seconds(60)))
      << "the form shown in place (" << inPlace << ") does not ask for attention after the operator's turn; "
      << "the keyboard is on " << X().Focus() << " (the xterm is " << session_.XtermWindow() << ")";
}

INSTANTIATE_TEST_SUITE_P(E2e, WatchOfTheFormInPlace, testing::ValuesIn(UnderEachManager({Shown::Box})),
                         ManagerOf);

class WatchOfTheFormInPlaceUnderOpenbox : public WatchOfTheFormInPlace {};

// Another client (openbox held meanwhile: it moves a focus left on its frame at once) puts the focus on
// the frame openbox keeps the form in: the form does not ask for attention, as it lies in that frame.
TEST_P(WatchOfTheFormInPlaceUnderOpenbox, AFocusOnItsFrameIsNoTurnAway) {
  const unsigned long inPlace = ShowTheFormInPlace();
  ASSERT_FALSE(HasFailure());
  const unsigned long frame = X().Parent(inPlace);
  ASSERT_NE(frame, X().Root()) << "openbox keeps the form shown in place in no frame";
  const int judged = MovesJudged();
  const WindowManagerHeld held(session_);
  X().SetFocus(frame);
  ASSERT_TRUE(AMoveJudgedAfter(judged)) << "the watch did not judge the move of the keyboard to the frame";
  EXPECT_FALSE(AskedForAttentionSinceTheHide(inPlace))
      << "the form shown in place (" << inPlace << ") asked for attention as the focus went to its frame ("
      << frame << ")";
}

// A child process the program starts while the watch runs inherits none of the watch's descriptors (its X
// connection and stop pipe).
TEST_P(WatchOfTheFormInPlaceUnderOpenbox, AChildProcessInheritsNoneOfTheWatchsDescriptors) {
  ShowTheFormInPlace();
  ASSERT_FALSE(HasFailure());
  Ask("spawn");
  ASSERT_TRUE(Wrote("inherited")) << "the test program did not start a child";
  EXPECT_EQ(TempFolder::ReadBytes(requests_ / "watch-descriptors"), "3")
      << "no watch ran as the child started";
  EXPECT_EQ(TempFolder::ReadBytes(requests_ / "inherited"), "")
      << "the child inherited the watch's descriptors";
}

INSTANTIATE_TEST_SUITE_P(E2e, WatchOfTheFormInPlaceUnderOpenbox,
                         testing::Values(PlatformCase{Manager::Openbox, Shown::Box}), ManagerOf);

}  // namespace
}  // namespace windowmanagertest
