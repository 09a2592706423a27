// Whole-file reads and crash-safe whole-file writes, shared by the list, INI and registry classes,
// the image files and the text logs. Only regular files are opened: a FIFO, socket or device at a
// file's path is told before anything opens it (opening a FIFO waits for its other end for ever),
// named on stderr once, and neither read nor written.
#pragma once
#include <sys/stat.h>

#include <mutex>
#include <string>

#include "platform/rtl/FileStamp.h"

namespace rtl_detail {

// True when something other than a regular file is at path (a folder, or a FIFO, socket or device,
// which is named on stderr); told without opening it.
bool ExistsButIsNotRegular(const std::string& path);
// The folder that holds the file at path, ending with '/': "./" for a bare name. Good both to name
// the folder and to put before a name in it.
std::string FolderOf(const std::string& path);
// The end of path's chain of symbolic links, where the file's data lie: path itself when it is no
// link; a relative link counts from the link's own folder, and a dangling link gives its target.
// False for a chain longer than the kernel follows (a loop) or a link that cannot be read or
// followed; why, when given, then says which.
bool FollowLinks(const std::string& path, std::string& target, std::string* why = nullptr);
// True when path is a chain of symbolic links that cannot be followed to its end (a loop, a link
// that cannot be read, a target that cannot be reached), which is named on stderr once: the file is
// neither read nor written. Leaves errno as it was.
bool UnfollowableLink(const std::string& path);
// Opens the file for reading and describes it (the opened file, whatever the path names later);
// -1 when it cannot be opened or is not a regular file.
int OpenForReading(const std::string& path, struct stat& info);
// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);
// Reads what is left of an open file (sizeHint bytes expected); false on a read error.
bool ReadToEnd(int fd, std::string& content, size_t sizeHint = 0);
// Writes content to a temporary file beside path and renames it over path, so the file is either the
// old one or the new one, never half written, whenever the process ends. With flushToDisk the data
// reach the disk before the rename (a power cut keeps them too; costs a few milliseconds).
// A symbolic link is followed to the end of its chain and its target is replaced, so the link stays;
// a dangling link's target is created when its folder exists. Keeps the old file's permissions;
// refuses a file that is not writable or not a regular file. False (and path untouched) when any
// step fails. ownWrite, when given, gets what ReadStampAfterOwnWrite needs to judge the new file.
bool WriteFileAtomically(const std::string& path, const std::string& content, bool flushToDisk = true,
                         OwnWrite* ownWrite = nullptr);

// Serialises read-edit-write cycles of this process.
std::mutex& FileEditMutex();

}  // namespace rtl_detail
