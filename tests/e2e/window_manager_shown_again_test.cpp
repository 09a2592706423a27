// A window of the platform's test program (passive_window_program) shown again beside another program
// (an xterm) on a display of its own, under a window manager (openbox) and without one: hidden and
// shown again at once, round after round, it keeps its request for attention, and takes it back once
// it takes the keyboard; shown again while the window manager still holds it from its last show, it
// keeps its states; a form shown modal on its own and then at the operator's request is a plain window
// again; and a form shown modal on its own names the window it blocks before it is modal. Skipped where
// Xvfb, xdotool, xterm or openbox is missing (build.sh installs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/WindowManagerFixtures.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"

namespace windowmanagertest {
namespace {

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

INSTANTIATE_TEST_SUITE_P(E2e, ShownAgainAtOnce, testing::ValuesIn(UnderEachManager({Shown::Form})),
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
                         testing::ValuesIn(UnderEachManager({Shown::ModalForm})), CaseName);

// ---- The transient parent of a window shown modal on its own, before its modal state ----

class ShownModalOnItsOwnAgain : public RaisedBesideAnotherProgram {};

// A form shown modal on its own is transient for the window it blocks from the moment it is modal: a
// window manager that takes the modal state (held still meanwhile, it reads the changes in the order
// they came) never sees it modal to no window. The form's native window is known from a first show at
// the operator's request; its leftover state is removed as a window manager does at the withdrawal.
TEST_P(ShownModalOnItsOwnAgain, NamesTheWindowItBlocksBeforeItIsModal) {
  unsigned long form = 0;
  ASSERT_NO_FATAL_FAILURE(OpenTheModalForm(form));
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
                         testing::ValuesIn(UnderEachManager({Shown::ModalForm})), CaseName);

}  // namespace
}  // namespace windowmanagertest
