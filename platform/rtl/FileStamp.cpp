#include "platform/rtl/FileStamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/rtl/FileText.h"
#include "platform/rtl/TestClock.h"

namespace rtl_detail {

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Tests' file clock (see TestClock.h): the times at which its ticks started, in order.
std::atomic<bool> ticking{false};
std::mutex tickMutex;
std::vector<int64_t> tickStarts;

// A file time as this process sees it: the start of the test clock's tick that holds it.
int64_t Seen(int64_t timeNs) {
  if (!ticking) return timeNs;
  std::lock_guard lock(tickMutex);
  const auto after = std::upper_bound(tickStarts.begin(), tickStarts.end(), timeNs);
  return after == tickStarts.begin() ? timeNs : *(after - 1);
}

// An open file that no folder names, on the file system of folder: unnamed where the file system
// allows it, else named and unlinked at once.
int OpenUnnamedFile(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  static std::atomic<unsigned> counter{0};
  const std::string name = folder + "/.clock" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  const int named = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// The hash of the rest of the open file, which holds size bytes more; false on a read error or
// another size.
bool HashRest(int fd, off_t size, ContentHash& content) {
  ContentHasher hasher;
  char buffer[65536];
  off_t hashed = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    hashed += n;
    if (hashed > size) return false;
    hasher.Add(buffer, size_t(n));
  }
  content = hasher.Finish();
  return hashed == size;
}

}  // namespace

bool FileStamp::SameVersion(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
         modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

int64_t FileClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool FileSystemTimeIn(const std::string& folder, FileSystemTime& time) {
  const int fd = OpenUnnamedFile(folder);
  if (fd < 0) return false;
  // Once its time has been looked at, a file's next change gets a fine-grained time on kernels whose
  // file systems keep coarse times until then (Linux 6.13 on): that time is later than the coarse
  // times of files written just before, so their stamps can settle at once.
  struct stat info {};
  const bool ok = ::fstat(fd, &info) == 0 && ::futimens(fd, nullptr) == 0 && ::fstat(fd, &info) == 0;
  ::close(fd);
  if (ok) time = {Nanoseconds(info.st_ctim), info.st_dev};
  return ok;
}

FileSystemTime StampReference(const std::string& path) {
  // Where the file's data lie: a link's own folder may be on another file system, with another grain.
  std::string target;
  FileSystemTime time;
  if (!FollowLinks(path, target) || !FileSystemTimeIn(FolderOf(target), time)) return {};
  time.timeNs = Seen(time.timeNs);
  return time;
}

FileStamp StampOf(const struct stat& info, const FileSystemTime& reference) {
  FileStamp stamp{true, info.st_dev, info.st_ino, info.st_size, Seen(Nanoseconds(info.st_mtim)),
                  Seen(Nanoseconds(info.st_ctim))};
  // Both times, so that neither a time set by hand nor a file system that keeps one of them coarser
  // lets a stamp settle early; and only a time of the file's own file system tells its grain.
  stamp.settled =
      reference.device == info.st_dev && std::max(stamp.modifiedNs, stamp.changedNs) < reference.timeNs;
  return stamp;
}

namespace {

// The stamp of the file at path judged against reference; a missing file's stamp is empty.
bool StatStamp(const std::string& path, const FileSystemTime& reference, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    stamp = StampOf(info, reference);
    return true;
  }
  stamp = FileStamp{};
  return errno == ENOENT;
}

}  // namespace

int OpenStamped(const std::string& path, FileStamp& stamp) {
  const FileSystemTime reference = StampReference(path);
  struct stat info {};
  const int fd = OpenForReading(path, info);
  if (fd >= 0) stamp = StampOf(info, reference);
  return fd;
}

bool ReadStamp(const std::string& path, FileStamp& stamp) {
  return StatStamp(path, StampReference(path), stamp);
}

bool PeekStamp(const std::string& path, FileStamp& stamp) { return StatStamp(path, {}, stamp); }

bool ReadStampAfterOwnWrite(const std::string& path, const OwnWrite& write, FileStamp& stamp) {
  if (!PeekStamp(path, stamp)) return false;
  const FileStamp written = StampOf(write.written, write.reference);
  stamp.settled = stamp.exists && stamp.device == written.device && stamp.inode == written.inode &&
                  stamp.size == written.size && stamp.modifiedNs == written.modifiedNs && written.settled;
  return true;
}

bool FileStillHolds(const std::string& path, const FileStamp& known, const ContentHash& content,
                    FileStamp& current) {
  if (!PeekStamp(path, current)) return false;
  if (known.StillTells(current)) {
    current = known;
    return true;
  }
  if (!known.exists || !current.exists || known.size != current.size) return false;
  const int fd = OpenStamped(path, current);
  if (fd < 0) return false;
  ContentHash now{};
  const bool same = current.size == known.size && HashRest(fd, known.size, now) && now == content;
  ::close(fd);
  return same;
}

bool ReadStampAndContent(const std::string& path, FileStamp& stamp, ContentHash& content) {
  const int fd = OpenStamped(path, stamp);
  if (fd < 0) return false;
  const bool read = stamp.settled || HashRest(fd, stamp.size, content);
  ::close(fd);
  return read;
}

}  // namespace rtl_detail

void StartFileTimeTick(std::optional<int64_t> fileTimeNs) {
  using namespace rtl_detail;
  std::lock_guard lock(tickMutex);
  if (!fileTimeNs) {
    tickStarts.clear();
    ticking = false;
    return;
  }
  if (tickStarts.empty() || *fileTimeNs > tickStarts.back()) tickStarts.push_back(*fileTimeNs);
  ticking = true;
}
