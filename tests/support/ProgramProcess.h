// The built program run as a child process by the end-to-end tests: a copy of the program folder to
// run it from, a wait for a condition, and the child process itself.
#pragma once
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace programprocess {

// Waits until condition holds, checking every 50 ms; false after limit.
inline bool PollFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Copies the program, the simulated instrument and the data folders from the build's program folder
// into folder (which exists).
inline void CopyProgramFolder(const std::filesystem::path& folder) {
  const std::filesystem::path bin = RT_BIN_DIR;
  for (const char* name : {"RT7731_IV", "libusb2.so", "Elements", "Images", "meshes", "Sounds"})
    if (std::filesystem::exists(bin / name))
      std::filesystem::copy(bin / name, folder / name, std::filesystem::copy_options::recursive);
}

// A started child (pid as fork gave it). Once seen ended it is reaped and its pid forgotten, so that
// no signal reaches a process that has since got the same number; one still running when the
// object goes is killed and reaped.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  bool Running() {
    if (pid <= 0) return false;
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0) return true;
    if (reaped == pid) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid = -1;
    return false;
  }

  // The exit code once it has ended within limit (128 + signal when a signal ended it); -1 if not.
  int WaitForExit(std::chrono::seconds limit) {
    if (!PollFor([&] { return !Running(); }, limit)) return -1;
    return exitCode_;
  }

  // Sends a signal while the child has not been reaped.
  void Signal(int signal) const {
    if (pid > 0) kill(pid, signal);
  }

  pid_t pid = -1;

 private:
  int exitCode_ = -1;
};

}  // namespace programprocess
