// The keyboard's return from the modal windows of the platform's test program (passive_window_program)
// beside another program (an xterm) on a display of its own, under a window manager (openbox) and
// without one. A modal window closed gives the keyboard back to the window it blocked, also when it
// follows at once a dialog the operator answered; one closed while the operator is at the xterm leaves
// the keyboard there, and so does the main window shown again after a modal window closed while it was
// hidden. A box the toolkit's file dialog raises itself gives the keyboard back to the dialog, and the
// dialog to the main window; keys typed at once after the close reach the window the keyboard goes back
// to, however late the program acts on the close. Skipped where Xvfb, xdotool, xterm or openbox is
// missing (build.sh installs them).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/WindowManagerFixtures.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace windowmanagertest {
namespace {

// ---- The keyboard back to the window a modal window blocked ----

// The platform's test program with the operator at its main window, showing a modal window.
class ModalWindowClosed : public RaisedBesideAnotherProgram {};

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

INSTANTIATE_TEST_SUITE_P(E2e, ModalWindowClosed, testing::ValuesIn(UnderEachManager({Shown::Form})),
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

INSTANTIATE_TEST_SUITE_P(E2e, ModalWindowClosedWhileAway, testing::ValuesIn(UnderEachManager({Shown::Form})),
                         ManagerOf);

// ---- The keyboard back to the main window after a modal window that follows a dialog ----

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
  // The folder the program's dialogs open on holds the file short.bin.
  void PutTheFileToChoose() const {
    fs::create_directories(requests_ / "files");
    std::ofstream(requests_ / "files" / "short.bin") << std::string(300, 'x');
  }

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
  PutTheFileToChoose();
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
                         testing::ValuesIn(UnderEachManager({Shown::Form})), ManagerOf);

// ---- The keyboard back from the boxes the toolkit raises over a file dialog ----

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
  PutTheFileToChoose();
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
                           return info.param.box->name + ManagerOf(info);
                         });

// ---- Keys typed at once after the close reach the window the keyboard goes back to ----

// A modal window closed by Escape, with two keys typed at once after it: the save dialog, the toolkit's
// box that asks before the dialog replaces a file, or the dialog after that box.
struct KeysAtTheClose {
  const char* name;
  bool boxFirst;  // the dialog raises its box over a name typed, which is answered first
  bool boxHeld;   // the program holds at the close of the box, else at the close of the dialog
};

const KeysAtTheClose keysAtTheClose[] = {
    {"the save dialog", false, false},
    {"the toolkit's box over the save dialog", true, true},
    {"the save dialog after the toolkit's box", true, false},
};

class KeysTypedAtTheClose : public ToolkitBoxClosed {
 protected:
  void SetUp() override {
    ToolkitBoxClosed::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    input_ = std::make_unique<InputWatch>(session_.DisplayName());
    ASSERT_TRUE(input_->Open()) << "cannot watch the input of " << session_.DisplayName();
  }

  // Waits for the file the program writes in the request folder, and takes it.
  void TakeFile(const std::string& name) {
    ASSERT_TRUE(Wrote(name)) << "the test program did not write \"" << name << "\"";
    fs::remove(requests_ / name);
  }

  // The operator closes the modal window that holds the keyboard by Escape and types the keys at once
  // after. The program holds once the window is unmapped, before it asks for the keyboard's return:
  // the keys are typed then, and the X server has taken them before the program goes on. Under openbox
  // the window manager is held as well, as slow to move the keyboard as it is on a loaded machine.
  void CloseByEscapeAndTypeAtOnce(const std::string& keys) {
    Ask("hold-at-close");
    ASSERT_NO_FATAL_FAILURE(TakeFile("holds-at-close"));
    const WindowManagerHeld held(session_);
    const int taken = input_->Keys();
    session_.Xdotool("key Escape");
    ASSERT_NO_FATAL_FAILURE(TakeFile("held-at-close"));
    session_.Xdotool("type " + keys);
    ASSERT_TRUE(PollFor([&] { return input_->Keys() >= taken + 1 + static_cast<int>(keys.size()); },
                        std::chrono::seconds(60)))
        << "the X server did not take the keys typed";
    Ask("go");
  }

  // The operator turns to the xterm and ends its line: the xterm writes out what reached it since its
  // last line ended, that line's end with it.
  void EndTheXtermsLine(std::string& line) {
    const size_t before = session_.Typed().size();
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(session_.XtermWindow()));
    session_.Xdotool("key Return");
    ASSERT_TRUE(PollFor([&] { return session_.Typed().size() > before; }, std::chrono::seconds(60)))
        << "the xterm wrote no line";
    line = session_.Typed().substr(before);
  }

  std::unique_ptr<InputWatch> input_;
};

// With the pointer resting over the xterm, the operator closes the save dialog, the toolkit's box over
// it or the dialog after the box by Escape and types two keys at once: they reach the window the
// keyboard goes back to, the main window's edit or the dialog's name field, however late the program
// (and the window manager) acts on the close; none reaches the xterm.
TEST_P(KeysTypedAtTheClose, ReachTheWindowTheKeyboardGoesBackTo) {
  PutTheFileToChoose();
  int round = 0;
  for (const KeysAtTheClose& close : keysAtTheClose) {
    SCOPED_TRACE(close.name);
    const std::string keys = "k" + std::to_string(++round);
    std::error_code error;
    fs::remove(requests_ / "chosen", error);
    ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
    RestThePointerOnTheXtermBelowTheDialog();
    Ask("save-asking");
    const unsigned long dialog = ShownWithTheKeyboard("Save as");
    ASSERT_NE(dialog, 0UL);
    if (close.boxFirst) {
      session_.Xdotool("type --delay 30 short.bin");
      session_.Xdotool("key Return");
      const unsigned long box = WaitForAnotherWindow("Save as", dialog);
      ASSERT_TRUE(box != 0 && ComesToTheKeyboard(box)) << "the box did not take the keyboard; " << Where();
      if (!close.boxHeld) {
        session_.Xdotool("key Escape");
        ASSERT_TRUE(ComesToTheKeyboard(dialog))
            << "the keyboard did not come back to the dialog; " << Where();
      }
    }
    const std::string before = MainTyped();
    ASSERT_NO_FATAL_FAILURE(CloseByEscapeAndTypeAtOnce(keys));
    if (close.boxHeld) {
      ASSERT_TRUE(ComesToTheKeyboard(dialog)) << "the keyboard did not come back to the dialog; " << Where();
      session_.Xdotool("key Return");
      // Without the keys the name is the file's, and the dialog asks again.
      PollFor([&] { return FileSays("chosen", "short.bin" + keys) || AllTitled("Save as", true).size() > 1; },
              std::chrono::seconds(60));
      EXPECT_TRUE(FileSays("chosen", "short.bin" + keys))
          << "the keys typed at the box's close did not reach the dialog's name field; it chose \""
          << TempFolder::ReadBytes(requests_ / "chosen") << "\"";
    } else {
      EXPECT_TRUE(PollFor([&] { return MainTyped() == before + keys; }, std::chrono::seconds(60)))
          << "the keys typed at the dialog's close did not reach the main window's edit: \"" << MainTyped()
          << "\"";
      EXPECT_TRUE(WaitForFile("chosen", "")) << "the dialog closed by Escape chose a name";
    }
    std::string line;
    ASSERT_NO_FATAL_FAILURE(EndTheXtermsLine(line));
    EXPECT_EQ(line, "\n") << "keys typed at the close reached the xterm";
    ASSERT_FALSE(HasFailure()) << "the rounds after are not run";
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, KeysTypedAtTheClose, testing::ValuesIn(UnderEachManager({Shown::Form})),
                         ManagerOf);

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

}  // namespace
}  // namespace windowmanagertest
