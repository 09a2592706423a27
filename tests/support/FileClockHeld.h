// A file clock that ticks only when the test says (see TestClock.h), as on a file system whose grain
// is longer than the test: from the object's making, every change leaves a file's stamp as it was,
// however much time passes, so only a file's bytes can tell. The file system's own clock is read in
// the temporary folder (TMPDIR), where the tests' files lie.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/rtl/FileStamp.h"
#include "platform/rtl/TestClock.h"

// Waits until the file system's clock in the folder (the temporary folder unless named) reads later
// than the times of every change made there before the call (a tick of the file system's grain: at
// once where times are fine-grained, up to a second where they are whole seconds), and returns that
// time. From then on the stamps of those files settle.
inline int64_t LetFileTimesMoveOn(std::string folder = std::string()) {
  if (folder.empty()) folder = std::filesystem::temp_directory_path().string();
  rtl_detail::FileSystemTime before, now;
  if (!rtl_detail::FileSystemTimeIn(folder, before)) return 0;
  while (rtl_detail::FileSystemTimeIn(folder, now) && now.timeNs <= before.timeNs)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return now.timeNs;
}

// The later of a file's data and status change times, as the file system wrote them.
inline int64_t LatestFileTimeNs(const struct stat& info) {
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return std::max(ns(info.st_mtim), ns(info.st_ctim));
}

// How many rounds in a row a test lets miss the tick it needs, each round started at a tick of a file
// system whose times keep whole seconds and lasting a few file operations: a round misses it only
// when the process stands still for the rest of that second. More misses than this mean the file
// system's clock moves on within a round, a fault of the test's premises, not a busy machine.
inline constexpr int MissedTicksAllowed = 20;

class FileClockHeld {
 public:
  FileClockHeld() { StartFileTimeTick(LetFileTimesMoveOn()); }
  ~FileClockHeld() { StartFileTimeTick(std::nullopt); }
  FileClockHeld(const FileClockHeld&) = delete;
  FileClockHeld& operator=(const FileClockHeld&) = delete;

  // The held tick ends: files changed so far keep its time, and the file system's clock reads later
  // from now on, so stamps taken from now on have settled.
  void EndTheTick() { StartFileTimeTick(LetFileTimesMoveOn()); }
};
