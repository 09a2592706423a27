// Folders on other file systems and mounts for tests of where a file's data lie. Mounts need root:
// they are made in a private mount namespace of the calling thread (the test's main thread), so
// nothing outside the test sees them; elsewhere the constructors say why they could not be made, for
// the test to skip with that reason.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace private_mounts {

inline std::string Failed(const std::string& what) { return what + " failed (" + std::strerror(errno) + ")"; }

inline dev_t DeviceOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_dev : dev_t(0);
}

// Enters a private mount namespace for the calling thread, once; empty when done, else why not.
inline std::string EnterPrivateMountNamespace() {
  static const std::string why = []() -> std::string {
    if (::geteuid() != 0) return "mounts need root";
    if (::unshare(CLONE_NEWNS) != 0) return Failed("a private mount namespace (unshare)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return Failed("making the mounts private");
    return std::string();
  }();
  return why;
}

// Runs command (a null-ended list) with its output dropped; its exit code, 127 when it cannot start.
inline int RunQuietly(char* const* command) {
  const pid_t child = ::fork();
  if (child < 0) return 127;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(command[0], command);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline bool InChroot() {
  struct stat root {
  }, initRoot{};
  return ::stat("/", &root) == 0 && ::stat("/proc/1/root/", &initRoot) == 0 &&
         (root.st_dev != initRoot.st_dev || root.st_ino != initRoot.st_ino);
}

// Mounts on folder an ext4 file system made with 128-byte inodes, whose file times keep whole
// seconds (as ext2/ext3 and old or converted ext4 file systems do), from a sparse image of
// imageBytes in imageFolder on a loop device; the loop device goes with the mount. Empty when done,
// else why not.
inline std::string MountWholeSecondsExt4(const std::string& folder, const std::string& imageFolder,
                                         off_t imageBytes) {
  if (InChroot()) return "in a chroot, where loop devices are the host's";
  std::string image = imageFolder + "/rt7731_whole_seconds_XXXXXX";
  const int fd = ::mkstemp(image.data());
  if (fd < 0) return Failed("an image file in " + imageFolder);
  const bool sized = ::ftruncate(fd, imageBytes) == 0;
  ::close(fd);
  std::string why;
  char mkfs[] = "mkfs.ext4", quiet[] = "-q", inodeSize[] = "-I", bytes[] = "128", force[] = "-F";
  char mount[] = "mount", option[] = "-o", loop[] = "loop";
  char* const format[] = {mkfs, quiet, inodeSize, bytes, force, image.data(), nullptr};
  char* const attach[] = {mount, option, loop, image.data(), const_cast<char*>(folder.c_str()), nullptr};
  if (!sized)
    why = Failed("sizing the image");
  else if (const int code = RunQuietly(format); code != 0)
    why = code == 127 ? "no mkfs.ext4 (Debian package e2fsprogs)" : "mkfs.ext4 -I 128 failed";
  else if (RunQuietly(attach) != 0)
    why = "mounting the image on a loop device failed (no loop device?)";
  ::unlink(image.c_str());  // the loop device keeps it while mounted
  return why;
}

}  // namespace private_mounts

// A fresh file system of the test's own, mounted on a fresh folder in the temporary folder in the
// test's private mount namespace (root only), so that where it lies and how its times move do not
// depend on where the temporary and working folders are: WholeSeconds, an ext4 image whose file
// times keep whole seconds; Fine, a tmpfs, whose times are finer. Unmounted and removed when the
// object goes; ok() is false, and why() says why, when it could not be made.
class FileSystemOfItsOwn {
 public:
  enum class Times { WholeSeconds, Fine };

  explicit FileSystemOfItsOwn(Times times) {
    why_ = private_mounts::EnterPrivateMountNamespace();
    if (!why_.empty()) return;
    const std::string temp = std::filesystem::temp_directory_path().string();
    std::string pattern = temp + "/rt7731_file_system_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      why_ = private_mounts::Failed("a folder to mount on");
      return;
    }
    folder_ = pattern;
    if (times == Times::WholeSeconds)
      why_ = private_mounts::MountWholeSecondsExt4(folder_, temp, off_t(16) << 20);
    else if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=16m") != 0)
      why_ = private_mounts::Failed("mounting a tmpfs");
    mounted_ = why_.empty();
    if (mounted_ && times == Times::WholeSeconds && !KeepsWholeSeconds())
      why_ = "the ext4 image's file times are not whole seconds on this kernel";
  }
  ~FileSystemOfItsOwn() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  FileSystemOfItsOwn(const FileSystemOfItsOwn&) = delete;
  FileSystemOfItsOwn& operator=(const FileSystemOfItsOwn&) = delete;

  bool ok() const { return mounted_ && why_.empty(); }
  const std::string& why() const { return why_; }
  // Its root, ending with '/'.
  std::string path() const { return folder_ + "/"; }
  std::string operator/(const std::string& name) const { return path() + name; }

 private:
  // True when a file made there has a whole second as its change time.
  bool KeepsWholeSeconds() const {
    const std::string probe = path() + "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    struct stat info {};
    const bool whole = fd >= 0 && ::fstat(fd, &info) == 0 && info.st_ctim.tv_nsec == 0;
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return whole;
  }

  std::string folder_, why_;
  bool mounted_ = false;
};

// A fresh folder on another file system than the temporary folder (TMPDIR), where the program's
// files lie in the tests: one of the machine's usual temporary folders or the working folder, when
// one of them is writable and on another device; removed with its content when the object goes.
// ok() is false when there is none, and why() says so.
class FolderOnAnotherFileSystem {
 public:
  FolderOnAnotherFileSystem() {
    const dev_t temp = private_mounts::DeviceOf(std::filesystem::temp_directory_path().string());
    for (const std::string& base : {std::string("/var/tmp"), std::string("/tmp"), std::string("/dev/shm"),
                                    std::filesystem::current_path().string()}) {
      if (private_mounts::DeviceOf(base) == temp || ::access(base.c_str(), W_OK) != 0) continue;
      std::string pattern = base + "/rt7731_elsewhere_XXXXXX";
      if (!::mkdtemp(pattern.data())) continue;
      path_ = pattern + "/";
      return;
    }
    why_ = "no writable folder on another file system than the temporary folder";
  }
  ~FolderOnAnotherFileSystem() {
    std::error_code ignored;
    if (ok()) std::filesystem::remove_all(path_, ignored);
  }
  FolderOnAnotherFileSystem(const FolderOnAnotherFileSystem&) = delete;
  FolderOnAnotherFileSystem& operator=(const FolderOnAnotherFileSystem&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& why() const { return why_; }
  // Ends with '/'.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_, why_;
};

// A bind mount of source over target (a file over a file, a folder over a folder), optionally read
// only, in the test's private mount namespace; undone when the object goes.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target, bool readOnly = false) : target_(target) {
    why_ = private_mounts::EnterPrivateMountNamespace();
    if (!why_.empty()) return;
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = private_mounts::Failed("bind-mounting " + source + " over " + target);
      return;
    }
    mounted_ = true;
    if (readOnly && ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      why_ = private_mounts::Failed("making the bind mount read-only");
  }
  ~BindMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string target_, why_;
  bool mounted_ = false;
};

// A view of a folder in which no one can make a file, for root as for anyone else, for the object's
// life: for root (whom permissions do not stop) the folder read-only bound over a fresh folder in the
// temporary folder; for anyone else the folder itself with its write permission taken away. Its files stay
// writable through the folder's own path, as another writer's would.
class ReadOnlyView {
 public:
  explicit ReadOnlyView(const std::string& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      path_ = folder;
      if (::chmod(folder.c_str(), 0555) != 0)
        why_ = private_mounts::Failed("taking the write permission away");
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "rt7731_read_only_view_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      why_ = private_mounts::Failed("a folder for the view");
      return;
    }
    view_ = pattern;
    path_ = view_ + "/";
    mount_.emplace(folder, view_, true);
    why_ = mount_->why();
  }
  ~ReadOnlyView() {
    mount_.reset();
    if (!view_.empty()) ::rmdir(view_.c_str());
    if (::geteuid() != 0) ::chmod(folder_.c_str(), 0755);
  }
  ReadOnlyView(const ReadOnlyView&) = delete;
  ReadOnlyView& operator=(const ReadOnlyView&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // The folder as the view shows it, ending with '/'.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string folder_, view_, path_, why_;
  std::optional<BindMount> mount_;
};
