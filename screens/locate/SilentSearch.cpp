#include "screens/locate/SilentSearch.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypedNumber.h"

int SilentVerdict(bool centreValid, double levelMicro, double result) {
  if (!centreValid || levelMicro < 1700.0) return 3;
  return result >= 500.0 ? 1 : 2;
}

namespace {

// One range edit read as atof reads it: as far as the text is a number (a lone comma as the decimal
// point), 0 when it starts with none.
// False, with the operator's message, for a value that is no finite number ("nan", "inf", "1e400"):
// it names no frequency to scan from or to.
bool ReadRangeEdit(const char* name, const std::string& text, double& mhz, std::string& message) {
  mhz = LeadingFloat(TypedNumber(text));
  if (std::isfinite(mhz)) return true;
  message = std::string(name) + ": \"" + text + "\" is no finite number of MHz; the search does not start.";
  return false;
}

}  // namespace

bool ParseSilentRange(const std::string& startText, const std::string& stopText, double& startHz,
                      double& stopHz, std::string& message) {
  double start = 0.0, stop = 0.0;
  if (!ReadRangeEdit("Start", startText, start, message) || !ReadRangeEdit("Stop", stopText, stop, message))
    return false;
  // Kept within the band the scan covers, so that the edits, which show the range read, show the
  // part of the band that is searched.
  start = std::clamp(start, 0.0, 15000.0);
  stop = std::clamp(stop, 0.0, 15000.0);
  // Put in order: with the stop below the start no carrier would be marked, and the search would scan
  // again and again without a candidate.
  if (stop < start) std::swap(start, stop);
  startHz = start * 1e6;
  stopHz = stop * 1e6;
  message.clear();
  return true;
}

void SilentSearch::Reset() {
  state_ = StartScan;
  index_ = 0;
  retry_ = false;
  blink_ = false;
}

void SilentSearch::Tick() {
  if (state_ == StartScan) {
    index_ = 0;
    retry_ = false;
    state_ = Scanning;
    hooks_.startScan();
  }
  if (state_ == ScanDone) {
    hooks_.debugLines({std::to_string(hooks_.count())});
    for (int i = 0; i < hooks_.count(); ++i) hooks_.highlight(i, false);
    hooks_.listChanged();
    state_ = hooks_.count() > 0 ? NextCandidate : StartScan;
  }
  if (state_ == NextCandidate) {
    if (index_ < hooks_.count()) {
      state_ = Measuring;
      frequency_ = hooks_.frequency(index_);
      hooks_.highlight(index_, true);
      hooks_.repaint();
      hooks_.startRecord(frequency_);
    } else {
      state_ = StartScan;
    }
  }
  if (state_ == Evaluate) Judge();
  if (state_ == Found) {
    blink_ = !blink_;
    hooks_.blink(blink_);
  }
}

void SilentSearch::Judge() {
  std::vector<std::string> lines;
  if (centreValid_) {
    lines = {"AutoCenterValid ok...", "LevelDemod = " + std::to_string(int(levelDemod_)),
             "LevelMicro = " + std::to_string(int(levelMicro_)), "Result = " + std::to_string(int(result_))};
  } else {
    lines = {"AutoCenterValid err..."};
  }
  hooks_.debugLines(lines);
  // A try that does not match ends the retries of this candidate.
  retry_ = false;
  std::array<int32_t, Tries>* tries = hooks_.tries(index_);
  if (tries) {
    auto open = std::find(tries->begin(), tries->end(), 0);
    if (open != tries->end()) {
      *open = SilentVerdict(centreValid_, levelMicro_, result_);
      retry_ = *open == 2;
    } else if (std::count(tries->begin(), tries->end(), 2) >= 4) {
      state_ = Found;
      hooks_.raiseAlarm(index_);
    }
  }
  hooks_.highlight(index_, false);
  hooks_.repaint();
  if (state_ != Found) {
    if (!retry_) ++index_;
    state_ = NextCandidate;
  }
}
