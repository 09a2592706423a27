// Runs one test command where file times move in clock ticks, as they do on many file systems and
// kernels: in a private mount namespace, with a file system whose times are coarse as the temporary
// folder (TMPDIR) and over /dev/shm, where the fuzz drivers write. Nothing outside the command's own
// processes sees the mounts.
//   run_on_coarse_times <command> [arguments...]
//     a RAM file system (ramfs, whose times follow the kernel's coarse clock: ticks of a few ms, as
//     tmpfs and ext4 before Linux 6.13 give them)
//   run_on_coarse_times --whole-seconds <command> [arguments...]
//     an ext4 image made with 128-byte inodes, which keep whole seconds (as ext2/ext3 and old or
//     converted ext4 file systems do), on a loop device
// Where the machine does not allow it (not root, no mount namespaces, no loop device or mkfs.ext4, a
// chroot) or the times come out fine-grained, it says so plainly and exits with SkipCode, which
// CTest reports as skipped.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tests/support/PrivateMounts.h"

namespace {

constexpr int SkipCode = 77;

bool wholeSeconds = false;

int Skip(const std::string& why) {
  std::printf("SKIPPED: not run where file times move in %s: %s\n",
              wholeSeconds ? "whole seconds" : "clock ticks", why.c_str());
  return SkipCode;
}

std::string Failed(const char* what) { return std::string(what) + " failed (" + std::strerror(errno) + ")"; }

int64_t ChangeTimeNs(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return -1;
  return int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

// The step by which the folder's file times move, seen over a burst of writes to one file: the most
// frequent step between two times (a preempted burst skips ticks), -1 when no step showed in the
// burst (a tick longer than it), and 0 when the times moved at every write (fine-grained times).
int64_t TickNs(const std::string& folder) {
  const std::string file = folder + "/tick_probe";
  std::map<int64_t, int> steps;
  int64_t previous = -1;
  int stepCount = 0;
  bool repeated = false;
  for (int i = 0; i < 5000 && !(repeated && stepCount >= 20); ++i) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) break;
    const bool written = ::write(fd, "x", 1) == 1;
    ::close(fd);
    if (!written) break;
    const int64_t now = ChangeTimeNs(file);
    if (now == previous) repeated = true;
    if (previous >= 0 && now > previous) {
      ++steps[now - previous];
      ++stepCount;
    }
    previous = now;
  }
  ::unlink(file.c_str());
  if (!repeated) return 0;
  auto mostFrequent = std::max_element(steps.begin(), steps.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return mostFrequent == steps.end() ? -1 : mostFrequent->first;
}

// Runs command to its end; its exit code, 127 when it cannot be started.
int Run(char** command) {
  const pid_t child = ::fork();
  if (child < 0) return Skip(Failed("fork"));
  if (child == 0) {
    ::execvp(command[0], command);
    std::fprintf(stderr, "%s: %s\n", command[0], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Mounts the coarse file system on folder; an empty string when it worked, else why not.
std::string MountRamfs(const std::string& folder) {
  // Open to every user as /tmp is: a test that drops to an unprivileged user still reaches its files.
  return ::mount("ramfs", folder.c_str(), "ramfs", 0, "mode=1777") == 0 ? std::string() : Failed("mounting ramfs");
}

std::string MountWholeSecondsExt4(const std::string& folder) {
  // Sparse: room for the largest test file (a settings file past its 64 MB limit) costs no disk.
  std::string why = private_mounts::MountWholeSecondsExt4(folder, "/tmp", off_t(512) << 20);
  if (why.empty() && ::chmod(folder.c_str(), 01777) != 0)
    why = Failed("opening the image's root to every user");
  return why;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--whole-seconds") == 0) {
    wholeSeconds = true;
    ++first;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--whole-seconds] <command> [arguments...]\n", argv[0]);
    return 2;
  }
  if (::unshare(CLONE_NEWNS) != 0)
    return Skip(Failed("a private mount namespace (unshare)") + "; it needs root or CAP_SYS_ADMIN");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Skip(Failed("making the mounts private"));

  std::string folder = "/tmp/rt7731_coarse_times_XXXXXX";
  if (!::mkdtemp(folder.data())) return Skip(Failed("a folder in /tmp"));
  if (const std::string why = wholeSeconds ? MountWholeSecondsExt4(folder) : MountRamfs(folder); !why.empty()) {
    ::rmdir(folder.c_str());
    return Skip(why);
  }
  int result = 0;
  const std::string shm = folder + "/shm";
  if (wholeSeconds ? ::mkdir(shm.c_str(), 01777) != 0 || ::chmod(shm.c_str(), 01777) != 0 ||
                         ::mount(shm.c_str(), "/dev/shm", nullptr, MS_BIND, nullptr) != 0
                   : ::mount("ramfs", "/dev/shm", "ramfs", 0, "mode=1777") != 0) {
    result = Skip(Failed("putting the same file system over /dev/shm"));
  } else if (const int64_t tick = TickNs(folder); tick == 0) {
    result = Skip("the file system gives fine-grained file times on this kernel");
  } else {
    if (tick > 0)
      std::printf("file times move in ticks of %.3f ms in TMPDIR=%s and /dev/shm\n", double(tick) / 1e6,
                  folder.c_str());
    else
      std::printf("file times move in ticks longer than a burst of writes in TMPDIR=%s and /dev/shm\n",
                  folder.c_str());
    std::fflush(stdout);
    ::setenv("TMPDIR", folder.c_str(), 1);
    result = Run(argv + first);
  }
  ::umount2("/dev/shm", MNT_DETACH);
  ::umount2(folder.c_str(), MNT_DETACH);
  ::rmdir(folder.c_str());
  return result;
}
