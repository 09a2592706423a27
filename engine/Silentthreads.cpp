/*
 * Scans a band for silent carriers, records sound at one carrier and compares the two recorded
 * channels. SilentScanThread sweeps 15 blocks of 1000 points into channel 0 of Buffer.
 * MarkSilentCarriers then writes a threshold to channel 1 and marks to channel 2, and
 * FillSilentList lists the marked bins sorted by level. SilentRecordThread sweeps a 10 MHz window
 * around the IF, centres the IF tuners on the marked carrier nearest the pivot, and records AD0
 * and AD1 together. SilentAnalysis filters, decimates and turns both recordings into short
 * spectra, then scores how well they match within one spectrum's shift; SilentAnalyzerThread runs
 * it and copies out its levels and result.
 */
#include "engine/Silentthreads.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>

#include "device/InOut.h"
#include "engine/Buffers.h"
#include "engine/ChannelIO.h"
#include "engine/Coef.h"
#include "engine/Fft.h"
#include "engine/SilentList.h"
#include "engine/SoundBuffer.h"
#include "base/Globals.h"
#include "base/HardwareLockGuard.h"

namespace {

// The scan gives one bin per MHz: block k sweeps 1000 points of 1 MHz from k x 1 GHz, so bin i
// stands for i MHz and the buffer holds bins 0..14999.
constexpr int kScanBlocks = 15;
constexpr int kScanBlockPoints = 1000;
constexpr double kScanStep = 1000000.0;
// MarkSilentCarriers leaves bins 4880..5020 unmarked, whatever their level.
constexpr int kSplitFirstBin = 4880;
constexpr int kSplitLastBin = 5020;

// Look steps by kLookSpan / n, which equals kLookStep only for a 400-point buffer (10 MHz / 400 =
// 25 kHz); NearestCentre's offsets assume kLookStep per index.
constexpr double kLookStart = 22300000.0;
constexpr double kLookSpan = 10000000.0;
constexpr double kLookStep = 25000.0;
// The search for the carrier nearest the IF walks out from index 199, one step below the 27.3 MHz
// point (22.3 MHz + 200 x 25 kHz): a mark at 210 counts as 11 steps off.
constexpr int kLookPivot = 199;
constexpr double kDdsClock = 80000000.0;
constexpr uint8_t kSweepTunerDds = 4;

// One device step of the silent threads inside HardwareLock. These threads end quietly on a failed
// step (finished event, no error flag): the screen sees the missing results, and a module that is
// really gone is noticed by the link probe.
bool QuietStep(const std::function<bool()>& op) {
  // The lock spans every call in op, so a chained sequence of device calls runs as one step.
  HardwareLockGuard lock;
  return op();
}

// Bin index of a frequency for the marking range, clipped to 0..limit: a negative start counts from
// bin 0 instead of reading and marking before the buffer.
int BinOf(double hz, int limit) {
  // 27.9 MHz gives bin 27. A NaN fails the test and gives 0 as well. The caller clips start to
  // count and not count - 1, so a start past the end yields first == count and marks nothing.
  const double bin = std::trunc(hz * 0.000001);
  if (!(bin >= 0.0)) return 0;
  return bin > limit ? limit : int(bin);
}

}  // namespace

// ---- Scan ----

void MarkSilentCarriers(DigitalBuffer& buffer, double start, double stop) {
  // An empty buffer returns before any channel is read or written.
  const int count = int(buffer.Count);
  if (count == 0) return;
  std::vector<float> level = ReadChannel(buffer, 0);
  std::vector<float> threshold(level.size());
  SmoothFloats(level.data(), threshold.data(), count, 7);
  // A bin counts as a carrier only when it stands 30 level units above the smoothed level around
  // it.
  for (float& t : threshold) t += 30.0f;
  WriteChannel(buffer, 1, threshold);
  const int first = BinOf(start, count);
  const int last = BinOf(stop, count - 1);
  for (int i = first; i <= last && i < count; ++i) {
    if (i >= kSplitFirstBin && i <= kSplitLastBin) continue;
    // Channel 2 holds 50 for a bin above its threshold and 0 for one below; bins outside
    // first..last are not written.
    buffer.SetValue(2, unsigned(i), level[size_t(i)] > threshold[size_t(i)] ? 50.0f : 0.0f);
  }
}

void FillSilentList(const DigitalBuffer& buffer, SilentList& list) {
  // Cleared first, so a repeated call does not add to an earlier list.
  list.Clear();
  // Only the bins the scan fills are read; entry i goes in at i x 1 MHz with its channel 0 level.
  const unsigned bins = std::min(buffer.Count, unsigned(kScanBlocks * kScanBlockPoints));
  for (unsigned i = 0; i < bins; ++i)
    if (buffer.Get(2, i) > 0.0f) list.Add(double(i) * kScanStep, buffer.Get(0, i));
  list.SortByLevel();
}

SilentScanThread::SilentScanThread() = default;

void SilentScanThread::Execute() {
  // Without a buffer the thread finishes before touching the device.
  if (!Buffer) {
    SignalFinished();
    return;
  }
  if (!QuietStep([&] {
        Buffer->Clear();
        // The chain stops at the first call that fails. A negative Start tunes to 0.
        return IOCtrl->SelectADChannel(0) && IOCtrl->InitMeasureMode() && IOCtrl->SetIFBandwidth(1) &&
               IOCtrl->SetFrequency(std::max(0.0, Start));
      }))
    return SignalFinished();
  if (Terminated()) {
    SignalFinished();
    return;
  }
  // One block array serves every pass; pass k writes it at offset k x 1000 of channel 0.
  uint8_t block[kScanBlockPoints];
  for (int k = 0; k < kScanBlocks; ++k) {
    if (!QuietStep([&] {
          if (!IOCtrl->SweepBytes(kScanBlockPoints, 5, k * 1000000000.0, kScanStep, block)) return false;
          WriteBytes(*Buffer, 0, block, kScanBlockPoints, unsigned(k * kScanBlockPoints));
          return true;
        }))
      return SignalFinished();
    if (Terminated()) {
      SignalFinished();
      return;
    }
  }
  // Marking and listing run inside one Locked call, after the whole sweep is in the buffer.
  Locked([&] {
    MarkSilentCarriers(*Buffer, Start, Stop);
    if (List) FillSilentList(*Buffer, *List);
  });
  // The setup's bandwidth 1 gives way to measure mode band 0 and bandwidth 2. The thread finishes
  // whether or not this step succeeds.
  QuietStep([&] {
    if (!IOCtrl->SelectADChannel(0)) return false;
    IOCtrl->InitMeasureModeBand0();
    return IOCtrl->SetIFBandwidth(2);
  });
  SignalFinished();
}

// ---- Record ----

void MarkRunCentres(std::vector<float>& marks) {
  const int n = int(marks.size());
  // Each run of nonzero marks gets 255 at its middle index (first + end) / 2; the run 120..124
  // ends at 125, so index 122 gets it. The rest of the run keeps its value.
  for (int i = 0; i < n;) {
    if (marks[size_t(i)] == 0.0f) {
      ++i;
      continue;
    }
    const int first = i;
    while (i < n && marks[size_t(i)] != 0.0f) ++i;
    marks[size_t((first + i) / 2)] = 255.0f;
  }
}

CentreResult NearestCentre(const std::vector<float>& marks, double frequency) {
  CentreResult result;
  result.frequency = frequency;
  const int n = int(marks.size());
  // Walks out from the pivot, trying below before above, so at equal distance the lower index
  // wins. The range reaches indices 100..298, and only a run centre (255) counts.
  for (int d = 0; d < 100; ++d) {
    const int below = kLookPivot - d, above = kLookPivot + d;
    int sign = 0;
    if (below >= 0 && below < n && marks[size_t(below)] == 255.0f)
      sign = 1;
    else if (above < n && marks[size_t(above)] == 255.0f)
      sign = -1;
    if (sign == 0) continue;
    // A carrier d steps above the tuned frequency shows d steps below the IF centre.
    result.centred = true;
    // A mark at 210 is 11 steps above the pivot: sign -1, so the frequency drops by 275 kHz and
    // the IF tuner rises by 275 kHz. With no mark the frequency is returned unchanged and centred
    // stays as CentreResult starts it.
    result.frequency = frequency + sign * d * kLookStep;
    result.ifTuner = NominalIF - sign * d * kLookStep;
    break;
  }
  return result;
}

CentreResult CentreCarrier(DigitalBuffer& look, double frequency) {
  const int n = int(look.Count);
  std::vector<float> level = ReadChannel(look, 0);
  std::vector<float> smooth(level.size()), floor(level.size());
  SmoothFloats(level.data(), smooth.data(), n, 10);
  SmoothFloats(level.data(), floor.data(), n, 30);
  // The floor is a wider smoothing raised by 10, so only a narrow peak rises above it.
  for (float& f : floor) f += 10.0f;
  WriteChannel(look, 1, smooth);
  WriteChannel(look, 2, floor);
  std::vector<float> marks(level.size(), 0.0f);
  // Only indices 100..299 can be marked; channels 1 to 3 keep the smoothed level, the floor and
  // the marks for the screen.
  for (int i = 100; i < 300 && i < n; ++i)
    if (smooth[size_t(i)] > floor[size_t(i)]) marks[size_t(i)] = 10.0f;
  MarkRunCentres(marks);
  WriteChannel(look, 3, marks);
  return NearestCentre(marks, frequency);
}

SilentRecordThread::SilentRecordThread() = default;

void SilentRecordThread::Execute() {
  // The recording moves whole pages of 128 samples, at most 255 of them.
  const bool usable = Buffer && Buffer->Count > 0 && Ad0Output && Ad1Output && SampleCount >= 128 &&
                      SampleCount % 128 == 0 && SampleCount / 128 <= 255;
  // 32640 samples (255 pages) pass; 32768 (256 pages) or any count that is not a multiple of 128
  // ends the thread at once.
  if (!usable) {
    SignalFinished();
    return;
  }
  // Recording follows only a successful look.
  if (Look()) {
    Centre();
    Record();
  }
  SignalFinished();
}

bool SilentRecordThread::Look() {
  const int n = int(Buffer->Count);
  std::vector<uint8_t> data(size_t(n), 0);
  return QuietStep([&] {
    double stop = 0.0;
    // The receiver stays at Frequency while the sweep covers 22.3 to 32.3 MHz in n steps.
    if (!IOCtrl->SelectADChannel(0) || !IOCtrl->SetFrequency(Frequency) ||
        !IOCtrl->Sweep(n, 0, kLookStart, kLookSpan / n, kDdsClock, kSweepTunerDds, &stop, data.data()))
      return false;
    WriteBytes(*Buffer, 0, data.data(), unsigned(n), 0);
    return true;
  });
}

void SilentRecordThread::Centre() {
  Locked([&] {
    const CentreResult centre = CentreCarrier(*Buffer, Frequency);
    // Centred is written as 1 or 0.
    Centred = centre.centred ? 1 : 0;
    CentredFrequency = centre.frequency;
    // Without a carrier the tuners go back to the nominal IF, so the recording is not demodulated
    // at the previous candidate's offset.
    IOCtrl->SetIFTunerSweep(centre.ifTuner);
    IOCtrl->SetIFTunerAudio(centre.ifTuner);
  });
}

// Both channels at once: AD0 into the AD0 output, AD1 into the AD1 output.
bool SilentRecordThread::Record() {
  // Both buffers hold SampleCount samples, which PlaySound fills as SampleCount / 128 pages; the
  // check in Execute keeps that count within a uint8_t.
  SoundBufferBase demodulated(SampleCount), microphone(SampleCount);
  return QuietStep([&] {
    if (!IOCtrl->PlaySound(0, uint8_t(SampleCount / 128), 0) || !IOCtrl->ReadSoundAD0(&demodulated, 0, 0) ||
        !IOCtrl->ReadSoundAD1(&microphone, 0, 0))
      return false;
    demodulated.ExchangeBytes();
    microphone.ExchangeBytes();
    for (int i = 0; i < SampleCount; ++i) {
      // After ExchangeBytes each sample is read as an integer offset by 32768, so 32768 gives 0.0
      // and 0 gives -32768.0.
      Ad0Output[i] = float(int(demodulated.Samples[i]) - 32768);
      Ad1Output[i] = float(int(microphone.Samples[i]) - 32768);
    }
    return true;
  });
}

// ---- Analysis ----

void FirFilter(const float* in, float* out, int count, const float* coef, int taps) {
  // Each output sums the taps inputs from i onward, so the last taps - 1 outputs have no full
  // window and are set to 0; with count 10 and taps 4, out[7..9] are 0. When taps exceeds count
  // every output is 0.
  for (int i = 0; i < count; ++i) {
    if (i + taps - 1 >= count) {
      out[i] = 0.0f;
      continue;
    }
    double sum = 0.0;
    for (int j = 0; j < taps; ++j) sum += double(in[i + j]) * double(coef[j]);
    out[i] = float(sum);
  }
}

namespace {

constexpr int kBlock = 128;
constexpr int kBins = 64;

// The 128-point window of the short spectra: a Gaussian over -4..4, scaled by 2.5.
std::vector<float> SpectrumWindow() {
  std::vector<float> w(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    // x runs from -4 at i = 0 to 3.9375 at i = 127; the peak at i = 64 is 2.5 / sqrt(2 pi), about
    // 0.997.
    const double x = 8.0 * i / kBlock - 4.0;
    w[size_t(i)] = float(std::exp(-x * x / 2.0) / std::sqrt(2.0 * std::numbers::pi) * 2.5);
  }
  return w;
}

float SumOfDifferences(const std::vector<float>& a, int aShift, const std::vector<float>& b, int bShift,
                       int terms) {
  double sum = 0.0;
  // The caller keeps i + shift below both sizes for every term.
  for (int i = 0; i < terms; ++i)
    sum += std::fabs(double(a[size_t(i + aShift)]) - double(b[size_t(i + bShift)]));
  return float(sum);
}

}  // namespace

SilentAnalysis::SilentAnalysis(int sampleCount)
    : SampleCount(std::max(sampleCount, 0)), HalfCount(SampleCount / 2) {
  for (int c = 0; c < 2; ++c) {
    Stage1[c].assign(size_t(SampleCount), 0.0f);
    Stage2[c].assign(size_t(SampleCount), 0.0f);
    Decimated[c].assign(size_t(HalfCount), 0.0f);
    Spectrogram[c].assign(size_t(HalfCount), 0.0f);
  }
}

void SilentAnalysis::Run(const float* input1, const float* input2) {
  const float* inputs[2] = {input1, input2};
  float* levels[2] = {&Level1, &Level2};
  const std::vector<float> window = SpectrumWindow();
  FFTBufferFloat fft(kBlock);
  // Whole blocks of the decimated signal; each gives one spectrum of 64 bins.
  const int blocks = HalfCount / kBlock;
  const int spectrumValues = HalfCount / 2;
  for (int c = 0; c < 2; ++c) {
    // Two filter stages, then pairs of samples are averaged, which halves the rate.
    FirFilter(inputs[c], Stage1[c].data(), SampleCount, CoefTable62.data(), CoefTable62Taps);
    FirFilter(Stage1[c].data(), Stage2[c].data(), SampleCount, CoefTable192.data(), CoefTable192Taps);
    for (int i = 0; i < HalfCount; ++i)
      Decimated[c][size_t(i)] = (Stage2[c][size_t(2 * i)] + Stage2[c][size_t(2 * i + 1)]) * 0.5f;
    float level = 0.0f;
    // The peak leaves out the last 126 decimated values; with HalfCount at 126 or less the level
    // stays 0.
    for (int i = 0; i < HalfCount - 126; ++i) level = std::max(level, Decimated[c][size_t(i)]);
    *levels[c] = level;

    std::vector<float>& spectra = Spectrogram[c];
    // With 32640 samples, HalfCount is 16320, blocks is 127 and spectrumValues is 8160, so all 127
    // spectra of 64 bins fit.
    for (int b = 0; b < blocks && kBins * (b + 1) <= spectrumValues; ++b) {
      fft.Calculate(&Decimated[c][size_t(kBlock * b)], window.data());
      for (int j = 0; j < kBins; ++j) spectra[size_t(kBins * b + j)] = fft.Get(unsigned(j));
    }
    for (int i = 0; i < spectrumValues; ++i)
      spectra[size_t(i)] = float(std::log(double(spectra[size_t(i)]) + 1.0));
    for (int b = 0; kBins * (b + 1) <= spectrumValues; ++b) {
      auto first = spectra.begin() + kBins * b;
      // Each spectrum is scaled so that its largest bin reads 1; a spectrum with no positive bin
      // is left as it is.
      const float top = std::max(0.0f, *std::max_element(first, first + kBins));
      if (top == 0.0f) continue;
      std::for_each(first, first + kBins, [top](float& v) { v /= top; });
    }
  }
  // One spectrum's shift either way; the best alignment counts.
  const int terms = spectrumValues - 2 * kBins;
  // When too few values remain for two blocks of shift, Result is 0 and Scores keep their earlier
  // values.
  if (terms <= 0) {
    Result = 0.0f;
    return;
  }
  Scores[0] = SumOfDifferences(Spectrogram[0], 0, Spectrogram[1], kBins, terms);  // one block later
  Scores[1] = SumOfDifferences(Spectrogram[0], 0, Spectrogram[1], 0, terms);      // aligned
  Scores[2] = SumOfDifferences(Spectrogram[0], kBins, Spectrogram[1], 0, terms);  // one block earlier
  // The lowest sum of differences counts; 8160 spectrum values give 8032 terms per score.
  Result = *std::min_element(std::begin(Scores), std::end(Scores));
}

SilentAnalyzerThread::SilentAnalyzerThread() = default;

void SilentAnalyzerThread::Execute() {
  // Without both inputs and a positive count, the results keep their values and the thread only
  // finishes.
  if (Input1 && Input2 && SampleCount > 0) {
    // The analysis stays in the member after Execute, holding the arrays of the last run.
    Analysis = std::make_unique<SilentAnalysis>(SampleCount);
    Analysis->Run(Input1, Input2);
    Level1 = Analysis->Level1;
    Level2 = Analysis->Level2;
    Result = Analysis->Result;
  }
  SignalFinished();
}
