// Holds file times and the wall clock still for the life of the object (see TestClock.h), as on a
// file system whose clock has not ticked since the object was made: every change leaves a file's
// stamp as it was, so only a file's bytes can tell.
#pragma once
#include <optional>

#include "platform/rtl/FileStamp.h"
#include "platform/rtl/TestClock.h"

class FileClockHeld {
 public:
  FileClockHeld() { StopFileClockAt(StoppedFileClock{start_, start_}); }
  ~FileClockHeld() { StopFileClockAt(std::nullopt); }
  FileClockHeld(const FileClockHeld&) = delete;
  FileClockHeld& operator=(const FileClockHeld&) = delete;

  // The clock moves on past the racy window while the file times stay: stamps taken from now on
  // have settled.
  void LetTheRacyWindowPass() { StopFileClockAt(StoppedFileClock{start_, start_ + rtl_detail::RacyWindowNs}); }

 private:
  const int64_t start_ = rtl_detail::FileClockNs();
};
