// For tests: clocks stopped at a value and moved on by hand, so that code which measures time by
// them can be tested without waiting for time to pass.
#pragma once
#include <cstdint>
#include <optional>

// The performance counter: code that measures time by it (decays, holds, fades). QueryPerformanceCounter
// answers ticks from now on; nullopt lets the steady clock run again.
void StopPerformanceCounterAt(std::optional<int64_t> ticks);

// File times and the wall clock they are compared with (see FileStamp.h), as on a file system whose
// clock has not ticked since fileTimesNs: every file reads as last changed then, whatever is written,
// and the wall clock reads nowNs. nullopt lets both run again.
struct StoppedFileClock {
  int64_t fileTimesNs = 0;
  int64_t nowNs = 0;
};
void StopFileClockAt(std::optional<StoppedFileClock> clock);
