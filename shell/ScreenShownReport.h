// With RT_REPORT_SCREENS set, stderr gets one line "screen N shown" for each switch of a main button
// (N: the button), once the idle loop has run the messages the switch left (its controls' paints)
// and presented the new screen's frame: the state that a test of the whole program on a display
// waits for before it reads the screen.
#pragma once

class ScreenShownReport {
 public:
  ScreenShownReport();
  // A main button's switch has been handled.
  void Switched(int button);
  // An idle pass has presented its frame.
  void IdlePassDone();

 private:
  bool enabled_ = false;
  int button_ = 0;  // the switch not reported yet (0: none)
  int passes_ = 0;  // idle passes since that switch
};
