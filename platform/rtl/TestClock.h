// For tests: clocks stopped at a value and moved on by hand, so that code which measures time by
// them can be tested without waiting for time to pass.
#pragma once
#include <cstdint>
#include <optional>

// The performance counter: code that measures time by it (decays, holds, fades). QueryPerformanceCounter
// answers ticks from now on; nullopt lets the steady clock run again.
void StopPerformanceCounterAt(std::optional<int64_t> ticks);

// File times as on a file system whose clock ticks only when a test says (see FileStamp.h): from
// StartFileTimeTick(t) on, every file time at or after t reads as t until the next tick starts, both
// the files' times and the time a stamp is judged against; times before the first tick read as they
// are. A change within one tick leaves a file's stamp as it was, however much time passes. Ticks only
// move on; nullopt lets file times read as they are again.
void StartFileTimeTick(std::optional<int64_t> fileTimeNs);
