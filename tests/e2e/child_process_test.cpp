// The end-to-end tests' child process: once seen ended it is reaped and its pid forgotten, so that
// no later signal (the clean-up's SIGKILL among them) reaches a process that got the same number.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/ProgramProcess.h"

namespace {

using programprocess::ChildProcess;
using programprocess::PollFor;

TEST(ChildProcess, OneSeenEndedIsReapedAndForgottenWithItsExitCode) {
  ChildProcess child;
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) _exit(3);
  ASSERT_TRUE(PollFor([&] { return !child.Running(); }, std::chrono::seconds(60)));
  EXPECT_EQ(child.pid, -1) << "the reaped pid is kept for the clean-up's SIGKILL";
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.WaitForExit(std::chrono::seconds(1)), 3);
}

TEST(ChildProcess, OneEndedBySignalGivesTheSignalAbove128) {
  ChildProcess child;
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    pause();
    _exit(0);
  }
  ASSERT_TRUE(child.Running());
  child.Signal(SIGTERM);
  EXPECT_EQ(child.WaitForExit(std::chrono::seconds(60)), 128 + SIGTERM);
  EXPECT_EQ(child.pid, -1);
}

}  // namespace
