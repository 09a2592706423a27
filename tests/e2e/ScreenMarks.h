// The parts of a window that tell one screen from another ("marks"), and the check that a screen is
// shown whole: every frame the display showed while the screen was entered shows either none of
// the new screen's marks (it is still the previous screen) or all of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Area {
  int left, top, right, bottom;
};

// Pixels 0x00RRGGBB, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const Picture&) const = default;
};

// A part of a window that the screen after a switch shows as it is as long as it is shown. Before the
// switch a live display may lie under it (live).
struct Mark {
  const char* name;
  Area area;
  bool live = false;
};

// One print per mark: equal prints mean equal pixels there.
using MarkPrints = std::vector<uint64_t>;
MarkPrints PrintMarks(const Picture& picture, const std::vector<Mark>& marks);

// The first frame that is neither the screen before the click nor the one after it whole, given the
// prints before the click, the settled prints after the switch and those of the frames shown in
// between. A frame shows the screen after the switch whole when every mark reads as after it; it
// shows the screen before when every mark reads as before and none as after. A mark over a live
// display before the click (live[m]) reads anything on that screen but its print after the switch.
// Its index, or none when every frame was one screen or the other.
std::optional<size_t> FirstPartDrawn(const MarkPrints& before, const MarkPrints& after,
                                     const std::vector<bool>& live, const std::vector<MarkPrints>& frames);

// How each mark of a frame reads: "[name] new", "[name] old" or "[name] neither".
std::string DescribeFrame(const std::vector<Mark>& marks, const MarkPrints& before, const MarkPrints& after,
                          const MarkPrints& frame);

// Writes the picture as a binary PPM file (for a person to look at a failing frame).
void WritePpm(const Picture& picture, const std::string& file);
