// A virtual X server for the tests that show windows on a display of their own.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/ProgramProcess.h"

// A virtual X server (1024 x 768) on a display number it picks itself (free of other test runs).
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_.pid = fork();
    if (server_.pid == 0) {
      close(fds[0]);
      freopen("/dev/null", "w", stderr);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-br", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  // A server killed outright leaves its lock file behind. Two servers that start at once beside it
  // can then both take the stale lock of the same display number, and a program connects to the
  // wrong one or to none; so the server is asked to end and is killed only if it does not.
  ~VirtualDisplay() {
    server_.Signal(SIGTERM);
    server_.WaitForExit(std::chrono::seconds(30));
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  // ":N"; empty when the server did not start.
  const std::string& Name() const { return name_; }

 private:
  programprocess::ChildProcess server_;
  std::string name_;
};
