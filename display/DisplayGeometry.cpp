#include "display/DisplayGeometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace display {

namespace {

constexpr uint32_t Red = PackRGBA(0x0000FF, 255);
constexpr uint32_t DarkGreen = PackRGBA(0x008000, 255);
constexpr uint32_t BrightGreen = PackRGBA(0x00FF00, 255);
constexpr uint32_t Grey = PackRGBA(0x808080, 255);
constexpr uint32_t MaxHoldTop = PackRGBA(0x216FEF, 255);
constexpr uint32_t Yellow = PackRGBA(0x00FFFF, 255);
constexpr uint32_t White = PackRGBA(0xFFFFFF, 255);
constexpr uint32_t Aqua = PackRGBA(0xFFFF00, 255);
constexpr uint32_t Orange = PackRGBA(0x0080FF, 255);

void Segment(LineSink& sink, float x1, float y1, float x2, float y2, uint32_t argb) {
  const Vec2 pair[2] = {{x1, y1}, {x2, y2}};
  sink.Draw(pair, 2, argb);
}

void SetWidthIfGiven(LineSink& sink, float width) {
  if (width > 0.0f) sink.SetWidth(width);
}

// Indices [first, end) that a column covers: from its start's index up to the next column's. It
// covers at most one index when the two are at most one apart; an index held at the far index (see
// ColumnSplit) reads no signal whatever width the column had there.
struct ColumnRange {
  long long first, end;
  bool Single() const { return !(end - first > 1); }
};

ColumnRange RangeOf(const ColumnSplit& split, int column) {
  return {split.Start(column), split.Start(column + 1)};
}

long long FloorDivision(long long a, long long b) {  // b > 0
  const long long q = a / b;
  return a % b < 0 ? q - 1 : q;
}

long long HeldIndex(double index) {
  if (!(index > -ColumnSplit::FarIndex)) return (long long)-ColumnSplit::FarIndex;  // also a NaN
  if (!(index < ColumnSplit::FarIndex)) return (long long)ColumnSplit::FarIndex;
  return (long long)index;
}

constexpr auto Identity = [](float level) { return level; };

// std::max(peak, level) by value: the level when it is above the peak, else the peak (also for a NaN).
float Raised(float peak, float level) { return peak < level ? level : peak; }

// Highest of 0 and level(x) over the levels x at the indices [first, end), where indices outside the
// levels read 0. The peak starts at +0 and only ever takes a value above it (never a NaN), so it ends
// as the largest value above 0, or +0, whatever order the values are compared in. That lets the
// loop keep four running peaks over the indices inside the levels, without a bounds check each, and
// take the level of an outside index once. The range holds at least one index; one held at the far
// index (see ColumnSplit) may have lost its width there, and still lies outside.
template <class LevelOf>
float PeakFromZero(Levels v, long long first, long long end, LevelOf level) {
  const long long count = v.data ? (long long)v.count : 0;
  const long long from = std::clamp(first, 0LL, count);
  const long long to = std::clamp(end, from, count);
  const auto at = [&](long long i) { return level(v.data[i].load(std::memory_order_relaxed)); };
  float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
  long long i = from;
  for (; i + 4 <= to; i += 4) {
    p0 = Raised(p0, at(i));
    p1 = Raised(p1, at(i + 1));
    p2 = Raised(p2, at(i + 2));
    p3 = Raised(p3, at(i + 3));
  }
  for (; i < to; ++i) p0 = Raised(p0, at(i));
  float peak = Raised(Raised(p0, p1), Raised(p2, p3));
  if (first < from || end > to) peak = Raised(peak, level(0.0f));
  return peak;
}

// Highest level of a column, starting from 0; the first index alone when the column covers at
// most one index.
float ColumnPeak(Levels v, ColumnRange r) {
  if (r.Single()) return v.At(r.first);
  return PeakFromZero(v, r.first, r.end, Identity);
}

// Level at the start of a column when the window has fewer indices than columns: from its index
// towards the next, also past the window's end. Past the buffer's points there is no point to read,
// and the level there is 0, as everywhere past the data (before the first point too).
float Interpolated(Levels v, ColumnSplit::Position p) {
  const float a = v.At(p.index);
  const float b = v.At(p.index + 1);
  return float(a + (b - a) * p.fraction);
}

int Clamped(int row, const PlotGeometry& g, bool clamp) {
  if (!clamp) return row;
  return std::clamp(row, g.PlotTop(), std::max(g.PlotTop(), g.ClampBottom()));
}

// Index into a 256-entry colour table: truncated, negative values give 0, large ones 255.
int TableIndex(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 255.0f ? 255 : int(value);
}

// Lowest minimum (from 255) and highest maximum (from 0) of the (min, max) pairs [first, end) of a
// column of at least one pair; pairs outside the levels read (0, 0). Only the pairs inside are walked,
// however far the column reaches.
void PairsRange(Levels pairs, ColumnRange r, float& low, float& high) {
  const long long count = pairs.data ? ((long long)pairs.count + 1) / 2 : 0;
  const long long from = std::clamp(r.first, 0LL, count), to = std::clamp(r.end, from, count);
  low = 255.0f;
  high = 0.0f;
  for (long long k = from; k < to; ++k) {
    low = std::min(low, pairs.At(2 * k));
    high = std::max(high, pairs.At(2 * k + 1));
  }
  if (r.first < from || r.end > to) {
    low = std::min(low, 0.0f);
    high = std::max(high, 0.0f);
  }
}

// Number of points each column of an envelope spans beyond its first: ceil(N / W).
long long EnvelopeStep(unsigned n, int w) { return (n + (long long)w - 1) / w; }
// The points of an envelope column: from the column's first point over the envelope step, both ends
// included, so that neighbouring columns share a point; the last column ends at the last point.
ColumnRange EnvelopeRange(const ColumnSplit& points, int column, long long step, unsigned n) {
  const long long first = points.Start(column);
  return {first, std::min(first + step, (long long)n - 1) + 1};
}

}  // namespace

Levels LevelsOf(const NormalBuffer* buffer) {
  if (!buffer) return {};
  return {buffer->Points, buffer->Count};
}

Levels LevelsOf(const DigitalBuffer* buffer, int channel) {
  if (!buffer || channel < 0 || channel >= DigitalBuffer::ChannelCount) return {};
  return {buffer->Channels[channel], buffer->Count};
}

// ---------------------------------------------------------------------------------------------
// Geometry

ColumnSplit::ColumnSplit(double from, double to, int columns) : columns_(std::max(columns, 1)) {
  const bool whole = std::floor(from) == from && std::floor(to) == to;  // false for a NaN or infinity
  if (whole && std::fabs(from) <= FarIndex && std::fabs(to) <= FarIndex) {
    exact_ = true;
    first_ = (long long)from;
    const long long length = (long long)to - first_;
    quotient_ = length / columns_;
    remainder_ = length % columns_;
    return;
  }
  from_ = from;
  step_ = (to - from) / columns_;
}

// Exactly: c x length / columns = c x quotient + c x remainder / columns, the last part split into
// its whole and its fraction by a division that rounds down (for a reversed window too).
ColumnSplit::Position ColumnSplit::At(int column) const {
  if (exact_) {
    const long long part = (long long)column * remainder_;
    const long long whole = FloorDivision(part, columns_);
    return {first_ + (long long)column * quotient_ + whole, double(part - whole * columns_) / columns_};
  }
  const double position = step_ * column + from_;
  const double index = std::floor(position);
  if (!(index > -FarIndex && index < FarIndex)) return {HeldIndex(index), 0.0};
  return {(long long)index, position - index};
}

double PlotGeometry::ZoomPixel(double index) const {
  const double length = ZoomLength();
  if (length == 0 || !std::isfinite(length)) return NAN;
  return Left + (index - ZoomStart) / length * Columns();
}

bool PlotGeometry::ZoomX(double index, float& x) const {
  x = float(ZoomPixel(index));
  return std::isfinite(x);
}

// ---------------------------------------------------------------------------------------------
// Grid and frame

// Lines at start + k * step while they stay within end + 1 (the tolerance keeps the last line
// on the edge). Computed by multiplication, so an empty plot or a zero division count draws
// nothing instead of looping forever.
void DrawGrid(const PlotGeometry& g, int divX, int divY, uint32_t argb, LineSink& sink) {
  const int width = g.Right - g.Left;
  if (width > 0 && divX > 0) {
    const double step = double(width) / divX;
    for (int k = 0;; ++k) {
      const double x = g.Left + k * step;
      if (x > g.Right + 1.0) break;
      Segment(sink, float(x), float(g.PlotTop()), float(x), float(g.PlotBottom()), argb);
    }
  }
  const int height = g.PlotHeight();
  if (height > 0 && divY > 0) {
    const double step = double(height) / divY;
    for (int k = 0;; ++k) {
      const double y = g.PlotTop() + k * step;
      if (y > g.PlotBottom() + 1.0) break;
      Segment(sink, float(g.Left), float(y), float(g.Right), float(y), argb);
    }
  }
}

void DrawFrame(const PlotGeometry& g, uint32_t argb, LineSink& sink) {
  const float l = float(g.Left - 8), r = float(g.Right + 8);
  const float t = float(g.Top - 4), b = float(g.Bottom + 4);
  const Vec2 outline[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  sink.SetWidth(3.0f);
  sink.Draw(outline, 5, argb);
}

// ---------------------------------------------------------------------------------------------
// Mode 0 and 1: all points

void ApplyRamp(Vec2* points, int count) {
  if (count < 3) return;
  // A column is marked when its original row equals the original row before it; walking down
  // and comparing with the previous original row keeps that test on unmodified values.
  float previousOriginal = points[0].y;
  int lastUnmarked = 0;
  for (int c = 1; c < count; ++c) {
    const float original = points[c].y;
    const bool marked = c < count - 1 && original == previousOriginal;
    previousOriginal = original;
    if (marked) continue;
    if (c - lastUnmarked > 1) {
      const Vec2 a = points[lastUnmarked], b = points[c];
      for (int m = lastUnmarked + 1; m < c; ++m)
        if (a.x != b.x)
          points[m].y = (points[m].x - b.x) / (a.x - b.x) * a.y + (points[m].x - a.x) / (b.x - a.x) * b.y;
    }
    lastUnmarked = c;
  }
}

int DrawTraceLine(const PlotGeometry& g, Levels v, Scale s, uint32_t argb, Widths w, Vec2* scratch,
                  LineSink& sink) {
  const int columns = g.Columns();
  const unsigned n = v.count;
  int middle = g.PlotBottom();
  if (v.Empty() || columns <= 0 || n == 0) return middle;
  if ((unsigned)columns >= n) {
    SetWidthIfGiven(sink, w.whenWide);
    const ColumnSplit points(0, n, columns);
    const auto row = g.Rows(s.low, s.high);
    for (int c = 0; c < columns; ++c) scratch[c] = {float(g.Left + c), float(row(v.At(points.Start(c))))};
    ApplyRamp(scratch, columns);
    middle = int(scratch[columns / 2].y);
    sink.Draw(scratch, columns, argb);
    return middle;
  }
  SetWidthIfGiven(sink, w.whenNarrow);
  const long long span = EnvelopeStep(n, columns);
  const ColumnSplit points(0, n, columns);
  const auto row = g.Rows(s.low, s.high);
  for (int c = 0; c < columns; ++c) {
    const ColumnRange r = EnvelopeRange(points, c, span, n);
    float high = v.At(r.first), low = high;
    for (long long j = r.first + 1; j < r.end; ++j) {
      const float level = v.At(j);
      high = std::max(high, level);
      low = std::min(low, level);
    }
    const float x = float(g.Left + c);
    const int lowRow = row(low);
    Segment(sink, x, float(row(high)), x, float(lowRow), argb);
    if (c == columns / 2) middle = lowRow;
  }
  return middle;
}

int DrawTraceBars(const PlotGeometry& g, Levels v, Scale s, uint32_t argb, Widths w, LineSink& sink) {
  const int columns = g.Columns();
  const unsigned n = v.count;
  int middle = g.PlotBottom();
  if (v.Empty() || columns <= 0 || n == 0) return middle;
  const float bottom = float(g.PlotBottom());
  if ((unsigned)columns >= n) {
    SetWidthIfGiven(sink, w.whenWide);
    const ColumnSplit points(0, n, columns);
    const auto rowOf = g.Rows(s.low, s.high);
    for (int c = 0; c < columns; ++c) {
      const int row = rowOf(v.At(points.Start(c)));
      Segment(sink, float(g.Left + c), float(row), float(g.Left + c), bottom, argb);
      if (c == columns / 2) middle = row;
    }
    return middle;
  }
  SetWidthIfGiven(sink, w.whenNarrow);
  const long long span = EnvelopeStep(n, columns);
  const ColumnSplit points(0, n, columns);
  const auto rowOf = g.Rows(s.low, s.high);
  for (int c = 0; c < columns; ++c) {
    const ColumnRange r = EnvelopeRange(points, c, span, n);
    const int row = rowOf(PeakFromZero(v, r.first, r.end, Identity));
    Segment(sink, float(g.Left + c), float(row), float(g.Left + c), bottom, argb);
    if (c == columns / 2) middle = row;
  }
  return middle;
}

// ---------------------------------------------------------------------------------------------
// Zoomed modes

int DrawZoomLine(const PlotGeometry& g, Levels v, uint32_t argb, bool clampToPlot, float width, Vec2* scratch,
                 LineSink& sink) {
  SetWidthIfGiven(sink, width);
  const int columns = g.Columns();
  int middle = g.PlotBottom();
  if (v.Empty() || columns <= 1) return middle;
  const bool wide = columns >= g.ZoomLength();
  const ColumnSplit zoom = g.ZoomColumns();
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  for (int c = 0; c < columns; ++c) {
    const float level = wide ? Interpolated(v, zoom.At(c)) : ColumnPeak(v, RangeOf(zoom, c));
    const int row = Clamped(rowOf(level), g, clampToPlot);
    scratch[c] = {float(g.Left + c), float(row)};
    if (c == columns / 2) middle = row;
  }
  sink.Draw(scratch, columns, argb);
  return middle;
}

int DrawZoomBars(const PlotGeometry& g, Levels v, uint32_t argb, bool clampToPlot, float width,
                 LineSink& sink) {
  SetWidthIfGiven(sink, width);
  const int columns = g.Columns();
  int middle = g.PlotBottom();
  if (v.Empty() || columns <= 0) return middle;
  const float bottom = float(g.PlotBottom());
  const ColumnSplit zoom = g.ZoomColumns();
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  for (int c = 0; c < columns; ++c) {
    const int row = Clamped(rowOf(ColumnPeak(v, RangeOf(zoom, c))), g, clampToPlot);
    Segment(sink, float(g.Left + c), bottom, float(g.Left + c), float(row), argb);
    if (c == columns / 2) middle = row;
  }
  return middle;
}

int DrawMinMaxPairs(const PlotGeometry& g, Levels pairs, const int* colours, LineSink& sink) {
  const int columns = g.Columns();
  int middle = g.PlotBottom();
  if (pairs.Empty() || columns <= 0) return middle;
  const ColumnSplit zoom = g.ZoomColumns();
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  for (int c = 0; c < columns; ++c) {
    const ColumnRange r = RangeOf(zoom, c);
    float low, high;
    if (r.Single()) {
      low = pairs.At(2 * r.first);
      high = pairs.At(2 * r.first + 1);
    } else {
      PairsRange(pairs, r, low, high);
    }
    const int spread = TableIndex(std::fabs(high - low));
    const int highRow = rowOf(high);
    const float x = float(g.Left + c);
    Segment(sink, x, float(rowOf(low)), x, float(highRow), PackRGBA(colours[spread], 255));
    if (c == columns / 2) middle = highRow;
  }
  return middle;
}

int DrawDigitalMinMax(const PlotGeometry& g, Levels maxima, Levels colourIndex, const int* colours,
                      LineSink& sink) {
  const int columns = g.Columns();
  int middle = g.PlotBottom();
  if (maxima.Empty() || columns <= 0) return middle;
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  const float base = float(rowOf(1.0f));
  const ColumnSplit zoom = g.ZoomColumns();
  for (int c = 0; c < columns; ++c) {
    const ColumnRange r = RangeOf(zoom, c);
    const int row = rowOf(ColumnPeak(maxima, r));
    // The colour of the widest spread under the column, as its height is the highest maximum.
    const int index = TableIndex(ColumnPeak(colourIndex, r));
    Segment(sink, float(g.Left + c), base, float(g.Left + c), float(row), PackRGBA(colours[index], 255));
    if (c == columns / 2) middle = row;
  }
  return middle;
}

int DrawFingerBars(const PlotGeometry& g, Levels a, Levels b, float width, LineSink& sink) {
  SetWidthIfGiven(sink, width);
  const int columns = g.Columns();
  const int bottomRow = g.PlotBottom();
  if (columns <= 0) return bottomRow;
  const bool wide = columns >= g.ZoomLength();
  const float bottom = float(bottomRow);
  const ColumnSplit zoom = g.ZoomColumns();
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  for (int c = 0; c < columns; ++c) {
    const ColumnRange r = RangeOf(zoom, c);
    const ColumnSplit::Position p = zoom.At(c);
    const float levelA = wide ? Interpolated(a, p) : ColumnPeak(a, r);
    const float levelB = wide ? Interpolated(b, p) : ColumnPeak(b, r);
    const float x = float(g.Left + c);
    Segment(sink, x, bottom, x, float(rowOf(levelA)), Red);
    Segment(sink, x, bottom, x, float(rowOf(levelB)), DarkGreen);
  }
  return bottomRow;
}

int DrawDiffBars(const PlotGeometry& g, Levels ch0, Levels ch1, float offset, float width, bool maxHold,
                 LineSink& sink) {
  SetWidthIfGiven(sink, width);
  const int columns = g.Columns();
  int middle = g.PlotBottom();
  if (columns <= 0) return middle;
  const float bottom = float(g.PlotBottom());
  const uint32_t lowerColour = maxHold ? Grey : DarkGreen;
  const uint32_t upperColour = maxHold ? MaxHoldTop : BrightGreen;
  const ColumnSplit zoom = g.ZoomColumns();
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  const auto lessOffset = [offset](float level) { return level - offset; };
  for (int c = 0; c < columns; ++c) {
    const ColumnRange r = RangeOf(zoom, c);
    float e, f;
    if (r.Single()) {
      e = ch0.At(r.first) - offset;
      f = ch1.At(r.first);
    } else {
      e = PeakFromZero(ch0, r.first, r.end, lessOffset);
      f = PeakFromZero(ch1, r.first, r.end, Identity);
    }
    const float x = float(g.Left + c);
    const float rowE = float(rowOf(e));
    const float rowF = float(rowOf(f));
    if (e > f) {
      Segment(sink, x, bottom, x, rowF, DarkGreen);
      Segment(sink, x, rowF, x, rowE, Red);
    } else {
      Segment(sink, x, bottom, x, rowE, lowerColour);
      Segment(sink, x, rowE, x, rowF, upperColour);
    }
    if (c == columns / 2) middle = int(std::min(rowE, rowF));
  }
  return middle;
}

int DrawMobilV2(const PlotGeometry& g, Levels ch0, Levels ch1, Levels ch3, bool levelEdit, LineSink& sink) {
  const auto rowOf = g.Rows(ZoomScale.low, ZoomScale.high);
  const int threshold = rowOf(ch3.At(0));
  const float bottom = float(g.PlotBottom());
  sink.SetWidth(levelEdit ? 5.0f : 3.0f);
  Segment(sink, float(g.Left), float(threshold), float(g.Left + g.Columns()), float(threshold),
          levelEdit ? Yellow : White);
  sink.SetWidth(3.0f);
  for (int k = 0; k < 20; ++k) {
    const float x = float(g.Left + 10 * k);
    const float r0 = float(rowOf(ch0.At(k)));
    const int r1 = rowOf(ch1.At(k));
    const bool above = r1 < threshold;
    Segment(sink, x + 5, bottom, x + 5, r0, above ? Yellow : BrightGreen);
    const float top = float(r1);
    const Vec2 outline[5] = {{x + 2, bottom}, {x + 2, top}, {x + 8, top}, {x + 8, bottom}, {x + 2, bottom}};
    sink.Draw(outline, 5, above ? Red : Grey);
  }
  return g.PlotBottom();
}

// ---------------------------------------------------------------------------------------------
// Overlays

void DrawZoomWindow(const PlotGeometry& g, double firstIndex, double lastIndex, LineSink& sink) {
  float x1, x2;
  if (!g.ZoomX(firstIndex, x1) || !g.ZoomX(lastIndex, x2)) return;
  const float top = float(g.PlotTop()), bottom = float(g.OverlayBottom());
  const Vec2 outline[5] = {{x1, top}, {x2, top}, {x2, bottom}, {x1, bottom}, {x1, top}};
  sink.SetWidth(1.0f);
  sink.Draw(outline, 5, Aqua);
}

void DrawVertLine(const PlotGeometry& g, double index, LineSink& sink) {
  float x;
  if (!g.ZoomX(index, x)) return;
  sink.SetWidth(1.0f);
  Segment(sink, x, float(g.PlotTop()), x, float(g.OverlayBottom()), Aqua);
}

void DrawSpanLine(const PlotGeometry& g, double x1, double x2, LineSink& sink) {
  if (std::isnan(x1) || std::isnan(x2)) return;
  const double left = g.Left, right = g.Left + g.Columns();
  const double from = std::max(std::min(x1, x2), left), to = std::min(std::max(x1, x2), right);
  if (!(to > from)) return;
  const float y = float(g.PlotBottom() + 2);
  sink.SetWidth(3.0f);
  Segment(sink, float(from), y, float(to), y, Orange);
}

// ---------------------------------------------------------------------------------------------
// Colour tables

int HsvColor(double hue, double saturation, double value) {
  hue = std::fmod(hue, 360.0);
  if (hue < 0) hue += 360.0;
  saturation = std::clamp(saturation, 0.0, 1.0);
  value = std::clamp(value, 0.0, 255.0);
  const double chroma = value * saturation;
  const double h = hue / 60.0;
  const double x = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (int(h) % 6) {
    case 0:
      r = chroma;
      g = x;
      break;
    case 1:
      r = x;
      g = chroma;
      break;
    case 2:
      g = chroma;
      b = x;
      break;
    case 3:
      g = x;
      b = chroma;
      break;
    case 4:
      r = x;
      b = chroma;
      break;
    default:
      r = chroma;
      b = x;
      break;
  }
  const double m = value - chroma;
  auto byte = [](double c) { return int(std::lround(std::clamp(c, 0.0, 255.0))); };
  return byte(r + m) | byte(g + m) << 8 | byte(b + m) << 16;
}

void BuildWaterPalette(int* palette, HsvConversion hsv) {
  for (int i = 0; i < PaletteSize; ++i) palette[i] = hsv(180.0 - i * 120.0 / 255.0, i / 256.0, i);
}

void PixelPalette(const int* palette, uint32_t* pixelPalette) {
  for (int i = 0; i < PaletteSize; ++i) pixelPalette[i] = PackRGBA(palette[i], 0);
}

void BuildMinMaxColors(int* colours, HsvConversion hsv) {
  for (int i = 0; i < PaletteSize; ++i) colours[i] = hsv(120.0 - i * 120.0 / 127.0, 1.0, 255.0);
}

}  // namespace display
