/*
 * Runs the VLF view's sweep thread. Each pass sweeps the band into channel 0 of Buffer and can
 * also measure the audio spectrum. Between passes, posted volume, tuner and span changes are
 * applied one at a time. On request, a tone search marks candidate peaks of the trace and tunes to
 * each one. It then plays the search tones, stored once at construction, records them back, and
 * counts a candidate as a hit when at least three of the five tones return at their own spectrum
 * bin.
 */
#include "engine/SweepVlfThread.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "device/InOut.h"
#include "base/Globals.h"
#include "base/Guard.h"
#include "base/HardwareLockGuard.h"

namespace {
constexpr int SpectrumPoints = 2048;
constexpr int SearchVolume = 180;
constexpr int MarkHalfWidth = 6;
constexpr double Tones[] = {1200.0, 1400.0, 1600.0, 1800.0, 2000.0};

// The speaker switches of the tone search (inside the lock).
bool SpeakerOn() { return IOCtrl->SetAudioSpeaker(true, true, true, true, false, false, true); }
}  // namespace

// Each output point is the byte's distance from the previous pass's mean, plus 10, tripled and
// held in 0..255: byte 50 with average 40 gives (50 - 40 + 10) x 3 = 60. Only afterwards does
// average become this pass's integer mean, so each pass is levelled against the one before it. An
// empty block keeps the old average.
void NormaliseVlfPass(const uint8_t* block, int n, int& average, float* out) {
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    out[i] = float(std::clamp((block[i] - average + 10) * 3, 0, 255));
    sum += block[i];
  }
  if (n > 0) average = sum / n;
}

// Returns the centre of each run of non-zero marks as the integer mean of the run's first index
// and the index after it: marks 3..6 set and 7 clear give (7 + 3) / 2 = 5. A run still open at the
// end uses the last index instead, and is dropped when it starts on that last index.
std::vector<int> RunMiddles(const float* marks, int n) {
  std::vector<int> middles;
  if (n <= 0) return middles;
  bool inside = marks[0] != 0.0f;
  int first = 0;
  for (int i = 0; i < n; ++i) {
    if (marks[i] != 0.0f && !inside) {
      inside = true;
      first = i;
    } else if (marks[i] == 0.0f && inside) {
      middles.push_back((i + first) / 2);
      inside = false;
    }
  }
  if (inside && first < n - 1) middles.push_back((n - 1 + first) / 2);
  return middles;
}

// Builds a level trace from ToneSamples samples starting at offset (sample / 256 - 128, amplified
// 100 times around 128) and transforms the last 2048 of them. The result is the strongest bin
// among 10..1023, or 0 when threshold times the mean of those 1014 bins exceeds that peak. The
// search starts at bin 10, so a returned 0 always means no tone.
int ToneBin(const SoundBufferBase& sound, int offset, double threshold, float* level, float* spectrum) {
  constexpr int n = SweepVlfThread::ToneSamples;
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = (sound.Get(unsigned(offset + i)) / 256.0 - 128.0) * 100.0 + 128.0;
    if (level) level[i] = float(x[size_t(i)]);
  }
  FFTBuffer fft(SpectrumPoints);
  fft.Calculate(x.data() + (n - SpectrumPoints), true);
  if (spectrum)
    for (int i = 0; i < SpectrumPoints; ++i) spectrum[i] = float(fft.Get(unsigned(i)) * 50.0);
  double sum = 0.0, top = -1.0;
  int peak = 0;
  for (int k = 10; k < 1024; ++k) {
    const double v = fft.Get(unsigned(k)) * 50.0;
    sum += v;
    if (v > top) {
      top = v;
      peak = k;
    }
  }
  return threshold * sum / 1014.0 > top ? 0 : peak;
}

// ---- SweepVlfThread ----

SweepVlfThread::SweepVlfThread() { TonesStored = CreateSearchTones(); }

// Each tone is ToneSamples long with 256-sample ramps at both ends, appended in Tones order. The
// list gets an end mark and is byte-swapped before the store. Returns false when IOCtrl is null or
// the store fails.
bool SweepVlfThread::CreateSearchTones() {
  return Guarded("SweepVlfThread::CreateSearchTones", [&] {
    SoundBufferBase tones(0);
    for (double hz : Tones) {
      SoundBufferBase tone(ToneSamples);
      tone.CreateSinus2205(hz);
      tone.RampUp(256);
      tone.RampDown(256);
      tones.Add(&tone);
    }
    tones.SetEndMark();
    tones.ExchangeBytes();
    HardwareLockGuard lock;
    return IOCtrl && IOCtrl->StoreSound(&tones, 0, 0);
  });
}

// Applies at most one posted change, in the order volume, audio tuner frequency, span. Execute
// measures only when nothing was applied, so all pending changes are drained before the next pass.
bool SweepVlfThread::ApplyOneChange(bool& applied) {
  applied = true;
  uint8_t volume = 0;
  if (Volume.Take(volume)) return DeviceStep("", [&] { return IOCtrl->SetSoundProcVolume(volume); });
  double hz = 0.0;
  if (AudioTunerFrequency.Take(hz)) return DeviceStep("", [&] { return IOCtrl->SetIFTunerAudio(hz); });
  if (NewSpan.Take(hz)) {
    SpanInUse = hz;
    return true;
  }
  applied = false;
  return true;
}

void SweepVlfThread::Execute() {
  if (!Buffer) return;
  if (!DeviceStep("", [] { return IOCtrl->SetVLFModule(true) && IOCtrl->InitVLFMode(); })) return;
  while (!Terminated()) {
    bool applied = false;
    if (!ApplyOneChange(applied)) return;
    if (!applied && !MeasurePass()) return;
  }
  SignalFinished();
}

bool SweepVlfThread::MeasurePass() {
  if (!DeviceStep("", [&] {
        double stop = 0.0;
        return IOCtrl->Sweep(Points, 10, VlfOffset, 10000.0, 80000000.0, 4, &stop, block_);
      }))
    return false;
  float level[Points];
  int average = AverageLevel;
  NormaliseVlfPass(block_, Points, average, level);
  AverageLevel = average;
  Locked([&] { Buffer->SetValues(0, level, Points); });
  // exchange clears the request while reading it, so each request runs one search.
  if (SearchRequest.exchange(false)) {
    if (!SearchTones()) {
      ErrorExit("");
      return false;
    }
    // The search leaves the speaker silent; the operator's volume comes back with the next posting.
    if (!DeviceStep("", [] { return IOCtrl->SetSoundProcVolume(0); })) return false;
    ++SearchesDone;
  }
  // Measured only when a trace is attached; a failure ends the thread like a failed device step.
  if (FFTTrace) {
    bool ok = false;
    Locked([&] {
      ok = Guarded("SweepVLFThread::ProcessSoundFFT",
                   [&] { return audio_.Measure(SoundSlot, FFTTrace, FFTWaterfall); });
    });
    if (!ok) {
      ErrorExit("");
      return false;
    }
  }
  if (!UpdateSpeaker() || !HealthCheck()) {
    ErrorExit("SweepVlfThread");
    return false;
  }
  return true;
}

bool SweepVlfThread::SearchTones() {
  std::vector<int> candidates;
  Locked([&] {
    // A candidate is a point where the light smoothing (half width 4) exceeds the broad one (half
    // width 10) plus 1. Channels 1 to 3 show these, channel 4 shows each run's centre, and channel
    // 5 is cleared for the hits.
    float spectrum[Points], wide[Points], narrow[Points], marks[Points];
    for (int i = 0; i < Points; ++i) spectrum[i] = Buffer->Get(0, unsigned(i));
    SmoothFloats(spectrum, wide, Points, 10);
    SmoothFloats(spectrum, narrow, Points, 4);
    for (int i = 0; i < Points; ++i) {
      wide[i] += 1.0f;
      marks[i] = narrow[i] > wide[i] ? 255.0f : 0.0f;
    }
    Buffer->SetValues(1, wide, Points);
    Buffer->SetValues(2, narrow, Points);
    Buffer->SetValues(3, marks, Points);
    Buffer->Clear(4);
    Buffer->Clear(5);
    candidates = RunMiddles(marks, Points);
    for (int e : candidates) Buffer->SetValue(4, unsigned(e), 255.0f);
  });
  ToneList = candidates;
  // With no candidates the speaker settings are left untouched.
  if (candidates.empty()) return true;
  {
    HardwareLockGuard lock;
    // Speaker, expander and volume are set once for all candidates; they are restored after the
    // loop, also when a stop breaks it.
    if (!SpeakerOn() || !IOCtrl->WriteSoundPCA9539(131) || !IOCtrl->SetSoundProcVolume(SearchVolume))
      return false;
  }
  for (int e : candidates) {
    // A stop ends the search here: each candidate plays almost a second of tones, and a long list
    // would outlast the view's 15-second wait for the thread.
    if (Terminated()) break;
    bool hit = false;
    if (!TestCandidate(e, hit)) return false;
    if (hit)
      Locked([&] {
        // Marks six points on either side of a hit; indices below 0 are skipped.
        for (int i = e - MarkHalfWidth; i <= e + MarkHalfWidth; ++i)
          if (i >= 0) Buffer->SetValue(5, unsigned(i), 255.0f);
      });
  }
  // Channel 6 marks the candidate under test and is cleared once the loop ends.
  Locked([&] { Buffer->Clear(6); });
  HardwareLockGuard lock;
  return IOCtrl->VolumeDown(SearchVolume) && SpeakerOn() && IOCtrl->WriteSoundPCA9539(128);
}

bool SweepVlfThread::TestCandidate(int e, bool& hit) {
  // Places index e on a 10 kHz grid from VlfOffset: e = 12 tunes VlfOffset + 120 kHz.
  const double f = VlfOffset + 10000.0 * e;
  {
    HardwareLockGuard lock;
    if (!IOCtrl->SetIFTunerAudio(f) || !IOCtrl->SetIFTunerSweep(f)) return false;
  }
  Locked([&] {
    Buffer->Clear(6);
    Buffer->SetValue(6, unsigned(e), 255.0f);
  });
  bool found = false;
  hit = false;
  // The five-tone check runs only when the first tone came back; otherwise the candidate is no
  // hit.
  if (!Vorton(found)) return false;
  return !found || CheckTones(hit);
}

bool SweepVlfThread::PlayAndRecord(SoundBufferBase& sound, uint8_t pages) {
  // Cleared first: a short read never leaves old memory to be judged.
  for (int i = 0; i < sound.Count; ++i) sound.Samples[i] = SoundBufferBase::ZeroLine;
  HardwareLockGuard lock;
  // pages counts 256-byte pages of two-byte samples. The recording is byte-swapped, as the tones
  // were before they were stored.
  if (!IOCtrl->PlaySound(0, pages, 0) || !IOCtrl->ReadSoundAD0(&sound, 0, 0)) return false;
  sound.ExchangeBytes();
  return true;
}

int SweepVlfThread::AnalyseTone(const SoundBufferBase& sound, int offset) {
  std::vector<float> level(ToneSamples), spectrum(SpectrumPoints);
  // Each analysed block is also shown in ToneBuffer: channel 0 holds the level, channel 1 the
  // spectrum.
  const int peak = ToneBin(sound, offset, ToneThreshold, level.data(), spectrum.data());
  Locked([&] {
    ToneBuffer->SetValues(0, level.data(), ToneSamples);
    ToneBuffer->SetValues(1, spectrum.data(), SpectrumPoints);
  });
  return peak;
}

bool SweepVlfThread::Vorton(bool& found) {
  found = false;
  if (!ToneBuffer) return true;
  return Guarded("SweepVlfThread::Vorton", [&] {
    SoundBufferBase sound(ToneSamples);
    // Plays one tone's length from the start of the stored list. found is true when the peak bin
    // is 111 or 112.
    if (!PlayAndRecord(sound, ToneSamples * 2 / 256)) return false;
    const int peak = AnalyseTone(sound, 0);
    found = peak >= 110.6 && peak <= 112.6;
    return true;
  });
}

bool SweepVlfThread::CheckTones(bool& hit) {
  hit = false;
  if (!ToneBuffer) return true;
  // Its fatal-error report has an empty text.
  return Guarded("", [&] {
    // Block j is judged against ToneBinOf(Tones[j]) within one bin, and three or more matches of
    // the five make a hit.
    constexpr int blocks = int(std::size(Tones));
    SoundBufferBase sound(blocks * ToneSamples);
    // The play and read results are tested: a failed one would be judged as silence, a lost
    // instrument as "no relay".
    if (!PlayAndRecord(sound, blocks * ToneSamples * 2 / 256)) return false;
    int matches = 0;
    for (int j = 0; j < blocks; ++j) {
      const int peak = AnalyseTone(sound, j * ToneSamples);
      if (std::fabs(peak - ToneBinOf(Tones[j])) <= 1.0) ++matches;
    }
    hit = matches > 2;
    return true;
  });
}
