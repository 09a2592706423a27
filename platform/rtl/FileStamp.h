// What tells one version of a file from another without reading it, and when that can be trusted.
// File times move in the file system's grain: ticks of a few milliseconds on many file systems and
// kernels, whole seconds on ext2/ext3 and on ext4 with 128-byte inodes, two seconds on FAT, and what
// the server says on a network file system. A second change within the tick of the first leaves the
// stamp as it was. So a stamp is judged against the file system's own clock, as git judges its racy
// entries: just before the stat, a time is written on the same file system (the times of an unnamed
// file made in the folder where the file's data lie, past any symbolic link), and the stamp has
// settled when the file's times are older than that time. Any later change then falls in a later tick
// and gives the file other times, whatever the grain and whatever the server's clock says. A time
// written on another file system than the file's (a file bind-mounted over a path, a link that cannot
// be followed) says nothing of the file's clock: no stamp judged against it settles. Until a stamp
// has settled only the file's bytes tell whether it still holds what we know; where no time can be
// written (a read-only folder) no stamp settles and the bytes always tell. Every cache of a file's
// content goes by this one rule.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/rtl/ContentHash.h"

namespace rtl_detail {

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  // True when the file's times were older than the file system's time written just before the stamp
  // was taken: any later change then gives another stamp. A missing file's stamp is settled.
  bool settled = true;

  // The same file with the same size and times (whether either stamp has settled aside).
  bool SameVersion(const FileStamp& other) const;
  // True when this stamp, taken before, shows on its own that the file is as it was: it had
  // settled, and the file's stamp now is the same.
  bool StillTells(const FileStamp& now) const { return settled && SameVersion(now); }
};

// No time could be written on the file system: no stamp judged against it settles.
inline constexpr int64_t NoFileSystemTime = INT64_MIN;

// A time written on a file system, and which file system (device) it was written on.
struct FileSystemTime {
  int64_t timeNs = NoFileSystemTime;
  dev_t device = 0;
};

// The wall clock (for telling a file's age from the program's run, not for judging stamps).
int64_t FileClockNs();
// The file system's time now, in the folder where the file at path lies (at the end of its chain of
// links), to judge the stamps taken after it; NoFileSystemTime when the folder takes no new file or
// a link on the way cannot be followed. Costs an unnamed file made and dropped.
FileSystemTime StampReference(const std::string& path);
// The stamp of the file that info describes, judged against reference (a StampReference taken
// before the stat): settled only when the reference was written on the file's own file system.
FileStamp StampOf(const struct stat& info, const FileSystemTime& reference);
// The file at path opened for reading (a regular file only), with its stamp judged as it was opened:
// a change while it is read shows at the next check. -1 when it cannot be opened.
int OpenStamped(const std::string& path, FileStamp& stamp);
// The stamp of the file at path, judged (not existing when nothing is there); false on any other error.
bool ReadStamp(const std::string& path, FileStamp& stamp);
// The stamp of the file at path as ReadStamp gives it, but not judged (settled is false): only to
// compare with a stamp taken before. Costs one stat.
bool PeekStamp(const std::string& path, FileStamp& stamp);

// What our own write of a file left: the new file as its last byte was written (before it took its
// name), and the file system's time taken after that.
struct OwnWrite {
  struct stat written {};
  FileSystemTime reference;
};
// The stamp of the file at path just after our own write put it there. It has settled when the file
// is still the one written, its data times as they were, and the written file's stamp settled by
// StampOf against write.reference: no one can have written to it since it took its name, as that
// would have given it a later time. (Its status change time moved with the rename, so the stamp now
// is not judged by it.)
bool ReadStampAfterOwnWrite(const std::string& path, const OwnWrite& write, FileStamp& stamp);

// True when the file at path still holds content, the bytes whose hash is known when its stamp was
// known: a settled stamp answers on its own, else the file's bytes are hashed as they are read and
// compared. current gets the file's stamp as it is now (taken before any read, so a change during
// the read shows at the next check).
bool FileStillHolds(const std::string& path, const FileStamp& known, const ContentHash& content,
                    FileStamp& current);

// The judged stamp of the file at path and, when it has not settled, the hash of the bytes it holds
// (read after the stamp was taken), for FileStillHolds to tell later whether it still holds them.
// False when the file cannot be opened or read.
bool ReadStampAndContent(const std::string& path, FileStamp& stamp, ContentHash& content);

// The file system's time in folder, as an unnamed file made there now shows it (unmoved by tests'
// clock, see TestClock.h), and that file system's device; false when the folder takes no new file.
bool FileSystemTimeIn(const std::string& folder, FileSystemTime& time);

}  // namespace rtl_detail
