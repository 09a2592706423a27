// Vertex generation of the measurement display: grid, frame, trace render modes, overlays.
//
// Every routine here is a pure function of the plot geometry and the levels: it sends its
// polylines to a LineSink (the display's line object when rendering, a recorder in tests).
// Coordinates are back-buffer pixels, x to the right, y downwards.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/Log.h"
#include "engine/Buffers.h"
#include "platform/scene/Scene.h"

namespace display {

using scene::Vec2;

constexpr int ScratchPoints = 4096;  // most points one polyline holds
constexpr int PaletteSize = 256;

// Packs a class-library colour (red in the low byte) and an alpha into 0xAARRGGBB.
constexpr uint32_t PackRGBA(int colour, uint8_t alpha) { return ColorToARGB(colour, alpha); }

// What the renderers draw through: the line object's width and its polylines.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void SetWidth(float width) = 0;
  virtual float GetWidth() const = 0;
  virtual void Draw(const Vec2* points, int count, uint32_t argb) = 0;
};

// How a window of buffer indices [from, to) spreads over a plot's columns, for traces and waterfalls
// alike: column c starts at the position from + c x (to - from) / columns and covers the indices from
// its start's index up to, not including, the next column's. A window of whole indices (every window
// the views set) is split exactly in integers, so a trace and a waterfall of the same window give
// each column the same indices. A window with a fractional end, or one reaching farther than any
// buffer (FarIndex), is split in doubles; its indices are held at +-FarIndex, which read no signal
// like every index past a buffer.
class ColumnSplit {
 public:
  static constexpr double FarIndex = 0x1p61;
  // A position in the window: index + fraction, 0 <= fraction < 1.
  struct Position {
    long long index;
    double fraction;
  };
  // columns must be at least 1.
  ColumnSplit(double from, double to, int columns);
  // The index where column c starts (its first index when it covers any); c may be columns.
  long long Start(int column) const { return At(column).index; }
  Position At(int column) const;

 private:
  bool exact_ = false;
  int columns_ = 1;
  long long first_ = 0, quotient_ = 0, remainder_ = 0;  // exact: length = quotient x columns + remainder
  double from_ = 0, step_ = 0;                          // otherwise
};

// Read-only view of one row of levels; indices outside 0..count-1 read 0.
struct Levels {
  const SharedFloat* data = nullptr;
  unsigned count = 0;

  float At(long long index) const {
    return data && index >= 0 && index < (long long)count ? data[index].load(std::memory_order_relaxed)
                                                          : 0.0f;
  }
  bool Empty() const { return data == nullptr; }
};

Levels LevelsOf(const NormalBuffer* buffer);
Levels LevelsOf(const DigitalBuffer* buffer, int channel);  // empty for a bad channel

// The plot of one display for one frame. The zoom window's ends are buffer indices held as doubles:
// a window may reach as far past the buffer as any finite frequency window an operator types, and
// its width and step are worked out without overflow.
struct PlotGeometry {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int MarginTop = 0, MarginBottom = 0;
  double ZoomStart = 0, ZoomEnd = 0;

  // Plot columns, limited to what a scratch polyline holds; 0 for an empty or inverted viewport.
  int Columns() const { return std::clamp(Right - Left, 0, ScratchPoints - 1); }
  int PlotHeight() const { return Bottom - Top - MarginTop - MarginBottom; }
  int PlotTop() const { return Top + MarginTop; }
  int PlotBottom() const { return Bottom - MarginBottom; }
  // Lowest row of the overlays (zoom window, vertical line): top + plot height, so they stop
  // MarginTop short of the plot's bottom edge. A plot lower than MarginTop would put that row above
  // the plot's top edge; the overlays then shrink to the top edge instead of reaching out of the plot.
  int OverlayBottom() const { return std::max(PlotTop(), Top + PlotHeight()); }
  // Lowest row that the plot clamp allows: MarginTop above the viewport's bottom, but never below the
  // plot's bottom edge (with a bottom margin taller than the top one it would reach into it).
  int ClampBottom() const { return std::min(Bottom - MarginTop, PlotBottom()); }
  // Rows of levels on one scale, the scale's constants worked out once: Rows(low, high)(level) is
  // Row(level, low, high).
  struct RowScale {
    int top;
    PixelYScale y;
    int operator()(float level) const { return top + y(level); }
  };
  RowScale Rows(float low, float high) const { return {PlotTop(), PixelYScale(PlotHeight(), low, high)}; }
  int Row(float level, float low, float high) const { return Rows(low, high)(level); }

  double ZoomLength() const { return ZoomEnd - ZoomStart; }
  // The zoom window over the plot's columns; needs Columns() > 0.
  ColumnSplit ZoomColumns() const { return ColumnSplit(ZoomStart, ZoomEnd, Columns()); }
  // x of a buffer index under the zoom window, in double (it may lie far off the plot); NaN when the
  // window is empty or its width no finite number.
  double ZoomPixel(double index) const;
  // The same as a float; false when there is none or it lies beyond a float's range.
  bool ZoomX(double index, float& x) const;
};

// Level range of a render: the buffer scale or the zoom scale 0..255.
struct Scale {
  float low = 0.0f, high = 255.0f;
};
constexpr Scale ZoomScale{0.0f, 255.0f};

// Width changes a renderer makes; 0 keeps the width in force.
struct Widths {
  float whenWide = 0.0f;    // columns >= points (or >= zoom length)
  float whenNarrow = 0.0f;  // columns < points
};

// Background grid and the frame around the viewport.
void DrawGrid(const PlotGeometry& g, int divX, int divY, uint32_t argb, LineSink& sink);
void DrawFrame(const PlotGeometry& g, uint32_t argb, LineSink& sink);

// Ramp step: columns that repeat the row of the column before them take the row of the straight
// line between their unmarked neighbours. First and last column are never marked.
void ApplyRamp(Vec2* points, int count);

// Mode 0: line over all points. Returns the row at the middle column.
int DrawTraceLine(const PlotGeometry& g, Levels v, Scale s, uint32_t argb, Widths w, Vec2* scratch,
                  LineSink& sink);
// Mode 1: bars over all points.
int DrawTraceBars(const PlotGeometry& g, Levels v, Scale s, uint32_t argb, Widths w, LineSink& sink);
// Mode 2: line over the zoom window, zoom scale.
int DrawZoomLine(const PlotGeometry& g, Levels v, uint32_t argb, bool clampToPlot, float width, Vec2* scratch,
                 LineSink& sink);
// Mode 3: bars over the zoom window, zoom scale.
int DrawZoomBars(const PlotGeometry& g, Levels v, uint32_t argb, bool clampToPlot, float width,
                 LineSink& sink);
// Mode 6 on a trace of (min, max) pairs.
int DrawMinMaxPairs(const PlotGeometry& g, Levels pairs, const int* colours, LineSink& sink);
// Mode 6 on a digital buffer: maxima channel and colour-index channel.
int DrawDigitalMinMax(const PlotGeometry& g, Levels maxima, Levels colourIndex, const int* colours,
                      LineSink& sink);
// Mode 7: fingerprint double bars.
int DrawFingerBars(const PlotGeometry& g, Levels a, Levels b, float width, LineSink& sink);
// Modes 9 (difference) and 10 (max hold).
int DrawDiffBars(const PlotGeometry& g, Levels ch0, Levels ch1, float offset, float width, bool maxHold,
                 LineSink& sink);
// Mode 11: 20 band columns with a threshold line.
int DrawMobilV2(const PlotGeometry& g, Levels ch0, Levels ch1, Levels ch3, bool levelEdit, LineSink& sink);

// Zoom-window outline around a centre index range, and the vertical line, from the plot's top edge
// down to OverlayBottom.
void DrawZoomWindow(const PlotGeometry& g, double firstIndex, double lastIndex, LineSink& sink);
void DrawVertLine(const PlotGeometry& g, double index, LineSink& sink);
// Horizontal span line from x1 to x2 just under the plot, clipped to the plot's columns; nothing when
// no part of it lies over the plot (or an end is not a number).
void DrawSpanLine(const PlotGeometry& g, double x1, double x2, LineSink& sink);

// Colour tables (class-library colours).
// Hue in degrees, saturation 0..1, value 0..255 -> class-library colour.
using HsvConversion = int (*)(double hue, double saturation, double value);
int HsvColor(double hue, double saturation, double value);
void BuildWaterPalette(int* palette, HsvConversion hsv = HsvColor);
void BuildMinMaxColors(int* colours, HsvConversion hsv = HsvColor);

// Waterfall picture: bitmap row r shows the ring row of age r (oldest at the top); the last
// bitmap row keeps the background. Pixels and pixelPalette are 0x00RRGGBB words
// (see PixelPalette). Picture column c shows row column from + c.
template <class RowOfAge>
void FillWaterfall(uint32_t* pixels, int width, int rows, int rowLength, int from,
                   const uint32_t* pixelPalette, RowOfAge rowOfAge);
// The same for a picture of `width` columns that shows the `spanned` row columns from `from` on:
// when it has fewer columns than it spans, column c shows the highest level of the row columns that
// ColumnSplit gives it, the ones a trace's column covers, so that a signal in any of them shows.
template <class RowOfAge>
void FillWaterfall(uint32_t* pixels, int width, int spanned, int rows, int rowLength, int from,
                   const uint32_t* pixelPalette, RowOfAge rowOfAge);

// A palette of class-library colours as 0x00RRGGBB bitmap words.
void PixelPalette(const int* palette, uint32_t* pixelPalette);

// Palette index of a waterfall value (levels scaled to 0..1).
inline int WaterIndex(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return int(value * 255.0f);
}

// Highest level of the row columns [first, end) that lie inside the row, from 0 (columns outside the
// row read 0; a NaN is never higher).
inline float WaterPeak(const SharedFloat* row, int rowLength, long long first, long long end) {
  const long long from = std::max(first, 0LL), to = std::min(end, (long long)rowLength);
  float peak = 0.0f;
  for (long long i = from; i < to; ++i) {
    const float v = row[i].load(std::memory_order_relaxed);
    if (v > peak) peak = v;
  }
  return peak;
}

template <class RowOfAge>
void FillWaterfall(uint32_t* pixels, int width, int spanned, int rows, int rowLength, int from,
                   const uint32_t* pixelPalette, RowOfAge rowOfAge) {
  if (spanned <= width) return FillWaterfall(pixels, width, rows, rowLength, from, pixelPalette, rowOfAge);
  // Columns of the picture whose row columns lie wholly outside the row read level 0.
  const ColumnSplit split(from, double(from) + spanned, width);
  for (int r = 0; r + 1 < rows; ++r) {
    const SharedFloat* row = rowOfAge(r);
    uint32_t* out = pixels + (long long)r * width;
    if (!row) {
      std::fill(out, out + width, pixelPalette[0]);
      continue;
    }
    long long start = split.Start(0);
    for (int c = 0; c < width; ++c) {
      const long long next = split.Start(c + 1);
      out[c] = pixelPalette[WaterIndex(WaterPeak(row, rowLength, start, next))];
      start = next;
    }
  }
}

template <class RowOfAge>
void FillWaterfall(uint32_t* pixels, int width, int rows, int rowLength, int from,
                   const uint32_t* pixelPalette, RowOfAge rowOfAge) {
  // Columns of the picture that lie inside the row; the others read level 0.
  const int first = std::clamp(-from, 0, width);
  const int end = std::clamp(rowLength - from, first, width);
  for (int r = 0; r + 1 < rows; ++r) {
    const SharedFloat* row = rowOfAge(r);
    uint32_t* out = pixels + (long long)r * width;
    if (!row) {
      std::fill(out, out + width, pixelPalette[0]);
      continue;
    }
    std::fill(out, out + first, pixelPalette[0]);
    for (int i = first; i < end; ++i)
      out[i] = pixelPalette[WaterIndex(row[from + i].load(std::memory_order_relaxed))];
    std::fill(out + end, out + width, pixelPalette[0]);
  }
}

}  // namespace display
