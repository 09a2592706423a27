// The presented frame fitted to a window of another size. Along an axis on which the window is as
// large as the frame or larger, a window pixel shows the frame pixel under its centre, so every frame
// pixel shows whole. Along an axis on which the window is smaller, a window pixel shows the frame
// pixels it covers, each weighted by the share of the window pixel it covers (a box filter): picking
// one frame pixel per window pixel would drop every line one pixel wide that falls between the picks.
// The row and column passes have a portable form (SSE2 where the compiler targets it) and, on x86,
// an AVX2 form chosen at run time; both compute the same integer sums, so they give the same pixels.
#include "platform/scene/SceneStretch.h"

#include "platform/scene/SceneInternal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define RT_STRETCH_AVX2 1
// A function compiled for processors with AVX2; called only where the processor has it.
#define RT_AVX2 __attribute__((target("avx2")))
#endif

namespace scene {

namespace {

// Weights are in 1/256: a pixel's channels times a weight fit in 16 bits, so two channels are
// weighed in one 32-bit word (red and blue, green and alpha).
constexpr uint32_t WeightOne = 256;
constexpr uint32_t Rounding = 0x00800080u;

inline void Accumulate(uint32_t pixel, uint32_t weight, uint32_t& rb, uint32_t& ga) {
  rb += (pixel & 0x00FF00FFu) * weight;
  ga += (pixel >> 8 & 0x00FF00FFu) * weight;
}

inline uint32_t Finished(uint32_t rb, uint32_t ga) { return (rb >> 8 & 0x00FF00FFu) | (ga & 0xFF00FF00u); }

// The frame pixels that each window pixel along one axis shows, and their weights (summing to 256).
class StretchAxis {
 public:
  StretchAxis(int size, int full)
      : taps_(size < full ? (full + size - 1) / size + 1 : 1),
        first_(size_t(size)),
        count_(size_t(size), 1),
        weights_(size_t(size) * size_t(taps_), 0) {
    for (int i = 0; i < size; ++i) {
      if (size < full)
        Cover(i, size, full);
      else
        Centre(i, size, full);
    }
#if RT_STRETCH_AVX2
    MakeQuadPicks(size);
#endif
#if defined(__SSE2__)
    if (taps_ > 4) return;
    lanes_.resize(16 * size_t(size));
    for (int i = 0; i < size; ++i)
      for (int k = 0; k < 4; ++k)
        std::fill_n(lanes_.begin() + std::ptrdiff_t(16 * i + 4 * k), 4,
                    int16_t(k < Count(i) ? Weights(i)[k] : 0));
#endif
  }
  // Every window pixel shows one frame pixel whole.
  bool Single() const { return taps_ == 1; }
  // The most frame pixels a window pixel shows.
  int Taps() const { return taps_; }
  int First(int i) const { return first_[size_t(i)]; }
  int Count(int i) const { return count_[size_t(i)]; }
  // One past the last frame pixel that window pixel i shows.
  int End(int i) const { return First(i) + Count(i); }
  const uint32_t* Weights(int i) const { return weights_.data() + size_t(i) * size_t(taps_); }
  const int* Firsts(int i) const { return first_.data() + i; }
#if defined(__SSE2__)
  // With at most 4 taps: the weights of window pixel i for the channels of its first 4 frame pixels
  // as 16-bit lanes (pixels 0 and 1, then 2 and 3).
  const int16_t* Lanes(int i) const { return lanes_.data() + 16 * size_t(i); }
#endif
#if RT_STRETCH_AVX2
  // Every window pixel covers at most 3 frame pixels, and the frame pixels of the window pixels
  // 4j to 4j + 3 lie within the 8 from the first of pixel 4j on.
  bool QuadPicks() const { return !quadPicks_.empty(); }
  // Of window pixel i's tap'th frame pixel (tap < 3): its place among those 8 and its weight, in both
  // 16-bit halves of a word, for i and the window pixels after it.
  const int32_t* QuadPick(int tap, int i) const {
    return quadPicks_.data() + size_t(tap) * first_.size() + size_t(i);
  }
  const uint32_t* QuadWeight(int tap, int i) const {
    return quadWeights_.data() + size_t(tap) * first_.size() + size_t(i);
  }
#endif

 private:
  void Centre(int i, int size, int full) {
    first_[size_t(i)] = int((int64_t(2 * i + 1) * full) / (2LL * size));
    weights_[size_t(i)] = WeightOne;
  }
  // Window pixel i covers [i, i + 1) x full / size of the frame; measured in 1/size of a frame pixel,
  // that is [i x full, (i + 1) x full), and frame pixel s covers [s x size, (s + 1) x size).
  void Cover(int i, int size, int full) {
    const int64_t low = int64_t(i) * full, high = low + full;
    const int first = int(low / size), last = int((high - 1) / size);
    uint32_t* w = weights_.data() + size_t(i) * size_t(taps_);
    uint32_t sum = 0;
    int largest = 0;
    int64_t largestOverlap = 0;
    for (int s = first; s <= last; ++s) {
      const int64_t overlap = std::min(high, int64_t(s + 1) * size) - std::max(low, int64_t(s) * size);
      w[s - first] = uint32_t((overlap * WeightOne + full / 2) / full);
      sum += w[s - first];
      if (overlap > largestOverlap) largestOverlap = overlap, largest = s - first;
    }
    w[largest] += WeightOne - sum;  // the rounding's remainder: a flat colour stays exactly that colour
    first_[size_t(i)] = first;
    count_[size_t(i)] = last - first + 1;
  }

#if RT_STRETCH_AVX2
  // The picks and weights of the quad column pass, where every quad's pixels fit in 8: with a
  // shrink of up to about 1.75 times.
  void MakeQuadPicks(int size) {
    if (taps_ != 3) return;
    for (int quad = 0; quad < size; quad += 4)
      if (End(std::min(quad + 3, size - 1)) - First(quad) > 8) return;
    quadPicks_.resize(3 * size_t(size));
    quadWeights_.resize(3 * size_t(size));
    for (int i = 0; i < size; ++i)
      for (int tap = 0; tap < 3; ++tap) {
        const bool covered = tap < Count(i);
        const size_t at = size_t(tap) * size_t(size) + size_t(i);
        quadPicks_[at] = First(i) - First(i / 4 * 4) + (covered ? tap : 0);
        quadWeights_[at] = covered ? Weights(i)[tap] * 0x00010001u : 0;
      }
  }
#endif

  int taps_;
  std::vector<int> first_, count_;
  std::vector<uint32_t> weights_;
#if defined(__SSE2__)
  std::vector<int16_t> lanes_;
#endif
#if RT_STRETCH_AVX2
  std::vector<int32_t> quadPicks_;
  std::vector<uint32_t> quadWeights_;
#endif
};

#if defined(__SSE2__)
// Two pixels' channels as 16-bit lanes.
inline __m128i Low(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i High(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// Sums of channel x weight (at most 255 x 256 plus the rounding: no lane overflows) back to pixels.
inline __m128i Packed(__m128i low, __m128i high) {
  const __m128i rounding = _mm_set1_epi16(128);
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(low, rounding), 8),
                          _mm_srli_epi16(_mm_add_epi16(high, rounding), 8));
}
#endif

// The pixels of one row that the column pass reads: frame pixel s is at[s], and the first `readable`
// pixels from at[0] on may be read (those past the row's own pixels weigh 0).
struct SourceLine {
  const uint32_t* at;
  int readable;
};

#if defined(__SSE2__)
// The window pixels from left on whose first 4 frame pixels can be read at once: all up to right but
// the last few, when their 4 pixels reach past the readable ones.
int FourPixelReadsEnd(const SourceLine& line, const StretchAxis& columns, int left, int right) {
  int end = right;
  while (end > left && columns.First(end - 1) + 4 > line.readable) --end;
  return end;
}
#endif

// The row pass: out[x - from] = the frame rows [firstRow, firstRow + rows) weighed, for the frame
// columns [from, to).
void BlendRows(const QImage& frame, int firstRow, int rows, const uint32_t* weights, int from, int to,
               uint32_t* out) {
  const auto* bits = reinterpret_cast<const uint32_t*>(frame.constBits());
  const size_t stride = size_t(frame.bytesPerLine()) / 4;
  const auto source = [&](int k) { return bits + size_t(firstRow + k) * stride; };
  int x = from;
#if defined(__SSE2__)
  for (; x + 4 <= to; x += 4) {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    for (int k = 0; k < rows; ++k) {
      const __m128i w = _mm_set1_epi16(static_cast<short>(weights[k]));
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source(k) + x));
      low = _mm_add_epi16(low, _mm_mullo_epi16(Low(v), w));
      high = _mm_add_epi16(high, _mm_mullo_epi16(High(v), w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x - from)), Packed(low, high));
  }
#endif
  for (; x < to; ++x) {
    uint32_t rb = Rounding, ga = Rounding;
    for (int k = 0; k < rows; ++k) Accumulate(source(k)[x], weights[k], rb, ga);
    out[x - from] = Finished(rb, ga);
  }
}

// The column pass: dst[x - left] = the pixels of the line that window column x covers, weighed, for
// the window columns [left, right). With at most 4 taps a window pixel's first 4 frame pixels are
// read at once, those past the ones it covers weighing 0, wherever the line can be read that far.
void BlendColumns(const SourceLine& line, const StretchAxis& columns, int left, int right, uint32_t* dst) {
  int x = left;
#if defined(__SSE2__)
  if (columns.Taps() <= 4) {
    const int fourPixelEnd = FourPixelReadsEnd(line, columns, left, right);
    // The channel sums of window pixel x: its first 4 frame pixels times their weights, in pairs.
    const auto sums = [&](int x) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.at + columns.First(x)));
      const auto* w = reinterpret_cast<const __m128i*>(columns.Lanes(x));
      return _mm_add_epi16(_mm_mullo_epi16(Low(v), _mm_loadu_si128(w)),
                           _mm_mullo_epi16(High(v), _mm_loadu_si128(w + 1)));
    };
    for (; x + 2 <= fourPixelEnd; x += 2) {  // two window pixels at once: their halves added, packed together
      const __m128i a = sums(x), b = sums(x + 1);
      const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
      const __m128i pixels = _mm_or_si128(Packed(sum, sum), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (x - left)), pixels);
    }
    for (; x < fourPixelEnd; ++x) {
      __m128i sum = sums(x);
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      dst[x - left] = uint32_t(_mm_cvtsi128_si32(Packed(sum, sum))) | 0xFF000000u;
    }
  }
#endif
  for (; x < right; ++x) {
    const uint32_t* p = line.at + columns.First(x);
    const uint32_t* w = columns.Weights(x);
    uint32_t rb = Rounding, ga = Rounding;
    for (int k = 0, n = columns.Count(x); k < n; ++k) Accumulate(p[k], w[k], rb, ga);
    dst[x - left] = Finished(rb, ga) | 0xFF000000u;
  }
}

#if RT_STRETCH_AVX2
// The AVX2 forms: the same sums as the portable passes over twice as many pixels a step; the pixels
// that do not fill a step are left to the portable passes.

// Sums of channel x weight plus the rounding, shifted back to channels, packed to pixels within each
// 128-bit half: pixels of low, then of high.
RT_AVX2 inline __m256i PackedAvx2(__m256i low, __m256i high) {
  const __m256i rounding = _mm256_set1_epi16(128);
  return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, rounding), 8),
                             _mm256_srli_epi16(_mm256_add_epi16(high, rounding), 8));
}

// Rows frame rows weighed for the frame columns [x, to) in steps of 8 pixels (those that fill one):
// the rows' starts and weights are taken once, so that a fixed count of rows leaves no inner loop.
template <int Rows>
RT_AVX2 int BlendFixedRowsAvx2(const uint32_t* const* sources, const uint32_t* weights, int x, int to,
                               uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i w[Rows];
  for (int k = 0; k < Rows; ++k) w[k] = _mm256_set1_epi16(static_cast<short>(weights[k]));
  for (; x + 8 <= to; x += 8, out += 8) {
    // Per 128-bit half: its pixels 0 and 1 in low, 2 and 3 in high.
    __m256i low = zero, high = zero;
    for (int k = 0; k < Rows; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources[k] + x));
      low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), w[k]));
      high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), w[k]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PackedAvx2(low, high));
  }
  return x;
}

RT_AVX2 void BlendRowsAvx2(const QImage& frame, int firstRow, int rows, const uint32_t* weights, int from,
                           int to, uint32_t* out) {
  const auto* bits = reinterpret_cast<const uint32_t*>(frame.constBits());
  const size_t stride = size_t(frame.bytesPerLine()) / 4;
  int x = from;
  if (rows <= 3) {  // a shrink under 2 times: every window row covers 2 or 3 frame rows
    const uint32_t* sources[3];
    for (int k = 0; k < rows; ++k) sources[k] = bits + size_t(firstRow + k) * stride;
    x = rows == 2 ? BlendFixedRowsAvx2<2>(sources, weights, x, to, out)
                  : BlendFixedRowsAvx2<3>(sources, weights, x, to, out);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    for (; x + 8 <= to; x += 8) {
      __m256i low = zero, high = zero;
      for (int k = 0; k < rows; ++k) {
        const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[k]));
        const auto* source = bits + size_t(firstRow + k) * stride + x;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
        low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), w));
        high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), w));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (x - from)), PackedAvx2(low, high));
    }
  }
  BlendRows(frame, firstRow, rows, weights, x, to, out + (x - from));
}

// The pixels of one window row that the AVX2 column pass reads, held where a store to the window
// row cannot change them (the compiler would read them again after every store otherwise).
struct ColumnSources {
  const uint32_t* at;    // frame pixel s of the line is at[s]
  const int* first;      // the first frame pixel of each window pixel
  const int16_t* lanes;  // the weights of each window pixel, as StretchAxis::Lanes has them
};

// Window pixel x's first 4 frame pixels, channel by channel, times their weights.
RT_AVX2 inline __m256i ColumnProducts(const ColumnSources& from, int x) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.at + from.first[x]));
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.lanes + 16 * x));
  return _mm256_mullo_epi16(_mm256_cvtepu8_epi16(v), w);
}

// The products of two window pixels, a's in the low half: their frame pixels 0 and 1 added to 2 and 3.
RT_AVX2 inline __m256i HalfSums(__m256i a, __m256i b) {
  return _mm256_add_epi16(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

// The channel sums of window pixels x to x + 3: x and x + 1 in the low half, x + 2 and x + 3 in the
// high one.
RT_AVX2 inline __m256i ColumnSums(const ColumnSources& from, int x) {
  const __m256i ac = HalfSums(ColumnProducts(from, x), ColumnProducts(from, x + 2));
  const __m256i bd = HalfSums(ColumnProducts(from, x + 1), ColumnProducts(from, x + 3));
  return _mm256_add_epi16(_mm256_unpacklo_epi64(ac, bd), _mm256_unpackhi_epi64(ac, bd));
}

// The column pass with at most 4 taps, each window pixel's first 4 frame pixels read at once.
RT_AVX2 void BlendColumnsFourTapsAvx2(const SourceLine& line, const StretchAxis& columns, int left, int right,
                                      uint32_t* dst) {
  int x = left;
  if (columns.Taps() <= 4) {
    const int fourPixelEnd = FourPixelReadsEnd(line, columns, left, right);
    const ColumnSources from{line.at, columns.Firsts(0), columns.Lanes(0)};
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alpha8 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 8 <= fourPixelEnd; x += 8) {  // eight window pixels at once
      // Window pixels x and x + 1 in the low half of low, x + 2 and x + 3 in its high one; the next
      // four likewise in high.
      const __m256i low = ColumnSums(from, x), high = ColumnSums(from, x + 4);
      // Packed, the halves hold x, x + 1, x + 4, x + 5 and x + 2, x + 3, x + 6, x + 7: put in order.
      const __m256i pixels = _mm256_permute4x64_epi64(PackedAvx2(low, high), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (x - left)), _mm256_or_si256(pixels, alpha8));
    }
    for (; x + 4 <= fourPixelEnd; x += 4) {  // four window pixels at once
      const __m256i sum = ColumnSums(from, x);
      // Each half's two pixels are in its low 64 bits: those of both halves together.
      const __m256i pixels = _mm256_permute4x64_epi64(PackedAvx2(sum, sum), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (x - left)),
                       _mm_or_si128(_mm256_castsi256_si128(pixels), alpha));
    }
  }
  BlendColumns(line, columns, x, right, dst + (x - left));
}

// What the quad column pass reads, held where a store to the window row cannot change it (as
// ColumnSources).
struct QuadSources {
  const uint32_t* at;          // frame pixel s of the line is at[s]
  const int* first;            // the first frame pixel of each window pixel
  const int32_t* picks[3];     // StretchAxis::QuadPick for window pixel 0, tap by tap
  const uint32_t* weights[3];  // StretchAxis::QuadWeight likewise
};

// Window pixels x to x + 7 (x a multiple of 4): the 8 frame pixels of each of their two quads loaded
// at once, and each tap's pixel picked from them into its window pixel's lane. Every lane is one
// window pixel from the start, so no sums across lanes are needed; the channels are weighed as the
// portable pass weighs them, red and blue apart from green and alpha in 16-bit halves.
RT_AVX2 inline __m256i EightColumnsAvx2(const QuadSources& from, int x) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.at + from.first[x]));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.at + from.first[x + 4]));
  const __m256i byteMask = _mm256_set1_epi32(0x00FF00FF);
  __m256i rb = _mm256_set1_epi32(static_cast<int>(Rounding)), ga = rb;
#pragma GCC unroll 3
  for (int tap = 0; tap < 3; ++tap) {
    const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.picks[tap] + x));
    const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.weights[tap] + x));
    const __m256i pixels = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(low, pick),
                                              _mm256_permutevar8x32_epi32(high, pick), 0xF0);
    rb = _mm256_add_epi16(rb, _mm256_mullo_epi16(_mm256_and_si256(pixels, byteMask), weight));
    ga = _mm256_add_epi16(ga, _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), weight));
  }
  return _mm256_or_si256(_mm256_srli_epi16(rb, 8), _mm256_andnot_si256(byteMask, ga));
}

RT_AVX2 void BlendColumnsAvx2(const SourceLine& line, const StretchAxis& columns, int left, int right,
                              uint32_t* dst) {
  if (!columns.QuadPicks()) return BlendColumnsFourTapsAvx2(line, columns, left, right, dst);
  // Up to the first quad, and after the last 8 window pixels whose quads' pixels can be read, the
  // four-tap pass.
  int x = std::min(right, (left + 3) / 4 * 4);
  BlendColumnsFourTapsAvx2(line, columns, left, x, dst);
  const QuadSources from{line.at,
                         columns.Firsts(0),
                         {columns.QuadPick(0, 0), columns.QuadPick(1, 0), columns.QuadPick(2, 0)},
                         {columns.QuadWeight(0, 0), columns.QuadWeight(1, 0), columns.QuadWeight(2, 0)}};
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 8 <= right && from.first[x + 4] + 8 <= line.readable; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (x - left)),
                        _mm256_or_si256(EightColumnsAvx2(from, x), alpha));
  BlendColumnsFourTapsAvx2(line, columns, x, right, dst + (x - left));
}
#endif

using RowPass = void (*)(const QImage&, int, int, const uint32_t*, int, int, uint32_t*);
using ColumnPass = void (*)(const SourceLine&, const StretchAxis&, int, int, uint32_t*);

struct Passes {
  RowPass rows;
  ColumnPass columns;
};

// The passes of a form, the portable ones where the processor cannot run it.
Passes PassesOf(StretchPasses form) {
#if RT_STRETCH_AVX2
  if (form == StretchPasses::Avx2 && FastestStretchPasses() == StretchPasses::Avx2)
    return {BlendRowsAvx2, BlendColumnsAvx2};
#endif
  (void)form;
  return {BlendRows, BlendColumns};
}

// The frame as the passes read it, 0xAARRGGBB words in rows of whole words: the frame itself (shared,
// not copied), or a copy of a frame whose pixels or rows do not start on a word (an image made on
// memory of its own may have rows of any length in bytes), or, in any other format, its conversion.
QImage PixelWords(const QImage& frame) {
  const QImage::Format f = frame.format();
  if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) {
    const bool wordRows = frame.bytesPerLine() % 4 == 0 &&
                          reinterpret_cast<uintptr_t>(frame.constBits()) % alignof(uint32_t) == 0;
    return wordRows ? frame : frame.copy();
  }
  return frame.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

StretchPasses FastestStretchPasses() {
#if RT_STRETCH_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? StretchPasses::Avx2 : StretchPasses::Portable;
#else
  return StretchPasses::Portable;
#endif
}

class StretchMap {
 public:
  StretchMap(int frameWidth, int frameHeight, int width, int height)
      : frameWidth_(frameWidth),
        frameHeight_(frameHeight),
        columns_(width, frameWidth),
        rows_(height, frameHeight),
        window_{0, 0, width, height} {}

  bool Maps(int frameWidth, int frameHeight, int width, int height) const {
    return frameWidth == frameWidth_ && frameHeight == frameHeight_ && window_ == RectI{0, 0, width, height};
  }

  // Stretches the frame (of the map's frame size, 32-bit pixels) into the area of the window.
  void Stretch(const QImage& frame, uint32_t* out, const RectI& area, StretchPasses form) const {
    const RectI clipped = Intersection(area, window_);
    if (IsEmpty(clipped)) return;
    const Passes passes = PassesOf(form);
    const int from = columns_.First(clipped.left), to = columns_.End(clipped.right - 1);
    // The weighed row, at the frame columns [from, to) of a row 3 pixels longer than to (weighing 0)
    // so that its last window pixel reads 4 at once.
    std::vector<uint32_t> blended(rows_.Single() ? 0 : size_t(to) + 3);
    for (int y = clipped.top; y < clipped.bottom; ++y) {
      SourceLine line;
      if (rows_.Count(y) == 1) {
        line = FrameLine(frame, rows_.First(y));
      } else {
        passes.rows(frame, rows_.First(y), rows_.Count(y), rows_.Weights(y), from, to, blended.data() + from);
        line = {blended.data(), int(blended.size())};
      }
      uint32_t* dst = out + size_t(y) * size_t(window_.right) + size_t(clipped.left);
      if (columns_.Single())
        PickColumns(line, clipped.left, clipped.right, dst);
      else
        passes.columns(line, columns_, clipped.left, clipped.right, dst);
    }
  }

 private:
  // Frame row r as the column pass reads it: up to the next row's start, the last row to its end.
  SourceLine FrameLine(const QImage& frame, int r) const {
    const int readable = r + 1 < frameHeight_ ? int(frame.bytesPerLine() / 4) : frameWidth_;
    return {reinterpret_cast<const uint32_t*>(frame.constScanLine(r)), readable};
  }
  // dst[x - left] = the one pixel of the line that window column x shows, for [left, right).
  void PickColumns(const SourceLine& line, int left, int right, uint32_t* dst) const {
    GatherOpaque(dst, line.at, columns_.Firsts(left), size_t(right - left));
  }

  int frameWidth_, frameHeight_;
  StretchAxis columns_, rows_;
  RectI window_;
};

void WindowPicture::Stretch(const QImage& frame, uint32_t* out, int width, int height, const RectI& area,
                            StretchPasses passes) {
  if (frame.isNull() || width < 1 || height < 1) return;
  StretchMap(frame.width(), frame.height(), width, height).Stretch(PixelWords(frame), out, area, passes);
}

const QImage& WindowPicture::Fit(const QImage& frame, int width, int height) {
  if (image_.width() != width || image_.height() != height) {
    image_ = QImage(width, height, QImage::Format_RGB32);
    StretchAreas(frame, {{0, 0, width, height}});
  }
  return image_;
}

void WindowPicture::Refresh(const QImage& frame, const std::vector<RectI>& parts) {
  if (image_.isNull()) return;
  std::vector<RectI> areas;
  for (const RectI& part : parts) areas.push_back(WindowArea(part, image_.width(), image_.height()));
  StretchAreas(frame, areas);
}

void WindowPicture::StretchAreas(const QImage& frame, const std::vector<RectI>& areas) {
  if (frame.isNull()) return;
  const QImage words = PixelWords(frame);
  if (!map_ || !map_->Maps(frame.width(), frame.height(), image_.width(), image_.height()))
    map_ = std::make_shared<const StretchMap>(frame.width(), frame.height(), image_.width(), image_.height());
  for (const RectI& area : areas)
    map_->Stretch(words, reinterpret_cast<uint32_t*>(image_.bits()), area, FastestStretchPasses());
}

}  // namespace scene
