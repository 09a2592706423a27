// A console reporter that also keeps each benchmark's time per iteration in microseconds, by name:
// the median of repeated runs, or the single run's time. Runs that failed or were skipped are left out.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Google Benchmark 1.7 marks a failed run with `error_occurred`; from 1.8 on `skipped` says whether
// and why a run was skipped (an error among the reasons).
template <typename Run>
bool RunLeftOut(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return run.skipped != decltype(run.skipped){};
  } else {
    return run.error_occurred;
  }
}

class MedianTimes : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> microseconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (RunLeftOut(run)) continue;
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median" : run.repetitions > 1) continue;
      microseconds[run.run_name.function_name] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
    }
  }
};

}  // namespace bench
