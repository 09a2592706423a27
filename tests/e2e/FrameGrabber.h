// Grabs a rectangle of an X display's root window as the X server shows it: over the shared-memory
// extension where the server offers it (a grab then takes a fraction of a millisecond), else
// through the plain image request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/ScreenMarks.h"

class FrameGrabber {
 public:
  // area: in root window pixels.
  FrameGrabber(const std::string& display, Area area);
  ~FrameGrabber();
  FrameGrabber(const FrameGrabber&) = delete;
  FrameGrabber& operator=(const FrameGrabber&) = delete;

  // The display is open and an image of the area can be taken.
  bool Ready() const { return image_ != nullptr; }
  // Fills picture with the area's pixels as shown now (0x00RRGGBB); false when the grab failed.
  bool Grab(Picture& picture);

 private:
  struct Shared;
  void* display_ = nullptr;   // Display*
  void* image_ = nullptr;     // XImage*
  Shared* shared_ = nullptr;  // the shared-memory segment, when used
  Area area_;
};
