/*
 * Implements the overview sweep threads. A view posts a range and step, and the thread takes the
 * whole posting between segments and picks an IF bandwidth from the step. It then sweeps the range
 * in 1000-point segments and writes each segment onto the 50 kHz grid inside the lock. A posting
 * that arrives mid-pass restarts the pass from the new start. The subclasses change only the
 * set-up, the segment's device calls and the store: inputs A and B side by side, a max hold,
 * waterfall rows, or min/max words with their traces.
 */
#include "engine/SweepWideThreads.h"

#include <cmath>
#include <utility>

#include "device/InOut.h"
#include "base/Globals.h"
#include "base/Guard.h"

namespace {
constexpr double WideBandwidthThreshold = 1000000.0;
constexpr float IntensityFactor = 0.00392f;
}  // namespace

// The view's window is taken before the ends are clamped, so it follows the range as posted: a
// start of -67 MHz keeps a negative window start while Start becomes 0.
bool NormaliseWideSettings(WideSettings& s) {
  if (!std::isfinite(s.Start) || !std::isfinite(s.Stop) || !std::isfinite(s.Step) || !(s.Step > 0.0))
    return false;
  s.View = OverviewGridWindow(s.Start, s.Stop);
  s.Start = ClampFrequency(s.Start);
  s.Stop = ClampFrequency(s.Stop);
  if (s.Start > s.Stop) std::swap(s.Start, s.Stop);
  return true;
}

double WideStepForSpan(double spanHz) { return spanHz > 200000000.0 ? 1000000.0 : 100000.0; }

// ---- SweepWideThread ----

SweepWideThread::SweepWideThread() = default;

bool SweepWideThread::PostSettings(double start, double stop, double step) {
  WideSettings s{start, stop, step, {}};
  if (!NormaliseWideSettings(s)) return false;
  settings_.Post(s);
  return true;
}

bool SweepWideThread::SetBandwidth(int type, const char* tag) {
  return DeviceStep(tag, [&] { return IOCtrl->SetIFBandwidth(type); });
}

bool SweepWideThread::ApplySettings() {
  // The whole posting is taken at once, so a range never mixes two postings.
  WideSettings s;
  if (!settings_.Take(s)) return true;
  // Steps under 1 MHz select type 2 and others type 1. The bandwidth is set on the first posting,
  // and afterwards only when the step crosses 1 MHz.
  const bool fine = s.Step < WideBandwidthThreshold;
  if (Bandwidth == 0) {
    Bandwidth = fine ? 2 : 1;
    if (!SetBandwidth(Bandwidth, fine ? "SweepWideThread-5" : "SweepWideThread-6")) return false;
  } else if (Bandwidth == 1 && fine) {
    Bandwidth = 2;
    if (!SetBandwidth(2, "SweepWideThread-7")) return false;
  } else if (Bandwidth == 2 && !fine) {
    Bandwidth = 1;
    if (!SetBandwidth(1, "SweepWideThread-8")) return false;
  }
  StartFrequency = s.Start;
  StopFrequency = s.Stop;
  StepFrequency = s.Step;
  ViewFrom = s.View.From;
  ViewTo = s.View.To;
  // On every posting, FilterMode picks a further type from the current one without changing
  // Bandwidth: mode 2 turns 1 into 2 and 2 into 3, mode 1 turns 1 into 0 and 2 into 1.
  if (FilterMode == 2)
    return Bandwidth == 1 ? SetBandwidth(2, "SweepWideThread-9") : SetBandwidth(3, "SweepWideThread-10");
  if (FilterMode == 1)
    return Bandwidth == 1 ? SetBandwidth(0, "SweepWideThread-11") : SetBandwidth(1, "SweepWideThread-12");
  return true;
}

bool SweepWideThread::SelectChannelAndTune(const char* channelTag, const char* tuneTag) {
  return DeviceStep(channelTag, [&] { return IOCtrl->SelectADChannel(0); }) &&
         DeviceStep(tuneTag, [&] { return IOCtrl->SetFrequency(StartFrequency); });
}

bool SweepWideThread::Prepare() {
  return SelectChannelAndTune("SweepWideThread-1", "SweepWideThread-2") &&
         DeviceStep("SweepWideThread", [&] { return IOCtrl->SelectInputNormal(); });
}

bool SweepWideThread::PrepareMeasureMode(const char* tag) {
  return DeviceStep(tag, [&] {
    return IOCtrl->InitMeasureMode() && IOCtrl->SelectADChannel(0) && IOCtrl->SetFrequency(StartFrequency) &&
           IOCtrl->SelectInputNormal();
  });
}

bool SweepWideThread::SweepBytesInto(double start, uint8_t* block) {
  return IOCtrl->SweepBytes(Points, SweepParam, start, StepFrequency, block);
}

bool SweepWideThread::SweepSegment(double start) {
  return DeviceStep(SweepFailureText(), [&] { return SweepBytesInto(start, block_.data()); });
}

void SweepWideThread::StoreSegment(double start) {
  if (!Buffer) return;
  // The range bar marks what the segment writes: no point lies past the grid's end (15 GHz), so a
  // segment that reaches past it is marked up to that end.
  Buffer->RangeBarFrom = float(start);
  // A segment from 14.98 GHz at 100 kHz would reach 15.08 GHz; its bar ends at Count x 50 kHz
  // instead.
  Buffer->RangeBarTo = float(std::min(start + Points * StepFrequency, Buffer->Count * FineStep));
  ForEachGridPoint(start, StepFrequency, Points, Buffer->Count,
                   [&](unsigned p, int j) { Buffer->SetPoint(p, block_[size_t(j)]); });
}

SweepWideThread::Pass SweepWideThread::SweepRange() {
  const double step = StepFrequency;
  // Segments start Points x step apart: 100 to 350 MHz at 100 kHz gives segments at 100, 200 and
  // 300 MHz, the last reaching 400 MHz. The step test stops a zero step from looping forever.
  for (double g = StartFrequency; g < StopFrequency && step > 0.0; g += Points * step) {
    if (Terminated()) {
      SignalFinished();
      return Pass::Ended;
    }
    // A pending posting cuts the pass short before any device time is spent on the old range.
    if (settings_.Pending()) return Pass::Restart;
    // A failed sweep ends the thread without SignalFinished; only the stop paths set it.
    if (!SweepSegment(g)) return Pass::Ended;
    if (settings_.Pending()) return Pass::Restart;  // a sweep of the old range is not shown
    Locked([&] { StoreSegment(g); });
    if (!AfterSegment()) {  // stopped while held at the gate
      SignalFinished();
      return Pass::Ended;
    }
  }
  return Pass::Done;
}

void SweepWideThread::Execute() {
  if (!HasTarget()) return;
  if (!Prepare()) return;
  while (!Terminated()) {
    if (settings_.Pending()) {
      if (!ApplySettings()) return;
      continue;
    }
    // Taken before the pass, because the pass returns Done at once for an empty range.
    const bool empty = !(StartFrequency < StopFrequency && StepFrequency > 0.0);
    const Pass pass = SweepRange();
    if (pass == Pass::Ended) return;
    if (pass == Pass::Restart) continue;
    // Nothing to sweep yet (no range posted, or an empty one): wait instead of spinning.
    if (empty && !SleepUnlessTerminated(20)) break;
    // One health check per completed pass; the base runs it at most every 2 s.
    if (!HealthCheck()) {
      ErrorExit(HealthFailureText());
      return;
    }
  }
  SignalFinished();
}

// ---- SweepWideDiffThread ----

bool SweepWideDiffThread::SweepSegment(double start) {
  return DeviceStep("SweepWideDiffThread", [&] {
    // Inputs A and B are swept over the same segment one after the other, each into its own block;
    // any failing step fails the whole segment.
    return IOCtrl->SelectInputA() && SweepBytesInto(start, block_.data()) && IOCtrl->SelectInputB() &&
           SweepBytesInto(start, blockB_.data());
  });
}

void SweepWideDiffThread::StoreSegment(double start) {
  ForEachGridPoint(start, StepFrequency, Points, DiffBuffer->Count, [&](unsigned p, int j) {
    DiffBuffer->SetValue(0, p, block_[size_t(j)]);
    DiffBuffer->SetValue(1, p, blockB_[size_t(j)]);
  });
}

// ---- SweepWideMaxHoldThread ----

bool SweepWideMaxHoldThread::Prepare() {
  if (!PrepareMeasureMode("SweepWideMaxHoldThread")) return false;
  // The held maximum starts empty each time the thread starts.
  Locked([&] { MaxHoldBuffer->Clear(); });
  return true;
}

void SweepWideMaxHoldThread::StoreSegment(double start) {
  ForEachGridPoint(start, StepFrequency, Points, MaxHoldBuffer->Count,
                   [&](unsigned p, int j) { SetMaxHoldPoint(*MaxHoldBuffer, p, block_[size_t(j)]); });
}

// ---- SweepWideIntensityThread ----

void SweepWideIntensityThread::Execute() {
  Guarded("SweepWideIntensityThread::Execute", [&] { SweepWideThread::Execute(); });
}

void SweepWideIntensityThread::StoreSegment(double start) {
  SweepWideThread::StoreSegment(start);
  CreateIntensity(start);
}

void SweepWideIntensityThread::CreateIntensity(double segmentStart) {
  // row holds Points values, so a wider waterfall is never fed.
  if (!Waterfall || !Buffer || Waterfall->Width > unsigned(Points)) return;
  Guarded("SweepWideIntensityThread::CreateIntensity", [&] {
    float row[Points];
    // The row covers the whole view window, so grid points not yet swept in this pass still show
    // the previous pass's levels.
    BuildIntensityRow(ViewFrom, ViewTo, Buffer->Count, row, [&](unsigned i) { return Buffer->GetPoint(i); });
    Waterfall->Insert(row, segmentStart != StartFrequency, IntensityFactor);
  });
}

// ---- SweepWideMinMaxThread ----

void SweepWideMinMaxThread::Execute() {
  Guarded("SweepWideMinMaxThread::Execute", [&] { SweepWideThread::Execute(); });
}

bool SweepWideMinMaxThread::SweepSegment(double start) {
  return DeviceStep("SweepWideThread-4", [&] {
    // Word sweeps return two bytes per point and fill all 2 x Points bytes of block_.
    return IOCtrl->SweepWords(Points, MinMaxSweepParam, start, StepFrequency, block_.data());
  });
}

void SweepWideMinMaxThread::StoreSegment(double start) {
  ForEachGridPoint(start, StepFrequency, Points, MinMaxBuffer->Count, [&](unsigned p, int j) {
    // Byte 2j is point j's minimum and byte 2j + 1 its maximum.
    SetMinMaxPoint(*MinMaxBuffer, p, block_[size_t(2 * j)], block_[size_t(2 * j + 1)]);
  });
  CreateIntensity(start);
  if (!MinMaxWater) return;
  // Both traces read the waterfall rows that CreateIntensity has just written.
  if (ActivityTrace) FillActivityTrace(*MinMaxWater, *ActivityTrace, {6, 255.0f});
  if (AverageTrace) FillAverageTrace(*MinMaxWater, *AverageTrace, 1, 0.5f);
}

void SweepWideMinMaxThread::CreateIntensity(double segmentStart) {
  if (!MinMaxWater || !MinMaxBuffer || MinMaxWater->PointsPerRow > unsigned(Points)) return;
  Guarded("SweepWideMinMaxThread::CreateIntensity", [&] {
    float row[Points];
    BuildIntensityRow(ViewFrom, ViewTo, MinMaxBuffer->Count, row,
                      [&](unsigned i) { return MinMaxBuffer->Get(3, i); });
    MinMaxWater->Insert(row, 0, IntensityFactor, segmentStart != StartFrequency);
  });
}
