// What tells one version of a file from another without reading it, and when that can be trusted.
// File times move in ticks of the file system's clock (several milliseconds on many file systems and
// kernels, two seconds on FAT), so a second change within the tick of the first leaves the stamp as
// it was. A stamp is therefore trusted only when it was taken a while after the file's last change;
// until then only the file's bytes tell whether it still holds what we know. Every cache of a file's
// content goes by this one rule.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace rtl_detail {

// Longer than any file system's tick that a program folder lies on, so that a change made after a
// stamp settled always gives the file other times.
inline constexpr int64_t RacyWindowNs = 100'000'000;

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  // True when the stamp was taken at least RacyWindowNs after the file's last change: any later
  // change then gives another stamp. A missing file's stamp is settled.
  bool settled = true;

  // The same file with the same size and times (whether either stamp has settled aside).
  bool SameVersion(const FileStamp& other) const;
  // True when this stamp, taken before, shows on its own that the file is as it was: it had
  // settled, and the file's stamp now is the same.
  bool StillTells(const FileStamp& now) const { return settled && SameVersion(now); }
};

// The wall clock that file times are compared with (held still by tests, see TestClock.h).
int64_t FileClockNs();
// The stamp of the file that info describes, taken at takenNs: a reading of FileClockNs() made
// before the stat.
FileStamp StampOf(const struct stat& info, int64_t takenNs);
// The stamp of the file at path (not existing when nothing is there); false on any other error.
bool ReadStamp(const std::string& path, FileStamp& stamp);

// True when the file at path still holds content, the bytes it held when its stamp was known: a
// settled stamp answers on its own, else the file is read and compared. current gets the file's
// stamp as it is now (taken before any read, so a change during the read shows at the next check).
bool FileStillHolds(const std::string& path, const FileStamp& known, const std::string& content,
                    FileStamp& current);

}  // namespace rtl_detail
