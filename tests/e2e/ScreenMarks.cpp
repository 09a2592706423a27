/*
 * Reduces each mark's pixels to a 64-bit print so that frames can be compared mark by mark. It
 * then sorts a run of frame prints against the prints taken before and after a switch, and can
 * dump a picture as PPM. The index of each print matches the index of its mark, which
 * FirstPartDrawn and DescribeFrame rely on.
 */
#include "tests/e2e/ScreenMarks.h"

#include <fstream>

MarkPrints PrintMarks(const Picture& picture, const std::vector<Mark>& marks) {
  MarkPrints prints;
  for (const Mark& mark : marks) {
    const Area& a = mark.area;
    // Each whole 32-bit pixel is xored in, not byte by byte. The area is clipped to the picture,
    // so a mark wholly outside it keeps the starting value as its print.
    uint64_t print = 0xCBF29CE484222325u;  // FNV-1a over the mark's pixels
    for (int y = a.top; y < a.bottom && y < picture.height; ++y)
      for (int x = a.left; x < a.right && x < picture.width; ++x)
        print = (print ^ picture.At(x, y)) * 0x100000001B3u;
    prints.push_back(print);
  }
  return prints;
}

std::optional<size_t> FirstPartDrawn(const MarkPrints& before, const MarkPrints& after,
                                     const std::vector<bool>& live, const std::vector<MarkPrints>& frames) {
  for (size_t f = 0; f < frames.size(); ++f) {
    bool wholeAfter = true, wholeBefore = true;
    for (size_t m = 0; m < after.size(); ++m) {
      const bool readsAfter = frames[f][m] == after[m];
      wholeAfter = wholeAfter && readsAfter;
      // Example with marks {plain, live}: a frame reading [before, anything but after] is the old
      // screen. A frame reading [after, that same value] is neither, so it is returned. With no
      // marks every frame counts as both, so the result is none.
      wholeBefore = wholeBefore && (live[m] ? !readsAfter : frames[f][m] == before[m]);
    }
    if (!wholeAfter && !wholeBefore) return f;
  }
  return std::nullopt;
}

std::string DescribeFrame(const std::vector<Mark>& marks, const MarkPrints& before, const MarkPrints& after,
                          const MarkPrints& frame) {
  std::string text;
  for (size_t m = 0; m < marks.size(); ++m) {
    // When a mark's before and after prints are equal, it reads "new".
    const char* reads = frame[m] == after[m] ? "new" : frame[m] == before[m] ? "old" : "neither";
    text += std::string(text.empty() ? "" : ", ") + "[" + marks[m].name + "] " + reads;
  }
  return text;
}

void WritePpm(const Picture& picture, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (uint32_t pixel : picture.pixels) {
    // Only the low 24 bits are written; the top byte is dropped.
    const char rgb[3] = {char(pixel >> 16), char(pixel >> 8), char(pixel)};
    out.write(rgb, 3);
  }
}
