// FFT against a direct DFT, the magnitudes, the windows, the FFT buffers and the moving averages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Fft.h"

namespace {

// Reference O(n²) transform to check the FFT against. Direction 1 uses a negative exponent and
// divides every sum by n. Direction -1 uses a positive exponent and does no scaling. So the tests
// expect the forward FFT to carry the 1/n factor.
template <typename T>
std::vector<std::complex<double>> DirectDft(const std::vector<T>& re, const std::vector<T>& im, int dir) {
  const size_t n = re.size();
  const double sign = dir == 1 ? -1.0 : 1.0;
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0;
    for (size_t j = 0; j < n; ++j) {
      // Reducing j * k modulo n keeps the angle inside one turn before it is scaled. For n = 8, j
      // = 3 and k = 5, the product 15 becomes 7, giving an angle of sign * 2π * 7/8. Large
      // products would otherwise lose precision in the cosine and sine.
      const double angle = sign * 2 * std::numbers::pi * double(j * k % n) / double(n);
      sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
    }
    out[k] = dir == 1 ? sum / double(n) : sum;
  }
  return out;
}

// Sends double arrays to FFT and anything else to FFTFloat. Because of if constexpr, only the call
// that fits T is compiled.
template <typename T>
bool Transform(int dir, int m, T* re, T* im) {
  if constexpr (std::is_same_v<T, double>)
    return FFT(dir, m, re, im);
  else
    return FFTFloat(dir, m, re, im);
}

template <typename T>
class FftTest : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(FftTest, Precisions);

TYPED_TEST(FftTest, MatchesADirectDftOnRandomInputBothWays) {
  using T = TypeParam;
  // The tolerance is relative: it is multiplied by the largest expected magnitude, so the same
  // bound works whatever the overall level of the spectrum.
  const double tolerance = std::is_same_v<T, double> ? 1e-12 : 2e-5;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  // m = 0 is the degenerate single-point transform. m = 11 gives 2048 points, where rounding error
  // in float accumulates most.
  for (int m : {0, 1, 2, 3, 5, 9, 11}) {
    for (int dir : {1, -1}) {
      const size_t n = size_t(1) << m;
      std::vector<T> re(n), im(n);
      for (size_t i = 0; i < n; ++i) {
        re[i] = T(value(random));
        im[i] = T(value(random));
      }
      const auto expected = DirectDft(re, im, dir);
      // The FFT works in place, so re and im hold the spectrum after this call and are compared
      // bin by bin with the reference.
      ASSERT_TRUE(Transform(dir, m, re.data(), im.data()));
      double scale = 0;
      for (const auto& e : expected) scale = std::max(scale, std::abs(e));
      for (size_t k = 0; k < n; ++k) {
        // Names the size, direction and bin in any failure message, because one loop covers
        // fourteen transforms.
        SCOPED_TRACE("m " + std::to_string(m) + " dir " + std::to_string(dir) + " k " + std::to_string(k));
        EXPECT_NEAR(re[k], expected[k].real(), tolerance * scale);
        EXPECT_NEAR(im[k], expected[k].imag(), tolerance * scale);
      }
    }
  }
}

// The forward pass divides by n and the inverse does not, so together they reproduce the real
// input and leave the imaginary part at zero.
TYPED_TEST(FftTest, ForwardThenInverseGivesTheInputBack) {
  using T = TypeParam;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const int m = 10;
  std::vector<T> re(1 << m), im(1 << m);
  for (auto& v : re) v = T(value(random));
  const std::vector<T> original = re;
  ASSERT_TRUE(Transform(1, m, re.data(), im.data()));
  ASSERT_TRUE(Transform(-1, m, re.data(), im.data()));
  for (size_t i = 0; i < re.size(); ++i) {
    EXPECT_NEAR(re[i], original[i], 1e-5);
    EXPECT_NEAR(im[i], 0.0, 1e-5);
  }
}

// Null arrays, a negative exponent and an exponent of 31 must all return false. After all four
// calls re must still hold its ones.
TYPED_TEST(FftTest, BadArgumentsAreRefusedAndChangeNothing) {
  using T = TypeParam;
  std::vector<T> re(8, T(1)), im(8, T(0));
  EXPECT_FALSE(Transform<T>(1, 3, nullptr, im.data()));
  EXPECT_FALSE(Transform<T>(1, 3, re.data(), nullptr));
  EXPECT_FALSE(Transform<T>(1, -1, re.data(), im.data()));
  EXPECT_FALSE(Transform<T>(1, 31, re.data(), im.data()));
  EXPECT_EQ(re, std::vector<T>(8, T(1)));
}

// With the 1/n scaling, eight ones give a DC bin of exactly 1. Only bins 1 to 3, the lower half of
// the spectrum apart from DC, are checked for zero.
TEST(FftMagnitude, OfEightOnesIsOneAtZeroAndZeroElsewhere) {
  std::vector<double> d(8, 1.0);
  FFTMagnitude(8, d.data());
  std::vector<float> f(8, 1.0f);
  FFTMagnitudeFloat(8, f.data());
  EXPECT_DOUBLE_EQ(d[0], 1.0);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(d[i], 0.0, 1e-15);
    EXPECT_NEAR(f[i], 0.0f, 1e-7f);
  }
}

// A cosine of amplitude 3 splits into two bins, 40 and its mirror 472. Each gets 3/2 = 1.5 after
// the 1/n scaling, and only the lower half is checked.
TEST(FftMagnitude, OfAToneIsHalfItsAmplitudeAtItsBin) {
  const unsigned n = 512;
  std::vector<double> values(n);
  for (unsigned i = 0; i < n; ++i) values[i] = 3.0 * std::cos(2 * std::numbers::pi * 40 * i / n);
  FFTMagnitude(n, values.data());
  for (unsigned i = 0; i < n / 2; ++i) EXPECT_NEAR(values[i], i == 40 ? 1.5 : 0.0, 1e-12) << i;
}

// A count of 0, a null array, and counts of 12 and 6 (not powers of two) must all leave the data
// untouched.
TEST(FftMagnitude, EmptyNullAndNonPowerOfTwoCountsChangeNothing) {
  std::vector<double> d(12, 1.0);
  FFTMagnitude(0, d.data());
  FFTMagnitude(8, nullptr);
  FFTMagnitude(12, d.data());
  EXPECT_EQ(d, std::vector<double>(12, 1.0));
  std::vector<float> f(6, 1.0f);
  FFTMagnitudeFloat(0, f.data());
  FFTMagnitudeFloat(6, f.data());
  FFTMagnitudeFloat(4, nullptr);
  EXPECT_EQ(f, std::vector<float>(6, 1.0f));
}

// Each value is multiplied by sin(π i / count). For count 4, the window is 0, sin(π/4) and 1 at
// indices 0 to 2, scaled here by the starting 2.0.
TEST(Windows, SineWindowAndGaussWindowValues) {
  std::vector<double> values(4, 2.0);
  SineWindow(4, values.data());
  EXPECT_DOUBLE_EQ(values[0], 0.0);
  EXPECT_DOUBLE_EQ(values[1], 2.0 * std::sin(std::numbers::pi / 4));
  EXPECT_DOUBLE_EQ(values[2], 2.0);

  // A 512-point Gauss window peaks at exactly 1 at index 256. It falls to exp(-5.24288), about
  // 0.00529, at index 0. The float table holds the same values rounded to float.
  const GaussWindow w512(512);
  EXPECT_DOUBLE_EQ(w512.Values[256], 1.0);
  EXPECT_NEAR(w512.Values[0], std::exp(-5.24288), 1e-15);
  EXPECT_NEAR(w512.Values[0], 0.00529, 5e-6);
  EXPECT_FLOAT_EQ(w512.FloatValues[0], float(std::exp(-5.24288)));
  EXPECT_DOUBLE_EQ(w512.Values[255], w512.Values[257]);
  // count / 512 is real: a 1024-point window is the 512-point one stretched by two.
  const GaussWindow w1024(1024);
  EXPECT_DOUBLE_EQ(w1024.Values[512], 1.0);
  EXPECT_DOUBLE_EQ(w1024.Values[0], w512.Values[0]);
  // Index 492 is 20 points from the 1024-point centre and index 246 is 10 points from the
  // 512-point centre. That is the same fraction of each window, so the two values match.
  EXPECT_DOUBLE_EQ(w1024.Values[512 - 20], w512.Values[256 - 10]);
}

// For eight ones the DC bin is 1. An index at or past the size reads as 0. A null input makes
// Calculate return 0 and keeps the previous spectrum.
TEST(FftBuffers, CalculateGetAndNormalize) {
  FFTBuffer buffer(8);
  const std::vector<double> ones(8, 1.0);
  EXPECT_GE(buffer.Calculate(ones.data(), false), 0.0);
  EXPECT_DOUBLE_EQ(buffer.Get(0), 1.0);
  EXPECT_EQ(buffer.Get(8), 0.0);
  EXPECT_EQ(buffer.Calculate(nullptr, true), 0.0);
  EXPECT_DOUBLE_EQ(buffer.Get(0), 1.0);

  FFTBufferFloat spectrum(512);
  const GaussWindow window(512);
  std::vector<float> tone(512);
  // A sine of amplitude 0.5 at exactly bin 64. With the Gauss window its largest lower-half bin
  // must stay 64.
  for (unsigned i = 0; i < 512; ++i) tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * 64 * i / 512));
  EXPECT_GE(spectrum.Calculate(tone.data(), window.FloatValues), 0.0);
  int peak = 0;
  for (int i = 1; i < 256; ++i)
    if (spectrum.Get(i) > spectrum.Get(peak)) peak = i;
  EXPECT_EQ(peak, 64);
  // Normalize returns the maximum it found and divides by it, so the peak bin becomes exactly 1.
  const float max = spectrum.Normalize(0.001f);
  EXPECT_GT(max, 0.01f);
  EXPECT_FLOAT_EQ(spectrum.Get(64), 1.0f);
  EXPECT_EQ(spectrum.Get(512), 0.0f);
}

TEST(FftBuffers, NormalizeBelowTheFloorAndOfZeros) {
  FFTBufferFloat zeros(8);
  EXPECT_EQ(zeros.Normalize(0.001f), 0.0f);
  EXPECT_EQ(zeros.Normalize(0.0f), 0.0f);  // no division by zero
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(zeros.Get(i), 0.0f);

  FFTBufferFloat small(4);
  small.Values[1] = 0.0005f;
  // The returned value is the true maximum, 0.0005, even though it lies below the floor.
  EXPECT_FLOAT_EQ(small.Normalize(0.001f), 0.0005f);
  EXPECT_FLOAT_EQ(small.Get(1), 0.5f);  // scaled by the floor, not the maximum
}

// The edges repeat their end value. The first output is (10 + 10 + 20) / 3 = 13.33, truncated to
// 13 for bytes. The last is (20 + 30 + 30) / 3 = 26.67, truncated to 26.
TEST(Smoothing, ThreeValuesWithHalfOne) {
  const uint8_t bytes[] = {10, 20, 30};
  uint8_t smoothed[3] = {};
  SmoothBytes(bytes, smoothed, 3, 1);
  EXPECT_EQ(std::vector<uint8_t>(smoothed, smoothed + 3), (std::vector<uint8_t>{13, 20, 26}));
  const float floats[] = {10, 20, 30};
  float out[3] = {};
  SmoothFloats(floats, out, 3, 1);
  EXPECT_FLOAT_EQ(out[0], 40.0f / 3);
  EXPECT_FLOAT_EQ(out[1], 20.0f);
  EXPECT_FLOAT_EQ(out[2], 80.0f / 3);
}

// The moving average by its definition: every position clamped into the array.
template <typename T>
double DirectAverage(const std::vector<T>& src, int i, int half) {
  double sum = 0;
  for (int j = -half; j <= half; ++j) sum += src[std::clamp(i + j, 0, int(src.size()) - 1)];
  // The divisor is always 2 * half + 1, because clamped positions count again. With half 250 on a
  // single value, that value is summed 501 times.
  return sum / (2 * half + 1);
}

TEST(Smoothing, MatchesTheDefinitionForAnyWidthAndInPlace) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(0, 255);
  for (int count : {1, 2, 7, 100}) {
    // Half-widths of 40 and 250 are wider than most counts, so most windows are clamped on both
    // sides.
    for (int half : {0, 1, 3, 40, 250}) {
      std::vector<uint8_t> bytes(count);
      std::vector<float> floats(count);
      // Adding 0.25 gives the float path non-integer data, while the bytes keep the integer level.
      for (int i = 0; i < count; ++i) floats[i] = float(bytes[i] = uint8_t(level(random))) + 0.25f;
      std::vector<uint8_t> b(count);
      std::vector<float> f(count);
      SmoothBytes(bytes.data(), b.data(), count, half);
      SmoothFloats(floats.data(), f.data(), count, half);
      for (int i = 0; i < count; ++i) {
        // Byte results must equal the exact average truncated toward zero, not rounded.
        EXPECT_EQ(b[i], uint8_t(std::trunc(DirectAverage(bytes, i, half))))
            << count << " " << half << " " << i;
        EXPECT_NEAR(f[i], DirectAverage(floats, i, half), 1e-4) << count << " " << half << " " << i;
      }
      std::vector<float> inPlace = floats;
      // With source and destination the same array, the result must match the separate-buffer run.
      // So no output may feed later averages.
      SmoothFloats(inPlace.data(), inPlace.data(), count, half);
      EXPECT_EQ(inPlace, f);
      std::vector<uint8_t> bytesInPlace = bytes;
      SmoothBytes(bytesInPlace.data(), bytesInPlace.data(), count, half);
      EXPECT_EQ(bytesInPlace, b);
    }
  }
}

// A count of 0, a null source or a null destination must leave the output's 7s in place. Only
// out[0] is checked.
TEST(Smoothing, EmptyNullAndNegativeWidths) {
  float values[] = {1, 5, 9};
  float out[3] = {7, 7, 7};
  SmoothFloats(values, out, 0, 2);
  SmoothFloats(nullptr, out, 3, 2);
  SmoothFloats(values, nullptr, 3, 2);
  EXPECT_EQ(out[0], 7.0f);
  SmoothFloats(values, out, 3, -4);  // a negative half-width averages nothing: a copy
  EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(values, values + 3));
  uint8_t b[] = {1, 2};
  SmoothBytes(nullptr, b, 2, 1);
  // A negative count with an aliased buffer must also change nothing.
  SmoothBytes(b, b, -1, 1);
  EXPECT_EQ(b[0], 1);
}

}  // namespace
