#include "platform/rtl/FileStamp.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/rtl/FileText.h"
#include "platform/rtl/TestClock.h"

namespace rtl_detail {

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Held by tests (see TestClock.h): file times and the clock read these while held is set.
std::atomic<bool> held{false};
std::atomic<int64_t> heldFileTimesNs{0}, heldNowNs{0};

// True when the rest of the open file is exactly content.
bool RestIs(int fd, const std::string& content) {
  char buffer[65536];
  size_t compared = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return compared == content.size();
    if (size_t(n) > content.size() - compared ||
        std::memcmp(buffer, content.data() + compared, size_t(n)) != 0)
      return false;
    compared += size_t(n);
  }
}

}  // namespace

bool FileStamp::SameVersion(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
         modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

int64_t FileClockNs() {
  if (held) return heldNowNs;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

FileStamp StampOf(const struct stat& info, int64_t takenNs) {
  FileStamp stamp{true, info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
  if (held) stamp.modifiedNs = stamp.changedNs = heldFileTimesNs;
  stamp.settled = takenNs - stamp.changedNs >= RacyWindowNs;
  return stamp;
}

bool ReadStamp(const std::string& path, FileStamp& stamp) {
  const int64_t now = FileClockNs();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    stamp = StampOf(info, now);
    return true;
  }
  stamp = FileStamp{};
  return errno == ENOENT;
}

bool FileStillHolds(const std::string& path, const FileStamp& known, const std::string& content,
                    FileStamp& current) {
  const int64_t now = FileClockNs();
  if (!ReadStamp(path, current)) return false;
  if (known.StillTells(current)) return true;
  const off_t size = off_t(content.size());
  if (!known.exists || !current.exists || known.size != size || current.size != size) return false;
  struct stat info {};
  const int fd = OpenForReading(path, info);
  if (fd < 0) return false;
  current = StampOf(info, now);
  const bool same = RestIs(fd, content);
  ::close(fd);
  return same;
}

}  // namespace rtl_detail

void StopFileClockAt(std::optional<StoppedFileClock> clock) {
  using namespace rtl_detail;
  held = false;
  if (!clock) return;
  heldFileTimesNs = clock->fileTimesNs;
  heldNowNs = clock->nowNs;
  held = true;
}
