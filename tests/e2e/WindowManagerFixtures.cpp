/*
 * Sets up and drives the X session of the window-manager tests and the passive test program in it.
 * XtermSession::Start brings up a virtual display, a query connection, a window record, openbox
 * when asked for, and an xterm whose typed lines go to a file. Launch, Xdotool and the operator
 * helpers need the display that Start made. PlatformProgramRun talks to the test program only
 * through its request folder: Ask drops an empty file named after the request, and the helpers
 * poll for the answer files the program writes there. Each wait gives up early once the program
 * has ended.
 */
#include "tests/e2e/WindowManagerFixtures.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace windowmanagertest {

const char* ManagerLabel(Manager manager) {
  return manager == Manager::Openbox ? "UnderOpenbox" : "WithoutWindowManager";
}

void PrintStderrOnFailure(const std::string& whose, const fs::path& errPath) {
  // HasFailure looks at the current test only, so the output is printed only for a test that has
  // failed by the time this runs.
  if (!testing::Test::HasFailure() || errPath.empty()) return;  // empty: the program was not started
  const std::string text = TempFolder::ReadBytes(errPath);
  if (text.empty()) {
    std::cout << whose << " wrote nothing to its standard error (" << errPath.string() << ")" << std::endl;
    return;
  }
  // A newline is added when the text lacks one, so that the end marker stands on its own line.
  std::cout << "---- " << whose << "'s standard error (" << errPath.string() << ") ----\n"
            << text << (text.back() == '\n' ? "" : "\n") << "---- end of " << whose
            << "'s standard error ----" << std::endl;
}

// ---- XtermSession ----

void XtermSession::Start(Manager manager, const fs::path& typed) {
  // manager_ is set first so that UnderOpenbox answers the skip check below. GTEST_SKIP returns
  // from Start alone, so callers have to check IsSkipped.
  manager_ = manager;
  for (const char* program : {"Xvfb", "xdotool", "xterm"})
    if (!Installed(program)) GTEST_SKIP() << "needs " << program << " (build.sh installs it)";
  if (UnderOpenbox() && !Installed("openbox")) GTEST_SKIP() << "needs openbox (build.sh installs it)";
  // The connection and the window record exist before openbox and the xterm are launched. That way
  // the record sees the xterm created, and later framed.
  display_ = std::make_unique<VirtualDisplay>();
  ASSERT_FALSE(display_->Name().empty()) << "the virtual X server did not start";
  x_ = std::make_unique<XQueries>(display_->Name());
  ASSERT_TRUE(x_->Open()) << "cannot open " << display_->Name();
  x_->TurnOffKeyRepeat();  // the keys typed reach the programs as typed, however loaded the machine
  record_ = std::make_unique<WindowRecord>(display_->Name());
  ASSERT_TRUE(record_->Open()) << "cannot record " << display_->Name();
  if (UnderOpenbox()) {
    // Openbox's standard error goes to the default /dev/null. The display counts as taken once
    // _NET_SUPPORTING_WM_CHECK is set on the root.
    Launch(windowManager_, {"openbox", "--sm-disable"});
    ASSERT_TRUE(PollFor([&] { return x_->WindowManagerRuns(); }, std::chrono::seconds(60)))
        << "openbox did not take the display";
  }
  typed_ = typed;
  // cat reads what the terminal hands it after each Return, so a typed line reaches the file once
  // Type has pressed Return.
  Launch(xterm_, {"xterm", "-geometry", "60x8+400+500", "-e", "sh", "-c", "cat > '" + typed.string() + "'"});
  ASSERT_TRUE(PollFor([&] { return FindWindow(xterm_, xtermWindow_); }, std::chrono::seconds(60)))
      << "no xterm window";
}

void XtermSession::Launch(ChildProcess& child, const std::vector<std::string>& command,
                          const fs::path& errPath) {
  // In the child: standard output is discarded, standard error goes to errPath, DISPLAY points at
  // the virtual display, and QT_QPA_PLATFORM forces Qt's xcb platform. _exit(127) on a failed exec
  // ends the child without running the parent's exit handlers or the test framework's.
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen(errPath.c_str(), "w", stderr);
    setenv("DISPLAY", display_->Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("XAUTHORITY");
    std::vector<char*> argv;
    // execvp takes char*; the strings stay alive in command for as long as the child needs them.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

bool XtermSession::FindWindow(ChildProcess& child, unsigned long& window) {
  // Only visible windows are counted; the last one listed is the one taken.
  const std::vector<unsigned long> windows = WindowsOf(display_->Name(), child.pid, true);
  if (windows.empty()) return false;
  window = windows.back();
  return true;
}

void XtermSession::Xdotool(const std::string& arguments) const {
  // The command runs through the shell with its output discarded, and its exit status is not
  // looked at.
  std::system(("DISPLAY=" + display_->Name() + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

void XtermSession::TurnTo(unsigned long window) {
  // Under openbox, windowactivate goes through the window manager; without one, windowfocus sets
  // the X focus directly. The poll then accepts focus on the window or anywhere inside it.
  Xdotool((UnderOpenbox() ? "windowactivate" : "windowfocus") + std::string(" --sync ") +
          std::to_string(window));
  ASSERT_TRUE(PollFor([&] { return x_->FocusWithin(window); }, std::chrono::seconds(30)))
      << "window " << window << " did not get the keyboard; the focus is on " << x_->Focus();
}

void XtermSession::ClickInto(unsigned long window) const {
  Xdotool("mousemove --window " + std::to_string(window) + " 20 20 click 1");
}

void XtermSession::ClickOrFocusTheXterm() const {
  if (UnderOpenbox())
    ClickInto(xtermWindow_);
  else
    Xdotool("windowfocus --sync " + std::to_string(xtermWindow_));
}

void XtermSession::Type(const std::string& text) const {
  // With 30 ms between keys, and a Return after them, the line reaches the xterm's cat.
  Xdotool("type --delay 30 '" + text + "'");
  Xdotool("key Return");
}

// SIGSTOP freezes openbox outright and SIGCONT lets it run on. Without openbox the signal goes to
// a child that was never launched.
void XtermSession::HoldWindowManager(bool held) const { windowManager_.Signal(held ? SIGSTOP : SIGCONT); }

// ---- The platform's test program ----

const char* TitleShown(Shown shown) {
  return shown == Shown::Box ? "Passive box" : shown == Shown::ModalForm ? "Passive form" : "Shown form";
}

// For each shown window, the case without a window manager comes first: {Box, Form} gives
// Box/None, Box/Openbox, Form/None, Form/Openbox.
std::vector<PlatformCase> UnderEachManager(std::initializer_list<Shown> shown) {
  std::vector<PlatformCase> cases;
  for (const Shown each : shown)
    for (const Manager manager : {Manager::None, Manager::Openbox}) cases.push_back({manager, each});
  return cases;
}

// Example: ModalForm under openbox gives "ModalFormUnderOpenbox".
std::string CaseName(const testing::TestParamInfo<PlatformCase>& info) {
  const char* shown = info.param.shown == Shown::Box         ? "Box"
                      : info.param.shown == Shown::ModalForm ? "ModalForm"
                                                             : "Form";
  return std::string(shown) + ManagerLabel(info.param.manager);
}

std::string ManagerOf(const testing::TestParamInfo<PlatformCase>& info) {
  return ManagerLabel(info.param.manager);
}

void PrintTo(const PlatformCase& c, std::ostream* os) {
  *os << CaseName(testing::TestParamInfo<PlatformCase>(c, 0)) << c.reshow.name;
  if (c.box) *os << " " << c.box->name;
}

void PlatformProgramRun::StartProgram(Manager manager) {
  ASSERT_NO_FATAL_FAILURE(session_.Start(manager, fs::path(temp_.path()) / "typed.txt"));
  // A skip inside Start is no fatal failure, so it has to be checked separately.
  if (testing::Test::IsSkipped()) return;
  requests_ = fs::path(temp_.path()) / "requests";
  err_ = fs::path(temp_.path()) / "stderr.txt";
  fs::create_directories(requests_);
  // The program gets the request folder as its only argument, and its standard error goes to err_.
  ASSERT_NO_FATAL_FAILURE(session_.Launch(program_, {PASSIVE_WINDOW_PROGRAM, requests_.string()}, err_));
  // Set as soon as the program is launched, so that EndProgram still ends it if a check below
  // fails.
  launched_ = true;
  // The poll waits until exactly one visible window shows and keeps that one as the main window.
  // If the program ends first, mainWindow_ stays 0 and the next check fails.
  ASSERT_TRUE(PollFor(
      [&] {
        const std::vector<unsigned long> windows = WindowsOf(session_.DisplayName(), program_.pid, true);
        if (windows.size() == 1) mainWindow_ = windows.front();
        return mainWindow_ != 0 || !program_.Running();
      },
      std::chrono::seconds(120)))
      << "the test program showed no main window";
  ASSERT_NE(mainWindow_, 0UL) << "the test program ended";
  ASSERT_TRUE(Wrote("started")) << "the test program's main window did not take the keyboard at the start";
}

void PlatformProgramRun::EndProgram() {
  if (!launched_) return;
  program_.Signal(SIGTERM);
  // A negative code means the program did not end within the time limit.
  const int exitCode = program_.WaitForExit(std::chrono::seconds(120));
  EXPECT_EQ(exitCode, 0) << "the test program did not end cleanly"
                         << (exitCode < 0 ? ": it did not end within two minutes of SIGTERM" : "");
  PrintStderrOnFailure("the test program", err_);
}

// The file is created empty; its name alone is the request.
void PlatformProgramRun::Ask(const std::string& request) const { std::ofstream(requests_ / request) << ""; }

bool PlatformProgramRun::Wrote(const std::string& name) {
  const fs::path file = requests_ / name;
  // exists is checked again because the poll may have stopped when the program ended rather than
  // when the file came.
  return PollFor([&] { return fs::exists(file) || !program_.Running(); }, std::chrono::seconds(120)) &&
         fs::exists(file);
}

std::string PlatformProgramRun::AnswerTo(const std::string& request, const std::string& file) {
  std::error_code error;
  // Any earlier answer file is removed first, so a stale one is not taken as the answer. The
  // error_code overload keeps a missing file from throwing.
  fs::remove(requests_ / file, error);
  Ask(request);
  EXPECT_TRUE(Wrote(file)) << "the test program did not answer \"" << request << "\"";
  return TempFolder::ReadBytes(requests_ / file);
}

void PlatformProgramRun::AwaitTheProgramsEvents() {
  // The program writes the count of marks it has answered into "marked". Matching this call's
  // count tells its answer apart from an earlier one: the third call waits for "3".
  const std::string marks = std::to_string(++marks_);
  Ask("mark");
  EXPECT_TRUE(
      PollFor([&] { return TempFolder::ReadBytes(requests_ / "marked") == marks || !program_.Running(); },
              std::chrono::seconds(120)) &&
      TempFolder::ReadBytes(requests_ / "marked") == marks)
      << "the test program did not answer \"mark\"";
}

unsigned long PlatformProgramRun::Titled(const std::string& title, bool visibleOnly) const {
  const std::vector<unsigned long> windows = AllTitled(title, visibleOnly);
  return windows.empty() ? 0 : windows.front();
}

std::vector<unsigned long> PlatformProgramRun::AllTitled(const std::string& title, bool visibleOnly) const {
  // --all makes xdotool require both the pid and the name. The name is matched as ^title$, so it
  // must be the whole title.
  std::istringstream ids(Output("DISPLAY=" + session_.DisplayName() + " xdotool search --all" +
                                (visibleOnly ? " --onlyvisible" : "") + " --pid " +
                                std::to_string(program_.pid) + " --name '^" + title + "$' 2>/dev/null"));
  std::vector<unsigned long> windows;
  for (unsigned long id = 0; ids >> id;) windows.push_back(id);
  return windows;
}

void PlatformProgram::Request() const {
  const Shown shown = GetParam().shown;
  Ask(shown == Shown::Box ? "box" : shown == Shown::ModalForm ? "form" : "show");
}

unsigned long PlatformProgram::ShownWindow() const {
  for (unsigned long window : WindowsOf(session_.DisplayName(), program_.pid, true))
    if (window != mainWindow_) return window;
  return 0;
}

bool RaisedBesideAnotherProgram::WaitForFile(const std::string& name, const std::string& text) {
  return PollFor([&] { return FileSays(name, text) || !program_.Running(); }, std::chrono::seconds(120)) &&
         FileSays(name, text);
}

unsigned long RaisedBesideAnotherProgram::WaitForWindow(const std::string& title) {
  unsigned long window = 0;
  // The assignment inside the lambda keeps the window found; it is 0 if the wait ran out or the
  // program ended first.
  PollFor([&] { return (window = Titled(title)) != 0 || !program_.Running(); }, std::chrono::seconds(120));
  return window;
}

std::string RaisedBesideAnotherProgram::TakeAnswer() const {
  // After at most 60 seconds it takes whatever is there, possibly "". Removing the file makes the
  // next TakeAnswer wait for a new answer.
  PollFor([&] { return !Answer().empty(); }, std::chrono::seconds(60));
  std::string answer = Answer();
  std::error_code error;
  fs::remove(requests_ / "answer", error);
  return answer;
}

bool RaisedBesideAnotherProgram::ComesToTheKeyboard(unsigned long window) const {
  return PollFor([&] { return X().FocusWithin(window); }, std::chrono::seconds(60));
}

void RaisedBesideAnotherProgram::OpenTheModalForm(unsigned long& form) {
  // The operator is on the main window before asking, so the form opens from there.
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));
  Ask("form");
  form = WaitForWindow("Passive form");
  ASSERT_NE(form, 0UL) << "the program showed no modal form";
  ASSERT_TRUE(ComesToTheKeyboard(form)) << "the modal form shown at the operator's request has no keyboard";
}

unsigned long RaisedBesideAnotherProgram::ShownWithTheKeyboard(const char* title) {
  const unsigned long window = WaitForWindow(title);
  EXPECT_NE(window, 0UL) << "the program showed no window \"" << title << "\"";
  // Window 0 is not polled for focus; the check just fails.
  EXPECT_TRUE(window != 0 && ComesToTheKeyboard(window))
      << "\"" << title << "\" did not take the keyboard; it is on " << X().Focus();
  return window;
}

void RaisedBesideAnotherProgram::ExpectTheKeyboardBackOnTheMainWindow(const std::string& keys) {
  EXPECT_TRUE(ComesToTheKeyboard(mainWindow_))
      << "the keyboard did not come back to the main window (" << mainWindow_ << "); it is on " << X().Focus()
      << " (the xterm is " << session_.XtermWindow() << ")";
  // The keys must be appended to the edit's text exactly: with "ab" before and keys "cd", the
  // program has to write "abcd".
  const std::string before = MainTyped();
  session_.Xdotool("type --delay 30 " + keys);
  EXPECT_TRUE(PollFor([&] { return MainTyped() == before + keys; }, std::chrono::seconds(60)))
      << "keys typed then did not reach the main window's edit: \"" << MainTyped() << "\"";
}

}  // namespace windowmanagertest
