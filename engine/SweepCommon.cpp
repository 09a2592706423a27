/*
 * Helpers shared by the sweep threads. They clamp volume and frequency and map sweep points onto
 * the overview grid of one point per 50 kHz (hz x 2e-5). Others write min/max and max-hold points
 * into display buffers, or derive activity and average traces from the rows of a waterfall.
 * AudioSpectrum records a block of sound and turns it into a spectrum trace and a waterfall row.
 * SweepThreadBase keeps the battery health timer and the link and speaker checks, which
 * EndOfPassChecks runs after a pass, calling ErrorExit on the first failure.
 */
#include "engine/SweepCommon.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "device/InOut.h"
#include "engine/Fft.h"
#include "base/Globals.h"
#include "base/HardwareLockGuard.h"

int ClampVolume(int volume) { return std::clamp(volume, 0, MaxSweepVolume); }

double ClampFrequency(double hz) {
  // Checked first because std::clamp passes a NaN through unchanged; NaN and infinities become 0.
  if (!std::isfinite(hz)) return 0.0;
  return std::clamp(hz, 0.0, MaxFrequency);
}

void ReverseBlock(uint8_t* data, int n) {
  // A null block or fewer than two bytes is left as it is.
  if (!data || n < 2) return;
  std::reverse(data, data + n);
}

GridSpan GridPointsOf(double segmentStart, int j, double step) {
  // Grid points per sweep point in single precision: 100 kHz gives exactly 2, 1 MHz exactly 20.
  const float perPoint = static_cast<float>(step * 2e-5);
  const double first = segmentStart * 2e-5 + j * static_cast<double>(perPoint);
  GridSpan span;
  // A negative, NaN or very large first point returns the span as default-constructed.
  if (!(first >= 0.0) || first > 4e9) return span;
  // For a 10 MHz segment with 100 kHz steps, point j covers grid points 200 + 2j and 201 + 2j; a
  // 25 kHz step gives perPoint 0.5, so 200.5 truncates to 200 with a count of 1.
  span.First = static_cast<unsigned>(first);
  // "s < n" counts every s from 0: a step below the grid still fills the one point it lands on.
  const double count = std::ceil(static_cast<double>(perPoint));
  span.Count = count < 1.0 ? 1u : static_cast<unsigned>(std::min(count, 4e9));
  return span;
}

GridWindow OverviewGridWindow(double startHz, double stopHz) {
  const auto point = [](double hz) {
    const double p = std::trunc(hz * 2e-5);
    return std::isfinite(p) ? p : 0.0;
  };
  GridWindow w{point(startHz), point(stopHz)};
  // An empty or reversed window gets one point: 10 MHz to 10 MHz gives From 200 and To 201.
  // nextafter covers a From so large that adding 1 leaves it unchanged.
  if (!(w.To > w.From)) w.To = std::max(w.From + 1.0, std::nextafter(w.From, INFINITY));
  return w;
}

void SetMinMaxPoint(DigitalBuffer& buffer, unsigned index, uint8_t lo, uint8_t hi) {
  // Channel 1 takes the low, 2 the high, 0 the midpoint and 3 the spread: lo 40 and hi 100 give 70
  // and 60.
  buffer.SetValue(1, index, lo);
  buffer.SetValue(2, index, hi);
  buffer.SetValue(0, index, (lo + hi) * 0.5f);
  buffer.SetValue(3, index, float(int(hi) - int(lo)));
}

void SetMaxHoldPoint(DigitalBuffer& buffer, unsigned index, float level) {
  buffer.SetValue(0, index, level);
  // Channel 1 keeps the highest level seen at this index.
  if (level > buffer.Get(1, index)) buffer.SetValue(1, index, level);
}

namespace {
// Both traces always write 1000 points; indices past the waterfall's row width come out of zeroed
// work values.
constexpr int TraceWork = 1000;

// Level i of a waterfall row (i below the row's length); a missing row reads 0.
float RowLevel(const SharedFloat* row, unsigned i) {
  return row ? row[i].load(std::memory_order_relaxed) : 0.0f;
}
}  // namespace

// Both traces walk the waterfall row by row, so each row is looked up once per trace; every point
// still sums its rows from the newest to the oldest.

void FillActivityTrace(const DigitalWaterBuffer& water, NormalBuffer& trace, ActivityShape shape) {
  const int rows = int(water.RowCount);
  if (rows == 0) return;
  float work[TraceWork] = {}, out[TraceWork];
  const unsigned points = std::min<unsigned>({water.PointsPerRow, trace.Count, unsigned(TraceWork)});
  double s[TraceWork];
  std::fill(s, s + points, 1.0);
  // Sums over pairs of neighbouring rows. A level difference of 0.25 gives d = 64 and adds 64^3 /
  // 4096 = 64, so a large change weighs far more than several small ones.
  for (int k = 0; k + 1 < rows; ++k) {
    const SharedFloat* newer = water.GetBufferForDisplay(k, 0);
    const SharedFloat* older = water.GetBufferForDisplay(k + 1, 0);
    for (unsigned i = 0; i < points; ++i) {
      const double d = 256.0 * (RowLevel(newer, i) - RowLevel(older, i));
      s[i] += std::fabs(d * d * d) / 4096.0;
    }
  }
  // Divided by the row count, not the pair count; a single row leaves s at 1 and every point at
  // 25.6.
  for (unsigned i = 0; i < points; ++i) work[i] = float(s[i] * 256.0 / rows * 0.1);
  SmoothFloats(work, out, TraceWork, shape.HalfWidth);
  // The trace is binary: a smoothed point above 127 shows shape.Value, any other shows 0.
  for (int i = 0; i < TraceWork; ++i) trace.SetPoint(unsigned(i), out[i] > 127.0f ? shape.Value : 0.0f);
}

void FillAverageTrace(const DigitalWaterBuffer& water, NormalBuffer& trace, int halfWidth, float scale) {
  const int rows = int(water.RowCount);
  if (rows == 0) return;
  float work[TraceWork] = {}, out[TraceWork];
  const unsigned points = std::min<unsigned>(water.PointsPerRow, unsigned(TraceWork));
  double sum[TraceWork] = {};
  // The loop stops before the last row, yet the sum is still divided by all the rows.
  for (int k = 0; k + 1 < rows; ++k) {
    const SharedFloat* row = water.GetBufferForDisplay(k, 0);
    for (unsigned j = 0; j < points; ++j) sum[j] += RowLevel(row, j);
  }
  for (unsigned j = 0; j < points; ++j) work[j] = float(sum[j] / rows * 255.0 * scale);
  SmoothFloats(work, out, TraceWork, halfWidth);
  // Cubing stretches the contrast: a smoothed 100 draws as 5000.
  for (int i = 0; i < TraceWork; ++i) trace.SetPoint(unsigned(i), out[i] * out[i] * out[i] * 0.005f);
}

// ---- AudioSpectrum ----

bool AudioSpectrum::Measure(uint8_t slot, NormalBuffer* trace, WaterfallBuffer* waterfall) {
  // The count argument is Samples x 2 / 256, so 1024 samples give 8.
  if (!IOCtrl || !IOCtrl->RecordSound(0, Samples * 2 / 256, slot, 134)) return false;
  if (!IOCtrl->ReadSoundAD0(&sound_, 0, slot)) return false;
  sound_.ExchangeBytes();
  // Without a trace the sound is recorded but no spectrum is computed.
  if (!trace) return true;
  std::unique_ptr<float[]> samples(sound_.CreateSignFloatBuffer());
  FFTBufferFloat fft(Samples);
  fft.Calculate(samples.get(), window_.FloatValues);
  fft.Normalize(0.001f);
  for (unsigned i = 0; i < Samples / 2; ++i) trace->SetPoint(i, fft.Get(i));
  // A row goes into the waterfall only when its width fits within Samples values.
  if (waterfall && waterfall->Width <= unsigned(Samples)) waterfall->Insert(fft.Values, false);
  return true;
}

// ---- SweepThreadBase ----

SweepThreadBase::SweepThreadBase() : healthStart_(std::chrono::steady_clock::now()) {}

bool SweepThreadBase::HealthCheck() {
  const auto now = std::chrono::steady_clock::now();
  // Inside the interval no device access is made.
  if (std::chrono::duration<double>(now - healthStart_).count() <= HealthIntervalSeconds) return true;
  bool ok;
  {
    HardwareLockGuard lock;
    ok = IOCtrl && IOCtrl->CheckAkku();
  }
  // The timer restarts only on success, so a failed check is tried again on the next call.
  if (ok) healthStart_ = std::chrono::steady_clock::now();
  return ok;
}

bool SweepThreadBase::CheckLink() {
  HardwareLockGuard lock;
  uint8_t probe = 0xFF;
  const bool ok = IOCtrl && IOCtrl->I2CReadByte(I2CAddr::LinkProbe, &probe);
  // LinkProbe keeps 0xFF when the read did not answer.
  LinkProbe = probe;
  return ok;
}

bool SweepThreadBase::UpdateSpeaker() {
  HardwareLockGuard lock;
  if (!IOCtrl) return false;
  uint8_t port = 0xFF;  // a read that does not answer leaves the pull-ups' ones
  if (!IOCtrl->ReadIOExpander(I2CAddr::SpeakerExpander, &port)) return false;
  // Bit 7 low selects the speaker.
  const bool speaker = (port & 0x80) == 0;
  SpeakerState = speaker;
  return speaker ? IOCtrl->SetAudioSpeaker(false, false, false, false, false, true, true)
                 : IOCtrl->SetAudioSpeaker(true, true, true, true, false, false, true);
}

bool SweepThreadBase::EndOfPassChecks(const char* tag, bool linkAndSpeaker) {
  // The speaker is not updated when the link check fails.
  if (linkAndSpeaker && (!CheckLink() || !UpdateSpeaker())) {
    ErrorExit(tag);
    return false;
  }
  if (!HealthCheck()) {
    ErrorExit(tag);
    return false;
  }
  return true;
}
