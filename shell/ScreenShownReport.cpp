#include "shell/ScreenShownReport.h"

#include <cstdio>
#include <cstdlib>

ScreenShownReport::ScreenShownReport() : enabled_(std::getenv("RT_REPORT_SCREENS") != nullptr) {}

void ScreenShownReport::Switched(int button) {
  if (!enabled_) return;
  button_ = button;
  passes_ = 0;
}

void ScreenShownReport::IdlePassDone() {
  // The first pass may come before the loop has run the paints that the switch posted; the loop
  // runs every posted message before the second.
  if (button_ == 0 || ++passes_ < 2) return;
  std::fprintf(stderr, "screen %d shown\n", button_);
  std::fflush(stderr);
  button_ = 0;
}
