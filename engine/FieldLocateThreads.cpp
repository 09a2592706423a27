/*
 * Runs two locating loops, each on its own thread. The analogue thread sets up the measure mode
 * and ranges the attenuator. It then repeats a cycle: it sweeps Buffer->Count points around
 * Frequency, fills the raw, smoothed and floor channels, and may move the centre onto the nearest
 * peak. It drives the indicator from Level against ReferenceLevel, and a key press queues a new
 * ranging. The digital thread either reads word pairs or, in pulse mode, AD blocks against a peak
 * hold shared by every instance. It averages a ten-value history into Level and Output, and a key
 * press takes Gain from Level. SignalFinished runs only after a stop, never after a failure.
 */
#include "engine/FieldLocateThreads.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "device/InOut.h"
#include "display/Display.h"
#include "engine/Buffers.h"
#include "engine/Fft.h"
#include "engine/LocateMath.h"
#include "base/Globals.h"
#include "base/Guard.h"
#include "base/Log.h"

using namespace locate;

namespace {

// Only frequencies strictly above BandSplitFrequency take the first port value; a frequency equal
// to the split takes the second.
uint8_t MainboardPortFor(double hz) { return hz > BandSplitFrequency ? 0x65 : 0x02; }

}  // namespace

// ---- FieldLocateThread ----

void FieldLocateThread::SetGraphCommands(bool tracking) {
  ShowTrackingCommands(Display, tracking);
  // Sweep reads this flag on every pass: off re-centres on StartFrequency, on follows the peak
  // found.
  tracking_.store(tracking);
}

void FieldLocateThread::Execute() {
  Guarded("FieldLocateThread::Execute", [&] { Run(); });
}

void FieldLocateThread::Run() {
  // Without a buffer the thread ends with neither ErrorExit nor SignalFinished.
  if (!Buffer) return;
  Frequency = StartFrequency;
  if (!Setup()) return;
  // Sized once: Sweep reads Buffer->Count bytes into it, so Count must stay fixed while the thread
  // runs.
  samples_.assign(Buffer->Count, 0);
  RestartHealthTimer();
  // A failed sweep inside the ranging has already taken the error exit: the thread ends there.
  if (!AdjustAttenuator()) return;
  while (!Terminated()) {
    if (!Sweep()) return;
    // exchange clears the request, so one key press causes one ranging, after the sweep that
    // follows it.
    if (rangingRequest_.exchange(false) && !AdjustAttenuator()) return;
    // KeyPressed left true by the last pass means a click was just played; the key is read until
    // released before a fresh read.
    if (KeyPressed && !WaitForKeyRelease()) return ErrorExit("");
    if (!UpdateIndicator()) return ErrorExit("");
    if (!ReadKey()) return ErrorExit("");
    if (KeyPressed) {
      rangingRequest_.store(true);
      if (!PlayClick()) return ErrorExit("");
    }
    if (!HealthCheck(2.0, "SweepWideThread-4")) return;
  }
  SignalFinished();
}

// Tone and sound-path failures take the error exit here; Run adds none after a false return.
bool FieldLocateThread::Setup() {
  if (!StoreClickTone() || !SetLocateSoundPath()) {
    ErrorExit("");
    return false;
  }
  return DeviceStep("", [&] {
    return IOCtrl->InitMeasureMode() && IOCtrl->SetMainboardPort(MainboardPortFor(Frequency)) &&
           IOCtrl->SetIFBandwidth(3);
  });
}

bool FieldLocateThread::Sweep() {
  return Guarded("FieldLocateThread::Sweep", [&] {
    const int n = int(Buffer->Count);
    // The attenuator is written before every sweep, so a value set while ranging applies to the
    // very next sweep.
    if (!DeviceStep("", [&] { return IOCtrl->SetAttenuator(Attenuation.load()); })) return false;
    if (!tracking_.load()) Frequency = StartFrequency;
    // With 400 points and PointStep 10000, start is Frequency minus 2 MHz and the last point lies
    // 1.99 MHz above it.
    const double start = Frequency - n * 0.5 * PointStep;
    if (!DeviceStep("", [&] { return IOCtrl->SweepBytes(n, 0, start, PointStep, samples_.data()); }))
      return false;

    std::vector<float> raw(samples_.begin(), samples_.end()), smooth(static_cast<size_t>(n)),
        floor(static_cast<size_t>(n));
    // Two passes: half-width 20 over the raw trace, then half-width 40 over that result, which is
    // raised by 20 to form the floor.
    SmoothFloats(raw.data(), smooth.data(), n, 20);
    SmoothFloats(smooth.data(), floor.data(), n, 40);
    for (float& v : floor) v += 20.0f;
    Locked([&] {
      Buffer->SetValues(RawChannel, raw.data(), unsigned(n));
      Buffer->SetValues(SmoothChannel, smooth.data(), unsigned(n));
      Buffer->SetValues(FloorChannel, floor.data(), unsigned(n));
    });
    Buffer->Clear(CentreChannel);
    Buffer->Clear(MaskChannel);
    if (tracking_.load()) {
      const int found = TrackNearestPeak(*Buffer, n);
      // No peak returns to StartFrequency. A peak at index 250 of 400 moves the centre by (250 -
      // 200) x 10000 = +500 kHz for the next sweep.
      Frequency = found < 0 ? StartFrequency : Frequency + (found - n / 2) * PointStep;
    }
    MinimumLevel = FloorLevel(smooth.data(), n);
    Level = FieldLevel(raw.data(), n);
    // Labels use the centre just updated, so they show where the next sweep is centred.
    LabelSweep(Display, Frequency, Buffer->Count);
    return true;
  });
}

// Brings the level into a window half-way between the floor and 150 (see RangeAttenuator), then
// takes the reference from one more sweep at the attenuation reached. False when a sweep failed (it
// has taken the error exit); a stop ends the ranging early with true, and the pass loop then ends.
bool FieldLocateThread::AdjustAttenuator() {
  if (!Sweep()) return false;
  // With a floor of 50 the middle is 50 + 100 x 0.5 = 100, and the window is 95..105.
  const double middle = MinimumLevel + (150.0 - MinimumLevel) * 0.5;
  int attenuation = Attenuation;
  // The callback stores each tried attenuation, sweeps and reports the new Level; returning false
  // on a stop or failed sweep ends the ranging.
  const bool ranged = RangeAttenuator(attenuation, Level, middle - 5.0, middle + 5.0, MaxRangingSteps,
                                      [&](int at, double& level) {
                                        if (Terminated()) return false;
                                        Attenuation = at;
                                        if (!Sweep()) return false;
                                        level = Level;
                                        return true;
                                      });
  // Checked before ranged, because a stop also makes the callback return false.
  if (Terminated()) return true;
  if (!ranged) return false;
  Attenuation = attenuation;
  if (!Sweep()) return false;
  // The reference sits 10 above the level of the final sweep at the attenuation reached.
  ReferenceLevel = Level + 10.0;
  return true;
}

bool FieldLocateThread::UpdateIndicator() {
  const uint8_t value = FieldIndicatorValue(Level, ReferenceLevel);
  bool ok = false;
  Locked([&] { ok = IOCtrl->WriteDualPot(I2CAddr::SoundPot, true, value); });
  return ok;
}

// ---- DigFieldLocateThread ----

namespace {

// The pulse-mode peak hold, shared by every digital locate thread of the program's run. Each pass
// decays it by the time since the previous pass, so the decay does not compound.
struct PeakHoldState {
  std::mutex mutex;
  double peak = 0.0;
  double lastPass = 0.0;
  // While false, the next pass takes its own time as lastPass, so the first pass after a reset
  // does not decay.
  bool started = false;
};

PeakHoldState& PeakHoldShared() {
  // A function-local static, built on first use and shared by every thread.
  static PeakHoldState state;
  return state;
}

}  // namespace

double DigFieldLocateThread::PeakHold() {
  std::lock_guard lock(PeakHoldShared().mutex);
  return PeakHoldShared().peak;
}

void DigFieldLocateThread::ResetPeakHold() {
  std::lock_guard lock(PeakHoldShared().mutex);
  PeakHoldState& state = PeakHoldShared();
  state.peak = 0.0;
  // Clearing started makes the next pass restart the decay clock.
  state.lastPass = 0.0;
  state.started = false;
}

int PulseProduct(int second, int difference) {
  // For example, second 200 and difference 64 give 12800 >> 8 = 50; the result is masked to one
  // byte.
  return difference <= 0 ? 0 : ((second * difference) >> 8) & 0xFF;
}

void AddPulse(float* target, int count, const std::vector<double>& shape, int centre, double height) {
  const int half = int(shape.size()) / 2;
  // half is 20 for a 40-sample shape. For centre 5, indices -15..24 are visited and the first 15
  // are skipped. Overlapping pulses keep the higher value, not their sum.
  for (int i = 0; i < int(shape.size()); ++i) {
    const int index = centre + i - half;
    if (index < 0 || index >= count) continue;
    const float value = float(shape[size_t(i)] * height);
    if (target[index] <= value) target[index] = value;
  }
}

DigFieldLocateThread::DigFieldLocateThread()
    : window_(Points), pulseShape_(PulseShapeLength), history_(HistoryLength, 0) {
  // Trapezoid window: a rise of i/30 over points 0..29, flat at 1 over 30..69, then (99 - i)/30,
  // which reaches 0 at point 99.
  for (int i = 0; i < Points; ++i) window_[size_t(i)] = i < 30 ? i / 30.0 : i < 70 ? 1.0 : (99 - i) / 30.0;
  for (int i = 0; i < PulseShapeLength; ++i)
    pulseShape_[size_t(i)] = std::sin(i * std::numbers::pi / PulseShapeLength);
}

void DigFieldLocateThread::Execute() {
  Guarded("DigFieldLocateThread::Execute", [&] { Run(); });
}

void DigFieldLocateThread::Run() {
  if (!Buffer) return;
  if (!Init()) return ErrorExit("");
  RestartHealthTimer();
  while (!Terminated()) {
    int attenuation = 0;
    // The attenuator is written only when Take reports a posted value.
    if (Attenuation.Take(attenuation) && !DeviceStep("", [&] { return IOCtrl->SetAttenuator(attenuation); }))
      return;
    if (!Measure()) return;
    // The reference uses the Level of the measurement made after the key press.
    if (referenceRequest_.exchange(false)) SetReference();
    if (KeyPressed && !WaitForKeyRelease()) return ErrorExit("");
    if (!ReadKey()) return ErrorExit("");
    if (KeyPressed) {
      referenceRequest_.store(true);
      if (!PlayClick()) return ErrorExit("");
    }
    if (!HealthCheck(20.0, "")) return;
  }
  SignalFinished();
}

bool DigFieldLocateThread::Init() {
  if (!StoreClickTone() || !SetLocateSoundPath()) return false;
  bool ok = false;
  Locked([&] {
    ok = IOCtrl->InitMeasureMode() && IOCtrl->SetFrequency(Frequency) &&
         IOCtrl->SetMainboardPort(MainboardPortFor(Frequency));
  });
  return ok;
}

bool DigFieldLocateThread::Measure() { return PulseMode.load() ? MeasurePulses() : MeasureDigital(); }

bool DigFieldLocateThread::MeasureDigital() {
  uint8_t block[2 * Points] = {};
  // 100 points at 500 kHz starting 25 MHz below Frequency cover Frequency - 25 MHz to Frequency +
  // 24.5 MHz.
  if (!DeviceStep("", [&] { return IOCtrl->SweepWords(Points, 20, Frequency - 25e6, 500e3, block); }))
    return false;
  float first[Points], second[Points], rise[Points], pulses[Points], sum[Points] = {};
  for (int j = 0; j < Points; ++j) {
    // Window weighting followed by truncation pulls the edge points toward zero.
    const int a = int(std::trunc(block[2 * j] * window_[size_t(j)]));
    const int b = int(std::trunc(block[2 * j + 1] * window_[size_t(j)]));
    first[j] = float(a);
    second[j] = float(b);
    rise[j] = float(b - a);
    pulses[j] = float(PulseProduct(b, b - a));
  }
  for (int j = 0; j < Points; ++j) AddPulse(sum, Points, pulseShape_, j, pulses[j]);
  int total = 0;
  // Each addition is truncated, so fractional parts are dropped point by point.
  for (float v : sum) total = int(std::trunc(total + v));
  PushHistory(int(std::trunc(total / 7.0)));
  Buffer->SetValues(0, first, Points);
  Buffer->SetValues(1, second, Points);
  Buffer->SetValues(2, rise, Points);
  Buffer->SetValues(3, pulses, Points);
  Buffer->SetValues(5, sum, Points);
  std::vector<float> output(Points, float(Output.load()));
  Buffer->SetValues(4, output.data(), Points);
  if (!UpdateIndicator(Output)) {
    ErrorExit("");
    return false;
  }
  return true;
}

bool DigFieldLocateThread::MeasurePulses() {
  PeakHoldState& hold = PeakHoldShared();
  {
    std::lock_guard lock(hold.mutex);
    const double now = double(GetPerformanceSeconds());
    if (!hold.started) hold.lastPass = now, hold.started = true;
    // Decay uses the elapsed time since the previous pass: after 0.1 s the peak is multiplied by
    // e^-1, roughly 0.37.
    hold.peak *= std::exp(-(now - hold.lastPass) / PeakDecaySeconds);
    hold.lastPass = now;
  }
  uint8_t block[10 * Points] = {};
  bool ok = false;
  Locked([&] {
    ok = IOCtrl->SetIFBandwidth(1) && IOCtrl->SetFrequency(Frequency);
    // Reads stop at the first failure; the ten reads fill block one Points-sized slice after
    // another.
    for (int k = 0; ok && k < 10; ++k) ok = IOCtrl->ReadADBlock(Points, block + k * Points);
  });
  if (!ok) {
    ErrorExit("");
    return false;
  }
  float maxima[Points];
  // Each point takes the maximum of ten consecutive bytes of the whole block.
  for (int j = 0; j < Points; ++j) maxima[j] = float(*std::max_element(block + 10 * j, block + 10 * j + 10));
  const double largest = *std::max_element(maxima, maxima + Points);
  double peak;
  {
    std::lock_guard lock(hold.mutex);
    // The lock is taken again, so another thread's pass may have changed peak between the decay
    // and this raise.
    if (largest > hold.peak) hold.peak = largest;
    peak = hold.peak;
  }
  PushHistory(int(std::trunc(peak)));
  std::vector<float> peakLine(Points, float(peak)), levelLine(Points, float(Level.load())),
      outputLine(Points, float(Output.load()));
  Buffer->SetValues(5, peakLine.data(), Points);
  Buffer->SetValues(3, maxima, Points);
  Buffer->SetValues(2, levelLine.data(), Points);
  Buffer->SetValues(4, outputLine.data(), Points);
  if (!UpdateIndicator(Output)) {
    ErrorExit("");
    return false;
  }
  if (Waterfall) Waterfall->Insert(maxima, 0, 1.0f / 255.0f, false);
  return true;
}

void DigFieldLocateThread::PushHistory(int value) {
  // A left rotation drops the oldest value; the new one goes last.
  std::rotate(history_.begin(), history_.begin() + 1, history_.end());
  history_.back() = value;
  double sum = 0.0;
  for (int v : history_) sum += v;
  // Zeros left from construction count too: a first value of 50 gives Level 5.
  Level = sum / HistoryLength;
  Output = Level * Gain;
}

void DigFieldLocateThread::SetReference() {
  const double level = Level;
  // Gain brings the current Level to 127. A Level of 254 gives 0.5, a Level below 1 gives 127, and
  // 0.05 is the lowest gain.
  Gain = std::max(0.05, level < 1.0 ? 127.0 : 127.0 / level);
}

bool DigFieldLocateThread::UpdateIndicator(double output) {
  const uint8_t value = DigitalIndicatorValue(output);
  bool ok = false;
  Locked([&] { ok = IOCtrl->WriteDualPot(I2CAddr::SoundPot, true, value); });
  return ok;
}
