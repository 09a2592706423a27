// What a display's plot shows in the back buffer, read pixel by pixel.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/DirectXBase.h"
#include "display/Display.h"

namespace plotpixels {

// How high the trace drawn in a display's plot stands in each column (from the plot's left edge): the
// rows from the plot's bottom edge up to the column's topmost pixel off the background.
inline std::vector<int> TraceHeights(const StdDisplay& d) {
  const int left = d.ViewPort.left, right = d.ViewPort.right;
  const int top = d.ViewPort.top + d.MarginTop, bottom = d.ViewPort.bottom - d.MarginBottom;
  auto pixel = [](int x, int y) { return xBase->Device->PixelAt(x, y) & 0xFFFFFF; };
  const uint32_t background = pixel(left + 5, top - 2);
  std::vector<int> heights;
  for (int x = left; x < right; ++x) {
    int y = top + 1;
    while (y < bottom && pixel(x, y) == background) ++y;
    heights.push_back(bottom - y);
  }
  return heights;
}

// The column (from the plot's left edge) of the highest point of the trace drawn in a display's plot:
// the middle of the columns whose topmost pixel off the background stands highest.
inline double HighestTraceColumn(const StdDisplay& d) {
  const std::vector<int> heights = TraceHeights(d);
  const int highest = *std::max_element(heights.begin(), heights.end());
  const long first = std::find(heights.begin(), heights.end(), highest) - heights.begin();
  const long last = heights.rend() - std::find(heights.rbegin(), heights.rend(), highest) - 1;
  return (first + last) / 2.0;
}

}  // namespace plotpixels
