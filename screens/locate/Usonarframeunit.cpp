/*
 * Builds the sonar locate view on the shared probe-locate frame. The base supplies the thread
 * slot, display and buffer, and this class supplies the sonar thread, its centre frequency and the
 * controls around it. The "Auto Tracking" panel toggles tracking on the running thread and starts
 * a 300 ms timer that blinks the panel's caption. Each path that ends tracking, the thread or the
 * view stops the timer and restores the caption colour. The setup panel's two bars load their
 * values from EEPROM under the hardware lock, and each change pushes clock and sensitivity to the
 * thread.
 */
#include "screens/locate/Usonarframeunit.h"

#include <string>

#include "device/InOut.h"
#include "display/Display.h"
#include "engine/SonarThreads.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "base/Globals.h"
#include "base/HardwareLockGuard.h"
#include "base/PanelColours.h"

namespace {

// Bars sit at x 90, to the right of the 80-wide labels that MakeLabel places at x 8; a label and a
// bar made with the same top share a row.
TTrackBar* MakeBar(TWinControl* parent, int min, int max, int position, int top) {
  auto* bar = new TTrackBar(parent);
  bar->SetParent(parent);
  bar->SetMin(min);
  bar->SetMax(max);
  bar->SetPosition(position);
  bar->SetBounds(90, top, 230, 30);
  return bar;
}

// The label is shifted 6 pixels below its row's top, so it sits beside the bar made with the same
// top.
TLabel* MakeLabel(TWinControl* parent, const std::string& caption, int top) {
  auto* label = new TLabel(parent);
  label->SetParent(parent);
  label->SetCaption(caption);
  label->SetBounds(8, top + 6, 80, 20);
  return label;
}

}  // namespace

TUSonarFrame::TUSonarFrame(TComponent* AOwner) : TProbeLocateFrame(AOwner, "TUSonarFrame", 400) {
  Guard("TUSonarFrame", [&] {
    SetBounds(0, 0, 813, 147);
    CreateDisplays();
    UpdateFromIni();
    Panel1 = AddPanel("Auto Tracking on/off", 28, 32);
    // Mouse down toggles tracking. Any mouse move over the panel, with or without a button held,
    // restores the released look through the mouse-up handler.
    Panel1->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) {
      OnTrackingPanelMouseDown(s);
    };
    Panel1->OnMouseMove = [this](TObject* s, TShiftState, int, int) { OnTrackingPanelMouseUp(s); };
    CreateSetupPanel();
    // The timer stays off until tracking is switched on; each 300 ms tick flips the caption
    // colour.
    Timer2 = new TTimer(this);
    Timer2->SetEnabled(false);
    Timer2->SetInterval(300);
    Timer2->OnTimer = [this](TObject* s) { OnTimer2(s); };
    Button1 = AddHiddenButton("Test", [this](TObject* s) { OnTestButClick(s); });
    Edit1 = AddHidden<TEdit>();
  });
}

TUSonarFrame::~TUSonarFrame() {
  Guard("~TUSonarFrame", [&] {
    // The thread was created with MainDisplay(), so it is stopped before the displays and buffers
    // it draws into are destroyed.
    OnSonarThreadTerminate(nullptr);
    KillDisplays();
    KillBuffers();
  });
}

void TUSonarFrame::CreateDisplays() {
  Guard("CreateDisplays", [&] {
    // The point window 0..400 matches the 400 points passed to the base constructor.
    StdDisplay& display = AddDisplay({.title = "Sonar Locate",
                                      .viewport = {20, 10, 640, 360},
                                      .gridX = 10,
                                      .gridY = 8,
                                      .renderMode = 2,
                                      .buffer = buffer_.get(),
                                      .window = PointWindow{0, 400},
                                      .symbols = ViewSymbols});
    display.GenerateText();
    display.Commands->AddCommand(0, 2, 0x0000FF, 3);
  });
}

void TUSonarFrame::CreateSetupPanel() {
  SetupPanel = AddHidden<TPanel>();
  SetupPanel->SetBounds(304, 24, 333, 81);
  TrackBar1 = MakeBar(SetupPanel, 0, 255, 127, 4);
  TrackBar2 = MakeBar(SetupPanel, 150, 190, 168, 42);
  Label1 = MakeLabel(SetupPanel, "Empfindl.", 4);
  Label2 = MakeLabel(SetupPanel, "Takt", 42);
  TrackBar1->OnChange = [this](TObject* s) { OnTrackBar1Change(s); };
  TrackBar2->OnChange = [this](TObject* s) { OnTrackBar1Change(s); };
}

SonarThread* TUSonarFrame::Sonar() const { return static_cast<SonarThread*>(slot_.Thread()); }

ProbeThreadBase* TUSonarFrame::MakeThread(double frequency) {
  return new SonarThread(MainDisplay(), frequency);
}

// Without program settings, the probe is asked for 0 Hz.
double TUSonarFrame::ProbeFrequency() const { return GlobalIOSettings ? GlobalIOSettings->Center : 0.0; }

void TUSonarFrame::LabelFrequency(double frequency) {
  SonarThread::LabelSweep(MainDisplay(), frequency, Buffer().Count);
}

void TUSonarFrame::OnThreadEnded() {
  // A thread that has ended leaves no tracking to blink for, so the timer stops and the caption
  // returns to its normal colour.
  Timer2->SetEnabled(false);
  Panel1->Font()->SetColor(clScrollBar);
}

void TUSonarFrame::LeaveView() {
  // The blink ends with the view, the caption in its own colour: a blink stopped in its red phase
  // would show a red caption over the next visit's untracked thread.
  Timer2->SetEnabled(false);
  Panel1->Font()->SetColor(clScrollBar);
  TProbeLocateFrame::LeaveView();
}

void TUSonarFrame::OnTrackingPanelMouseDown(TObject*) {
  Guard("OnTrackingPanelMouseDown", [&] {
    Panel1->SetColor(panel_colours::Pressed);
    SonarThread* thread = Sonar();
    if (!thread) return;
    // The new state is the inverse of the thread's current one, and the timer follows it, so it
    // blinks only while tracking is on.
    const bool tracking = !thread->AutoTracking();
    thread->SetGraphCommands(tracking);
    Timer2->SetEnabled(tracking);
    // Tracking off too: a blink stopped in its red phase would leave the caption red.
    Panel1->Font()->SetColor(clScrollBar);
  });
}

void TUSonarFrame::OnTrackingPanelMouseUp(TObject*) {
  Guard("OnTrackingPanelMouseUp", [&] {
    Panel1->SetColor(panel_colours::Released);
    Panel1->Font()->SetColor(clScrollBar);
  });
}

void TUSonarFrame::OnTimer2(TObject*) {
  Guard("OnTimer2", [&] {
    // Odd counts show red and even counts the normal colour: blink_ 1 is red and 2 is normal, so
    // one full blink takes 600 ms at 300 ms per tick.
    ++blink_;
    Panel1->Font()->SetColor(blink_ % 2 ? TColor(locate_colours::BlinkRed) : clScrollBar);
  });
}

// The bars take the stored values as they are, 0 and 255 included (the clock bar keeps them within
// its range). A cell that cannot be read leaves its bar as it was.
void TUSonarFrame::LoadCell(TTrackBar* bar, uint8_t cell) {
  uint8_t value = 0;
  bool ok = false;
  {
    // The lock is held only for the read. With no IOCtrl the read is not tried and counts as
    // failed.
    HardwareLockGuard lock;
    ok = IOCtrl && IOCtrl->ReadEEPromByte(cell, &value);
  }
  if (!ok) {
    // A failed read marks the link as down.
    LinkUp = 0;
    return;
  }
  bar->SetPosition(value);
}

void TUSonarFrame::ShowSetupPanel() {
  Guard("ShowSetupPanel", [&] {
    SetupPanel->SetVisible(true);
    // While updating_ is set, OnTrackBar1Change passes false as its last argument. ProcessMessages
    // runs before updating_ is cleared, so change events still queued from the loads see it set.
    updating_ = true;
    LoadCell(TrackBar1, SensitivityCell);
    LoadCell(TrackBar2, ClockCell);
    if (Application) Application->ProcessMessages();
    updating_ = false;
  });
}

void TUSonarFrame::OnTrackBar1Change(TObject* Sender) {
  Guard("OnTrackBar1Change", [&] {
    SonarThread* thread = Sonar();
    if (!thread) return;
    // Both bars share this handler, and only the moved bar's label shows the new value. With no
    // thread running, even the label stays as it was.
    if (Sender == TrackBar1) Label1->SetCaption(std::to_string(TrackBar1->Position()));
    if (Sender == TrackBar2) Label2->SetCaption(std::to_string(TrackBar2->Position()));
    // Clock goes first, then sensitivity; both bar ranges, 0..255 and 150..190, fit in a byte.
    thread->SetParameters(uint8_t(TrackBar2->Position()), uint8_t(TrackBar1->Position()), !updating_);
  });
}

namespace {
std::string Flags(bool result, bool ok) {
  // Returns two padded words, e.g. "true   false   " for a call that returned true with ok false.
  return std::string(result ? "true   " : "false   ") + (ok ? "true   " : "false   ");
}
}  // namespace

void TUSonarFrame::OnTestButClick(TObject*) {
  Guard("OnTestButClick", [&] {
    if (!IOCtrl) return;
    // The LED count is taken before the increment, and the count wraps after 32: the press at 32
    // lights 32 LEDs and resets the count to 16.
    const int leds = testCount_++;
    if (testCount_ > LastTestCount) testCount_ = FirstTestCount;
    HardwareLockGuard lock;
    bool ok = false;
    const bool shown = IOCtrl->SetLedBar(leds, ok);
    std::string text = Flags(shown, ok);
    // The digits are cleared only on the first press.
    if (!testedOnce_) {
      testedOnce_ = true;
      bool cleared = false;
      IOCtrl->ClearDigits(cleared);
    }
    ok = false;
    // The value uses the count after the increment: the press at count 16 lights 16 LEDs and shows
    // 0.17, and the press at 32 shows 0.16.
    const bool valued = IOCtrl->ShowValue(ok, testCount_ * 0.01);
    text += Flags(valued, ok);
    // The title carries four flags: the LED bar's result and ok, then the value's result and ok.
    MainDisplay()->SetTitle(text);
  });
}
