// The platform's own X connection of its test program (passive_window_program), on a display of its own
// under a window manager (openbox) and without one: another client that destroys the connection's clock
// window or kills the connection leaves the program answering, and a broken connection's socket does
// not wake it, nor does a pipe that takes the socket's number. Skipped where Xvfb, xdotool, xterm or
// openbox is missing (build.sh installs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/WindowManagerFixtures.h"
#include "tests/e2e/XSession.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

namespace windowmanagertest {
namespace {

// ---- The platform's own X connection taken away by another client ----

// The platform's test program with a main window that takes the keyboard back from a box closed by
// Escape; the box's hide looks at the X server's clock through the platform's own X connection.
class OwnXConnectionTakenAway : public RaisedBesideAnotherProgram {
 protected:
  struct OwnConnection {
    unsigned long clock = 0;  // the window it reads the X server's clock by
    int wakeups = 0;          // how often data on its socket has woken the program
    bool open = false;
  };

  // The state of the own connection, as the program writes it on request.
  OwnConnection Own() {
    OwnConnection own;
    int open = 0;
    std::istringstream(AnswerTo("own-connection", "own-state")) >> own.clock >> own.wakeups >> open;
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

// The platform's own X connection is killed while the program reads no events. The program then hides
// its main window, whose hide looks at the X server's clock and finds the connection broken, and at once
// a pipe with a byte to read takes the number the connection's socket had. The broken connection's socket
// is no longer watched: the pipe wakes nothing, the program goes on answering, and SIGTERM ends it with
// exit code 0 (TearDown).
TEST_P(OwnXConnectionTakenAway, ItsSocketsNumberTakenAgainWakesNothing) {
  ASSERT_NO_FATAL_FAILURE(CloseABoxByEscape(1));  // the first hide with the keyboard opens the connection
  ASSERT_NO_FATAL_FAILURE(session_.TurnTo(mainWindow_));  // the main window's hide looks at the clock
  const OwnConnection opened = Own();
  ASSERT_TRUE(opened.open && opened.clock != 0) << "the own X connection did not open";
  Ask("reuse-descriptor");
  ASSERT_TRUE(Wrote("holding-connection")) << "the test program did not hold";
  X().KillClientOf(opened.clock);
  Ask("go");
  ASSERT_TRUE(Wrote("reused")) << "the test program did not go on after its main window's hide";
  ASSERT_NE(TempFolder::ReadBytes(requests_ / "reused"), "-1")
      << "the test program could not take the number of the socket again";
  const OwnConnection after = Own();
  EXPECT_TRUE(program_.Running()) << "the test program ended once the number was taken again";
  EXPECT_FALSE(after.open) << "the own X connection is still open after it was killed";
  EXPECT_EQ(after.wakeups, opened.wakeups) << "the pipe on the number of the closed connection's socket woke "
                                              "the program";
}

INSTANTIATE_TEST_SUITE_P(E2e, OwnXConnectionTakenAway, testing::ValuesIn(UnderEachManager({Shown::Box})),
                         ManagerOf);

}  // namespace
}  // namespace windowmanagertest
