/*
 * Runs the field-locate view. It holds one 400-point buffer and one display on channel 9. Entering
 * the view labels the display and starts a FieldLocateThread at the IO settings' centre frequency;
 * leaving it stops that thread through OnFieldThreadTerminate(nullptr). The panel toggles the
 * thread's auto tracking, and while tracking is on, Timer1 blinks the panel font every 300 ms.
 * Hidden service controls stop the thread and then write device settings directly, each under the
 * hardware lock.
 */
#include "screens/locate/Ufieldlocateframeunit.h"

#include "device/InOut.h"
#include "display/Display.h"
#include "engine/Buffers.h"
#include "engine/FieldLocateThreads.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "base/Globals.h"
#include "base/HardwareLockGuard.h"

namespace {
// The life-cycle operations of this view report their bare names.
TLocateModeFrame::ReportTexts BareNames() {
  // Maps each operation name to itself, so every log entry of this view carries its bare name.
  TLocateModeFrame::ReportTexts texts;
  for (const char* name : {"TFieldLocateFrame", "~TFieldLocateFrame", "UpdateSkin", "UpdateFromIni", "Enter",
                           "Leave", "CreateBuffers", "KillBuffers", "CreateDisplays", "KillDisplays"})
    texts[name] = name;
  return texts;
}
}  // namespace

TFieldLocateFrame::TFieldLocateFrame(TComponent* AOwner)
    : TLocateModeFrame(AOwner, "TFieldLocateFrame", BareNames()) {
  Guard("TFieldLocateFrame", [&] {
    SetBounds(0, 0, 775, 136);
    // Buffers come before displays, because the display is built on buffer_. The INI settings
    // follow once the display exists.
    CreateBuffers();
    CreateDisplays();
    UpdateFromIni();
    Panel1 = AddPanelButton(
        "Auto Tracking on/off", 28, 32, [this](TObject* s) { OnTrackingPanelMouseDown(s); },
        [this](TObject* s) { OnTrackingPanelMouseUp(s); });
    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    // One blink phase every 300 ms while tracking is on.
    Timer1->SetInterval(300);
    Timer1->OnTimer = [this](TObject* s) { OnTimer1(s); };
    CreateHiddenControls();
  });
}

TFieldLocateFrame::~TFieldLocateFrame() {
  Guard("~TFieldLocateFrame", [&] {
    // The thread stops before the displays and buffers it writes to are released.
    slot_.Stop();
    KillDisplays();
    KillBuffers();
  });
}

void TFieldLocateFrame::CreateBuffers() {
  Guard("CreateBuffers", [&] {
    // 400 points over 400e6 to 420e6, that is 20e6 / 400 = 50 kHz per point.
    buffer_ = std::make_shared<DigitalBuffer>(400);
    buffer_->SetRange(400e6, 420e6, 0, 255);
  });
}

void TFieldLocateFrame::KillBuffers() {
  Guard("KillBuffers", [&] { buffer_.reset(); });
}

void TFieldLocateFrame::CreateDisplays() {
  Guard("CreateDisplays", [&] {
    // Shows channel 9 of the buffer across all 400 points.
    StdDisplay& display = AddDisplay({.title = "Field Locate",
                                      .viewport = {20, 10, 640, 360},
                                      .gridX = 10,
                                      .gridY = 8,
                                      .renderMode = 2,
                                      .buffer = buffer_.get(),
                                      .channel = 9,
                                      .window = PointWindow{0, 400},
                                      .symbols = ViewSymbols});
    display.GenerateText();
  });
}

// The service controls exist but are never shown.
void TFieldLocateFrame::CreateHiddenControls() {
  // The 0..255 range matches the uint8_t written to the sound pot.
  TrackBar1 = AddHidden<TTrackBar>();
  TrackBar1->SetMin(0);
  TrackBar1->SetMax(255);
  TrackBar1->SetPosition(0);
  TrackBar1->OnChange = [this](TObject* s) { OnTrackBar1Change(s); };
  CB1 = AddHidden<TCheckBox>();
  CB1->SetCaption("Tracking");
  CB1->OnClick = [this](TObject* s) { OnCB1Click(s); };
  Button1 = AddHiddenButton("Click", [this](TObject* s) { OnClickButClick(s); });
}

FieldLocateThread* TFieldLocateFrame::Thread() const {
  // Null when no thread runs. The cast holds because StartFieldThread is the only place that
  // starts a thread in slot_.
  return static_cast<FieldLocateThread*>(slot_.Thread());
}

void TFieldLocateFrame::StartFieldThread(double frequency) {
  Guard("StartFieldThread", [&] {
    StdDisplay* display = MainDisplay();
    auto* thread = new FieldLocateThread();
    thread->Buffer = buffer_.get();
    thread->Display = display;
    thread->Hold(buffer_);
    // Through Hold, the thread also receives the buffer and the first display of the view.
    thread->Hold(Displays().front());
    thread->StartFrequency = frequency;
    slot_.Start(thread, [this](IOThreadBase* ended) { OnFieldThreadTerminate(ended); });
  });
}

// The slot has cleared LinkUp on a thread failure and forgotten a thread that ended by itself.
void TFieldLocateFrame::OnFieldThreadTerminate(TObject* Sender) {
  Guard("OnFieldThreadTerminate", [&] {
    // A non-null Sender is a thread that ended by itself, so only the blinking stops. A null
    // Sender is a call from the view itself, and the running thread is stopped.
    if (Sender)
      Timer1->SetEnabled(false);  // no thread, no tracking to blink for
    else
      slot_.Stop();
  });
}

void TFieldLocateFrame::EnterView() {
  // With no IO settings, the sweep starts at 0.
  const double frequency = GlobalIOSettings ? GlobalIOSettings->Center : 0.0;
  // Labelled as the thread's sweeps will be, so that the first frame shows the labels.
  FieldLocateThread::LabelSweep(MainDisplay(), frequency, buffer_ ? buffer_->Count : 0);
  StartFieldThread(frequency);
  // Each entry begins with tracking off, graph commands off and no blinking.
  if (FieldLocateThread* thread = Thread()) thread->SetGraphCommands(false);
  Timer1->SetEnabled(false);
  Panel1->Font()->SetColor(clScrollBar);
}

void TFieldLocateFrame::LeaveView() {
  Timer1->SetEnabled(false);
  // A null Sender makes this call stop the thread.
  OnFieldThreadTerminate(nullptr);
}

bool TFieldLocateFrame::RestoreDevice() {
  if (!IOCtrl) return true;
  HardwareLockGuard lock;
  // The speaker call runs only if the volume call succeeded.
  return DeviceCall(IOCtrl->VolumeDown(100)) &&
         DeviceCall(IOCtrl->SetAudioSpeaker(true, true, true, true, false, false, false));
}

void TFieldLocateFrame::OnTrackingPanelMouseDown(TObject*) {
  Guard("OnTrackingPanelMouseDown", [&] {
    FieldLocateThread* thread = Thread();
    if (!thread) return;
    // The new state is the inverse of the thread's current one; with no thread, a press does
    // nothing.
    const bool tracking = !thread->AutoTracking();
    thread->SetGraphCommands(tracking);
    Timer1->SetEnabled(tracking);
    // The font is reset on every press; while tracking is on, Timer1 then alternates it.
    Panel1->Font()->SetColor(clScrollBar);
  });
}

void TFieldLocateFrame::OnTrackingPanelMouseUp(TObject*) {
  Guard("OnTrackingPanelMouseUp", [&] { Panel1->Font()->SetColor(clScrollBar); });
}

void TFieldLocateFrame::OnTimer1(TObject*) {
  Guard("OnTimer1", [&] {
    ++blink_;
    // Odd counts show the blink red, even counts the normal colour: one full cycle takes 600 ms.
    Panel1->Font()->SetColor(blink_ % 2 ? TColor(locate_colours::BlinkRed) : clScrollBar);
  });
}

void TFieldLocateFrame::OnTrackBar1Change(TObject*) {
  Guard("OnTrackBar1Change", [&] {
    // The thread is stopped first and stays stopped after the pot is written.
    OnFieldThreadTerminate(nullptr);
    if (!IOCtrl) return;
    HardwareLockGuard lock;
    // The bar position, 0 to 255, is written to one side of the sound pot.
    DeviceCall(IOCtrl->WriteDualPot(I2CAddr::SoundPot, false, uint8_t(TrackBar1->Position())));
  });
}

void TFieldLocateFrame::OnCB1Click(TObject*) {
  Guard("OnCB1Click", [&] {
    // The checkbox sets the graph commands directly, without the timer or the panel colour.
    if (FieldLocateThread* thread = Thread()) thread->SetGraphCommands(CB1->Checked());
  });
}

// The results of these calls are not looked at: a service set-up, not an operation of the view.
void TFieldLocateFrame::OnClickButClick(TObject*) {
  Guard("OnClickButClick", [&] {
    OnFieldThreadTerminate(nullptr);
    if (!IOCtrl) return;
    HardwareLockGuard lock;
    IOCtrl->SetAudioSpeaker(true, false, false, false, false, false, true);
    IOCtrl->WriteSoundPCA9539(135);
    IOCtrl->SetSoundProcVolume(160);
    IOCtrl->WriteDualPot(I2CAddr::SoundPot, true, 167);
    IOCtrl->SetIFBandwidth(3);
    IOCtrl->SetFrequency(GlobalIOSettings ? GlobalIOSettings->Center : 0.0);
  });
}
