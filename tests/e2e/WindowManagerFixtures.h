// What the window-manager tests share: a display of their own, under openbox or without a window
// manager, with an xterm beside the program under test; the window manager held still for a while; and
// the platform's test program (passive_window_program) run beside the xterm, with the cases it runs in
// and what the tests ask of it. A program's standard error goes to a file beside the test's folders and
// is printed when the test fails, so that a fault or a sanitizer's report behind the failure shows.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace windowmanagertest {

namespace fs = std::filesystem;
using programprocess::ChildProcess;
using programprocess::PollFor;

enum class Manager { None, Openbox };

// The manager as the names of the tests end with it.
const char* ManagerLabel(Manager manager);

// Prints the standard error a program left in the file once the current test has failed; nothing
// while it passes.
void PrintStderrOnFailure(const std::string& whose, const fs::path& errPath);

// A virtual display with, under openbox or without a window manager, an xterm that writes what is
// typed into it to a file, a line at a time.
class XtermSession {
 public:
  // Skips the test where a program it needs is missing (build.sh installs them).
  void Start(Manager manager, const fs::path& typed);

  bool UnderOpenbox() const { return manager_ == Manager::Openbox; }
  const std::string& DisplayName() const { return display_->Name(); }
  const XQueries& X() const { return *x_; }
  WindowRecord& Record() const { return *record_; }
  unsigned long XtermWindow() const { return xtermWindow_; }

  // Starts the command on the display, its standard error going to errPath.
  void Launch(ChildProcess& child, const std::vector<std::string>& command,
              const fs::path& errPath = "/dev/null");

  bool FindWindow(ChildProcess& child, unsigned long& window);

  void Xdotool(const std::string& arguments) const;

  // The operator turns to the window: the window manager activates it, or, without one, it is given
  // the X input focus.
  void TurnTo(unsigned long window);

  // The operator clicks into the window, 20 pixels right of and below its top left corner.
  void ClickInto(unsigned long window) const;

  // The operator turns to the xterm by hand: clicks it under a window manager, gives it the keyboard
  // without one (where a click moves no focus).
  void ClickOrFocusTheXterm() const;

  void Type(const std::string& text) const;

  std::string Typed() const { return TempFolder::ReadBytes(typed_); }

  // Stops the window manager (held) or lets it go on: held, it moves no focus and maps no window.
  void HoldWindowManager(bool held) const;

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

// ---- The platform's test program beside the xterm ----

enum class Shown { Box, ModalForm, Form };

// The title of the window the program shows for the request of that kind.
const char* TitleShown(Shown shown);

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

// A spot on a window: a negative offset counts from its right or bottom edge.
struct Spot {
  int x, y;
};

// A box the file dialog raises itself over the name typed into it, and how the operator answers it
// (ToolkitBoxClosed).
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

struct PlatformCase {
  Manager manager;
  Shown shown;
  HeldReshow reshow = {};
  const ToolkitBox* box = nullptr;  // ToolkitBoxClosed
};

// The cases of each window shown, without a window manager and under openbox.
std::vector<PlatformCase> UnderEachManager(std::initializer_list<Shown> shown);
// The test's name for the case: what is shown and the manager.
std::string CaseName(const testing::TestParamInfo<PlatformCase>& info);
// The test's name for the case by its manager alone.
std::string ManagerOf(const testing::TestParamInfo<PlatformCase>& info);
// A case as a failure names it.
void PrintTo(const PlatformCase& c, std::ostream* os);

// The platform's test program (passive_window_program) beside the xterm, started under the window
// manager of the case. It is started once the program has seen its main window take the keyboard at
// the start: the program asks for it only once it has read the window's mapping, and asked later it
// would take the keyboard back from a window the test has turned to. Its standard error goes to the
// file "stderr.txt" beside its request folder.
class PlatformProgramRun {
 protected:
  void StartProgram(Manager manager);

  // Ends the program as the tests end it, by SIGTERM: whatever it shows or waits for, it ends with
  // exit code 0, so that a fault or a sanitizer's report at its end (or an end before) fails the test.
  // Once the test has failed, prints the program's standard error.
  void EndProgram();

  // Puts the request file: the program takes it and acts on it.
  void Ask(const std::string& request) const;

  // Waits for the file the program writes in the request folder; false when the program ends first
  // or the file does not come.
  bool Wrote(const std::string& name);

  // Asks the request the program answers by writing the file in the request folder, and returns what
  // the file says ("" when the program did not write it: a failure).
  std::string AnswerTo(const std::string& request, const std::string& file);

  // The program has read the events that came before: it answers a request that comes after them.
  void AwaitTheProgramsEvents();

  // The program's window of that title (only a visible one, or one mapped or not: one on a hidden
  // desktop is unmapped); 0 while there is none.
  unsigned long Titled(const std::string& title, bool visibleOnly = false) const;

  // All the program's windows of that title (a box the toolkit raises over a dialog has its title).
  std::vector<unsigned long> AllTitled(const std::string& title, bool visibleOnly) const;

  const XQueries& X() const { return session_.X(); }

  TempFolder temp_;
  XtermSession session_;
  ChildProcess program_;
  fs::path requests_;
  unsigned long mainWindow_ = 0;

 private:
  fs::path err_;
  bool launched_ = false;
  int marks_ = 0;  // the "mark" requests asked
};

// The platform's test program, showing the window of the case on its own when asked by a request file.
class PlatformProgram : public testing::TestWithParam<PlatformCase>, protected PlatformProgramRun {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartProgram(GetParam().manager)); }
  void TearDown() override { EndProgram(); }

  // Asks for the window of the case: the box, the modal form or the form shown.
  void Request() const;

  // The window the program shows besides its main window, once it is on the screen.
  unsigned long ShownWindow() const;

  // The answer of the box or modal form, once written.
  std::string Answer() const { return TempFolder::ReadBytes(requests_ / "answer"); }

  bool UnderOpenbox() const { return session_.UnderOpenbox(); }
};

// The platform's test program beside the xterm, asked by name for the windows it shows, with an edit on
// its main window whose text it writes as it changes.
class RaisedBesideAnotherProgram : public PlatformProgram {
 protected:
  // The file the program wrote in the request folder says the text.
  bool FileSays(const std::string& name, const std::string& text) const {
    return TempFolder::ReadBytes(requests_ / name) == text;
  }

  // Waits until the file says the text; false when it does not come to.
  bool WaitForFile(const std::string& name, const std::string& text);

  // Waits for the window of that title; 0 when it does not come.
  unsigned long WaitForWindow(const std::string& title);

  // Waits for the answer of the box or modal form and takes it.
  std::string TakeAnswer() const;

  // The keyboard comes to the window.
  bool ComesToTheKeyboard(unsigned long window) const;

  // The operator at the main window opens the modal form, which comes up with the keyboard.
  void OpenTheModalForm(unsigned long& form);

  // The text of the main window's edit as the program last wrote it.
  std::string MainTyped() const { return TempFolder::ReadBytes(requests_ / "main-typed"); }

  // The modal window of that title, once it shows with the keyboard.
  unsigned long ShownWithTheKeyboard(const char* title);

  // The program answered the window, and the keyboard is back on the main window: keys typed then
  // reach its edit.
  void ExpectTheKeyboardBackOnTheMainWindow(const std::string& keys);
};

}  // namespace windowmanagertest
