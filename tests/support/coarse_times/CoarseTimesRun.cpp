// Runs one test command where file times move in clock ticks, as they do on many file systems and
// kernels (tmpfs and ext4 before Linux 6.13, NFS, FAT): in a private mount namespace, with a RAM file
// system (ramfs, whose times follow the kernel's coarse clock) as the temporary folder (TMPDIR) and
// over /dev/shm, where the fuzz drivers write. Nothing outside the command's own processes sees the
// mounts. Where the machine does not allow it (not root, no mount namespaces) or ramfs gives
// fine-grained times, it says so plainly and exits with SkipCode, which CTest reports as skipped.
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

namespace {

constexpr int SkipCode = 77;

int Skip(const std::string& why) {
  std::printf("SKIPPED: not run where file times move in clock ticks: %s\n", why.c_str());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <command> [arguments...]\n", argv[0]);
    return 2;
  }
  if (::unshare(CLONE_NEWNS) != 0)
    return Skip(Failed("a private mount namespace (unshare)") + "; it needs root or CAP_SYS_ADMIN");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Skip(Failed("making the mounts private"));

  std::string folder = "/tmp/rt7731_coarse_times_XXXXXX";
  if (!::mkdtemp(folder.data())) return Skip(Failed("a folder in /tmp"));
  // Open to every user as /tmp is: a test that drops to an unprivileged user still reaches its files.
  if (::mount("ramfs", folder.c_str(), "ramfs", 0, "mode=1777") != 0) {
    const std::string why = Failed("mounting ramfs");
    ::rmdir(folder.c_str());
    return Skip(why);
  }
  int result = 0;
  if (::mount("ramfs", "/dev/shm", "ramfs", 0, "mode=1777") != 0) {
    result = Skip(Failed("mounting ramfs over /dev/shm"));
  } else if (const int64_t tick = TickNs(folder); tick == 0) {
    result = Skip("ramfs gives fine-grained file times on this kernel");
  } else {
    if (tick > 0)
      std::printf("file times move in ticks of %.3f ms in TMPDIR=%s and /dev/shm\n", double(tick) / 1e6,
                  folder.c_str());
    else
      std::printf("file times move in ticks longer than a burst of writes in TMPDIR=%s and /dev/shm\n",
                  folder.c_str());
    std::fflush(stdout);
    ::setenv("TMPDIR", folder.c_str(), 1);
    result = Run(argv + 1);
  }
  ::umount2(folder.c_str(), MNT_DETACH);
  ::rmdir(folder.c_str());
  return result;
}
