// The presented frame fitted to a window of another size. Along an axis on which the window is as
// large as the frame or larger, a window pixel shows the frame pixel under its centre, so every frame
// pixel shows whole. Along an axis on which the window is smaller, a window pixel shows the frame
// pixels it covers, each weighted by the share of the window pixel it covers (a box filter): picking
// one frame pixel per window pixel would drop every line one pixel wide that falls between the picks.
#include "platform/scene/SceneInternal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

  int taps_;
  std::vector<int> first_, count_;
  std::vector<uint32_t> weights_;
#if defined(__SSE2__)
  std::vector<int16_t> lanes_;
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

// out[x - from] = the frame rows [firstRow, firstRow + rows) weighed, for the frame columns [from, to).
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

// dst[x - area.left] = the pixels of line (indexed from base) that window column x covers, weighed,
// for the window columns [left, right). The line is readable 3 pixels past the last it holds (a
// frame row's stride, the weighed rows' padding): 4 pixels are read at once, those past the ones a
// window pixel covers weighing 0.
void BlendColumns(const uint32_t* line, int base, const StretchAxis& columns, int left, int right,
                  uint32_t* dst) {
  int x = left;
#if defined(__SSE2__)
  if (columns.Taps() <= 4) {
    // The channel sums of window pixel x: its first 4 frame pixels times their weights, in pairs.
    const auto sums = [&](int x) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + (columns.First(x) - base)));
      const auto* w = reinterpret_cast<const __m128i*>(columns.Lanes(x));
      return _mm_add_epi16(_mm_mullo_epi16(Low(v), _mm_loadu_si128(w)),
                           _mm_mullo_epi16(High(v), _mm_loadu_si128(w + 1)));
    };
    for (; x + 2 <= right; x += 2) {  // two window pixels at once: their halves added, packed together
      const __m128i a = sums(x), b = sums(x + 1);
      const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
      const __m128i pixels = _mm_or_si128(Packed(sum, sum), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (x - left)), pixels);
    }
    for (; x < right; ++x) {
      __m128i sum = sums(x);
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      dst[x - left] = uint32_t(_mm_cvtsi128_si32(Packed(sum, sum))) | 0xFF000000u;
    }
    return;
  }
#endif
  for (; x < right; ++x) {
    const uint32_t* p = line + (columns.First(x) - base);
    const uint32_t* w = columns.Weights(x);
    uint32_t rb = Rounding, ga = Rounding;
    for (int k = 0, n = columns.Count(x); k < n; ++k) Accumulate(p[k], w[k], rb, ga);
    dst[x - left] = Finished(rb, ga) | 0xFF000000u;
  }
}

}  // namespace

void WindowPicture::Stretch(const QImage& frame, uint32_t* out, int width, int height, const RectI& area) {
  if (IsEmpty(area) || width < 1 || height < 1) return;
  const StretchAxis columns(width, BackBufferWidth), rows(height, BackBufferHeight);
  const int from = columns.First(area.left), to = columns.End(area.right - 1);
  // The weighed rows, readable past their end as a frame row is (its stride).
  std::vector<uint32_t> blended(rows.Single() ? 0 : size_t(to - from) + 4);
  for (int y = area.top; y < area.bottom; ++y) {
    // The frame row this window row shows, or its rows weighed (then indexed from `from`).
    const uint32_t* line;
    int base = 0;
    if (rows.Count(y) == 1) {
      line = reinterpret_cast<const uint32_t*>(frame.constScanLine(rows.First(y)));
    } else {
      BlendRows(frame, rows.First(y), rows.Count(y), rows.Weights(y), from, to, blended.data());
      line = blended.data();
      base = from;
    }
    uint32_t* dst = out + size_t(y) * size_t(width) + size_t(area.left);
    if (!columns.Single()) {
      BlendColumns(line, base, columns, area.left, area.right, dst);
    } else if (base == 0) {
      GatherOpaque(dst, line, columns.Firsts(area.left), size_t(area.Width()));
    } else {
      for (int x = area.left; x < area.right; ++x)
        dst[x - area.left] = line[columns.First(x) - base] | 0xFF000000u;
    }
  }
}

}  // namespace scene
