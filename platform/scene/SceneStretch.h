// The presented frame stretched to a window's size (SceneStretch.cpp), reachable on its own so that
// tests can hold the processor-specific form of its passes against the portable one and feed it any
// image.
#pragma once
#include "platform/scene/Scene.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace scene {

// The forms of the stretch's row and column passes. Both give the same pixels, bit for bit; the
// AVX2 form runs only on a processor that has AVX2 (elsewhere the portable form runs instead).
enum class StretchPasses { Portable, Avx2 };

// The fastest form this processor runs.
StretchPasses FastestStretchPasses();

// Which frame pixels each window pixel shows, and their weights, for one frame size and window size.
class StretchMap;

// The presented frame stretched to a window's size, kept so that a repaint copies pixels instead
// of stretching them: made whole for a new size, then brought up to each present in the window
// areas its changed parts reach. Along an axis on which the window is as large as the frame or
// larger, a window pixel shows the frame pixel under its centre; along one on which it is smaller,
// the frame pixels it covers, weighed by the share of it each covers.
class WindowPicture {
 public:
  // The picture of the frame for a window of width x height.
  const QImage& Fit(const QImage& frame, int width, int height);
  // The frame changed in the parts: the window pixels that show them are stretched again.
  void Refresh(const QImage& frame, const std::vector<RectI>& parts);
  // Stretches the frame's pixels into the area of a window of width x height (out: its pixels, one
  // row after the other), clipped to the window. Any image: one whose pixels are not 0xAARRGGBB
  // words is converted first, one whose rows do not start on whole words is copied first; the frame's
  // own size and row length are kept to.
  static void Stretch(const QImage& frame, uint32_t* out, int width, int height, const RectI& area,
                      StretchPasses passes = FastestStretchPasses());

 private:
  // Stretches the frame into the areas of the picture, through the map for the frame's and the
  // picture's sizes (made again when either changes).
  void StretchAreas(const QImage& frame, const std::vector<RectI>& areas);

  QImage image_;
  std::shared_ptr<const StretchMap> map_;
};

}  // namespace scene
