/*
 * Implements the analyser views' shared behaviour around two sweep threads: a detail sweep for
 * spans of 10 MHz or less and an overview sweep above that, switched whenever the span crosses
 * that limit. The free functions in namespace analyser turn centre, span and pointer positions
 * into trace-point windows and back; the frame uses them for zoom windows, searches and drags.
 * Enter (StartWork) composes the screen, parents the control frames and starts the sweep that fits
 * the span. Leave (StopWork) stops both threads, silences the speaker and writes centre and span
 * back to the settings. aThread_ and wThread_ are non-null only while their sweep is live, and
 * most handlers use them to tell which mode is active.
 */
#include "screens/analyser/AnalyserViewBase.h"

#include <algorithm>
#include <cmath>

#include "device/InOut.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "display/DisplayIni.h"
#include "engine/Search.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/analyser/Updownframeunit.h"
#include "screens/analyser/Volumeframeunit.h"
#include "base/Globals.h"
#include "base/Guard.h"
#include "base/HardwareLockGuard.h"
#include "base/IniService.h"
#include "base/Language.h"
#include "base/RangeDef.h"

namespace analyser {

// Centres the window on point 500 of the 1000-point detail trace. For example, 2 MHz gives 200
// points, so the window is 400..600; 10 MHz or more is capped at 1000 points, giving 0..1000.
Window DetailWindow(double spanMHz, DetailCount count) {
  const double points = count == DetailCount::SpanTimes100 ? spanMHz * 100 : spanMHz * 0.1 * 1000;
  // At least one point: below 10 kHz the window would be empty, a zoom of no width, a waterfall of none.
  const int n = points >= 1.0 ? int(std::min(points, double(DetailPoints))) : 1;
  Window w;
  w.From = 500 - n / 2;
  w.To = w.From + n;
  return w;
}

// Converts to Hz for ClampFrequency and back to MHz.
double TunedCentre(double centreMHz) { return ClampFrequency(centreMHz * 1e6) / 1e6; }

// At 100 points per MHz, a typed centre of 15005 MHz tuned to 15000 MHz gives 500 points. An
// infinite centre makes the difference NaN, and that also yields 0.
double DetailOffset(double centreMHz) {
  constexpr double PointsPerMhz = 100.0;
  const double offset = (centreMHz - TunedCentre(centreMHz)) * PointsPerMhz;
  return std::isfinite(offset) ? offset : 0.0;
}

double HeardOffset(double draggedHz, double centreMHz) {
  // DragPoints / 2 is integer 1500, so the reach is 1500 × 10 kHz = 15 MHz in Hz.
  constexpr double Reach = DragPoints / 2 * 10000.0;
  // A drag showing 100.5 MHz about a 100 MHz centre gives +500000 Hz.
  const double offset = draggedHz - TunedCentre(centreMHz) * 1e6;
  if (std::isnan(offset)) return 0.0;
  return std::clamp(offset, -Reach, Reach);
}

Window Shifted(const Window& window, double offset) {
  return Window{window.From + offset, window.To + offset};
}

int HeldOffset(double offset) {
  // 2^20 = 1048576 points; NaN maps to 0 before the clamp, because clamp cannot order it.
  constexpr double Held = 1 << 20;
  if (std::isnan(offset)) return 0;
  return int(std::clamp(std::round(offset), -Held, Held));
}

int DetailShift(double centreMHz) { return HeldOffset(DetailOffset(centreMHz)); }

Window OverviewWindow(double startMHz, double stopMHz) {
  // OverviewGridWindow takes Hz.
  return OverviewGridWindow(startMHz * 1e6, stopMHz * 1e6);
}

// Index 0 is 5 MHz below the tuned centre, and each point adds 10 kHz. With a tuned 100 MHz, index
// 500 gives 100 MHz and index 600 gives 101 MHz. The float arithmetic limits precision.
double DetailHitCentre(double tunedCentreMHz, int index) {
  return double((float(tunedCentreMHz) - 5.0f) + float(index) * 0.01f);
}

// Index × 50 kHz on the overview grid: index 2000 gives 100 MHz.
double OverviewHitCentre(int index) { return double(float(index) * 0.05f); }

// A zero or negative width keeps the press centre, which also avoids a division by zero. With a
// 100 MHz span over 984 pixels, dx = 492 moves the centre by 50 MHz. The result is held to
// 0..15000 MHz.
double OverviewDragCentre(int dx, double spanMHz, int viewportWidth, double pressCentreHz) {
  if (viewportWidth <= 0) return pressCentreHz / 1e6;
  const double hz = double(dx) * spanMHz * 1e6 / viewportWidth + pressCentreHz;
  return std::clamp(hz / 1e6, 0.0, 15000.0);
}

TRect StripBounds(int viewLeft, int viewTop, int viewWidth, int w, int h) {
  // Scales the virtual 1024 × 768 screen to the render window, placing the strip 30 virtual pixels
  // below the viewport top and 30 high. On a 2048 × 1536 window, viewport (20, 60, 984) gives left
  // 40, top 180, width 1968 and height 60.
  const int left = int(viewLeft * double(w) / 1024), top = int((viewTop + 30) * double(h) / 768);
  return TRect(left, top, left + int(viewWidth * double(w) / 1024), top + int(30 * double(h) / 768));
}

}  // namespace analyser

namespace {

// The frames are program-wide globals shared by the views; these casts give their concrete types.
TFreqControlFrame* Freq() { return static_cast<TFreqControlFrame*>(FreqControlFrame); }
TUpDownFrame* UpDown() { return static_cast<TUpDownFrame*>(UpDownFrame); }
TVolumeFrame* Volume() { return static_cast<TVolumeFrame*>(VolumeFrame); }

std::string Mhz(double v) { return FormatFloat("0.000", v); }

// A null frame is skipped, and the frame keeps its own width and height.
void ParentInto(TFrame* frame, TWinControl* into, int left, int top) {
  if (!frame) return;
  frame->SetParent(into);
  frame->SetBounds(left, top, frame->Width(), frame->Height());
  frame->Show();
}

// Hides the frame before detaching it from this view.
void Unparent(TFrame* frame) {
  if (!frame) return;
  frame->Hide();
  frame->SetParent(nullptr);
}

}  // namespace

// Sets the x range of each trace buffer in Hz. The detail buffer covers 1000 points over 0..1e7,
// and the drag copy covers 3000 points over -1e7..2e7, a further 10 MHz on either side. The
// overview covers 300000 points up to 1.5e10. The y range is 0..255 for all three. CreateDisplays
// does nothing here when the scene does not exist yet.
TAnalyserViewBase::TAnalyserViewBase(TComponent* AOwner, std::string viewClass, std::string detailTitle,
                                     std::string overviewTitle)
    : TModeFrameBase(AOwner),
      viewClass_(std::move(viewClass)),
      detailTitle_(std::move(detailTitle)),
      overviewTitle_(std::move(overviewTitle)) {
  Image = new TImage(this);
  Image->SetParent(this);
  Image->SetStretch(true);
  detail_ = std::make_shared<NormalBuffer>(analyser::DetailPoints);
  detail_->SetRange(0.0f, 1e7f, 0.0f, 255.0f);
  drag_ = std::make_shared<NormalBuffer>(analyser::DragPoints);
  drag_->SetRange(-1e7f, 2e7f, 0.0f, 255.0f);
  overview_ = std::make_shared<NormalBuffer>(analyser::OverviewPoints);
  overview_->SetRange(0.0f, 1.5e10f, 0.0f, 255.0f);
  CreateDisplays();
}

// Stops both threads before the buffers and displays go. The displays are then removed from the
// global list, so the list holds no pointer to displays destroyed with these members.
TAnalyserViewBase::~TAnalyserViewBase() {
  aSlot_.Stop();
  wSlot_.Stop();
  if (DisplayListGlobal)
    for (StdDisplay* d : AllDisplays()) DisplayListGlobal->Remove(d);
}

bool TAnalyserViewBase::ReportsFailuresOf(const std::string& method) const {
  // Only these three operations run under a failure report; every other Operation body runs
  // unguarded and its exceptions reach the caller.
  return method == "UpdateSkin" || method == "StartWThread" || method == "AutoCenter";
}

std::string TAnalyserViewBase::FailureText(const std::string& method) const {
  // For example, "TUDigitalFrame::AutoCenter"; the empty result makes Operation call the body
  // directly.
  return ReportsFailuresOf(method) ? viewClass_ + "::" + method : std::string();
}

void TAnalyserViewBase::UpdateSkin() {
  Operation("UpdateSkin", [&] {
    // Without a skin tool, the view's own skin texts are not refreshed either.
    if (!GlobalLanguageSkinTool) return;
    if (TBitmap* panel = GlobalLanguageSkinTool->GetPanel(3)) Image->Picture()->Assign(panel);
    SkinChanged();
  });
}

std::vector<StdDisplay*> TAnalyserViewBase::AllDisplays() const {
  std::vector<StdDisplay*> all;
  // The two main displays are made together, so checking the detail display covers both. The list
  // is empty until the scene exists.
  if (!detailDisplay_) return all;
  all = {overviewDisplay_.get(), detailDisplay_.get()};
  for (const ExtraDisplay& e : extras_) all.push_back(e.display.get());
  return all;
}

StdDisplay* TAnalyserViewBase::AddExtraDisplay(const std::string& title, int left, int top, int width,
                                               int height, bool showTexts) {
  // The display is owned by extras_. The returned pointer stays valid even when the vector grows,
  // because only the unique_ptr moves.
  auto d = std::make_unique<StdDisplay>(xBase, 1024, 768);
  d->SetPosition(left, top, width, height);
  d->SetTitle(title);
  d->GridDivX = d->GridDivY = 1;
  StdDisplay* made = d.get();
  extras_.push_back({std::move(d), showTexts});
  return made;
}

void TAnalyserViewBase::CreateDisplays() {
  // Runs in two phases. The main displays are made as soon as xBase exists. The extra displays are
  // made once only, and only while the view is entered. Each phase re-applies the INI settings so
  // that the new displays get them too.
  Operation("CreateDisplays", [&] {
    // The scene exists once the main window has started it; views made before get their displays
    // on their first Enter.
    if (!detailDisplay_ && xBase) {
      auto make = [&](const std::string& title, NormalBuffer* buffer) {
        auto d = std::make_unique<StdDisplay>(xBase, 1024, 768);
        d->SetPosition(viewLeft_, viewTop_, viewWidth_, viewHeight_);
        d->SetTitle(title);
        d->GridDivX = 10;
        d->GridDivY = 8;
        d->DataBuffer = buffer;
        d->ShowCenterMarker = 1;
        d->MoveSymbols(symbolX_, symbolY_);
        d->GenerateText();
        return d;
      };
      overviewDisplay_ = make("Overview", overview_.get());
      overviewDisplay_->RenderMode = 1;
      detailDisplay_ = make("Spectrum", detail_.get());
      UpdateFromIni();
    }
    // extrasMade_ keeps repeated Enters from adding the extra displays a second time.
    if (detailDisplay_ && !extrasMade_ && IsEntered()) {
      extrasMade_ = true;
      CreateExtraDisplays();
      UpdateFromIni();
    }
  });
}

void TAnalyserViewBase::SetMainViewport(int left, int top, int width, int height) {
  // The place is stored so that displays made later take it too; existing displays move at once.
  viewLeft_ = left;
  viewTop_ = top;
  viewWidth_ = width;
  viewHeight_ = height;
  for (StdDisplay* d : {detailDisplay_.get(), overviewDisplay_.get()})
    if (d) d->SetPosition(left, top, width, height);
}

void TAnalyserViewBase::SetSymbolPlace(int x, int y) {
  // Stored for displays made later, as with the viewport.
  symbolX_ = x;
  symbolY_ = y;
  for (StdDisplay* d : {detailDisplay_.get(), overviewDisplay_.get()})
    if (d) d->MoveSymbols(x, y);
}

void TAnalyserViewBase::UpdateFromIni() {
  Operation("UpdateFromIni", [&] {
    for (StdDisplay* d : AllDisplays()) ApplyIniDisplaySettings(*d);
  });
}

// ---- Enter and Leave ----

namespace {
// True for as long as it lives.
class Raised {
 public:
  // The flag is cleared by the destructor, so it drops even when ComposeScreen throws.
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  ~Raised() { flag_ = false; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  bool& flag_;
};
}  // namespace

void TAnalyserViewBase::StartWork() {
  Operation("Enter", [&] {
    // Cleared first; StartWThread sets it only while composingScreen_ is raised.
    wLaunchDue_ = false;
    try {
      {
        Raised composing(composingScreen_);
        // While the flag is raised, StartWThread makes the overview thread and gives it its
        // settings, but leaves the device set-up and the resume to LaunchWThread.
        ComposeScreen();
      }
      // The overview sweep's set-up waits for the instrument to settle: the screen is shown first.
      if (wLaunchDue_ && ShowScreenCallback) ShowScreenCallback();
    } catch (...) {
      // A failure after the overview sweep was taken still lets it run, as it would have run had the
      // failure come later: no entered view keeps a sweep that is taken and never resumed.
      LaunchWThread();
      // Rethrown after the launch to the caller, or to Enter's failure report where the view has
      // one.
      throw;
    }
    LaunchWThread();
  });
}

void TAnalyserViewBase::ComposeScreen() {
  // Creates the displays first, so that later steps here find them on a first Enter.
  CreateDisplays();
  SetEnabled(true);
  EnterControls();
  if (detailDisplay_) {
    detailDisplay_->ShowTexts();
    overviewDisplay_->ShowTexts();
    for (const ExtraDisplay& e : extras_)
      if (e.showTexts) e.display->ShowTexts();
  }
  if (StartsDeferredResize() && ResizeTimer) ResizeTimer->SetEnabled(true);
  ShowOverlayStrip();
  // All displays join the global list, with detail hidden; ShowSweepDisplay below then picks the
  // visible one of the pair.
  if (DisplayListGlobal && detailDisplay_) {
    for (StdDisplay* d : AllDisplays()) DisplayListGlobal->Add(d);
    detailDisplay_->Visible = 0;
  }
  // The settings hold Hz and the frame holds MHz. Should the frame report these changes,
  // UpdateFreqSpan returns at once, since no sweep runs yet.
  if (GlobalIOSettings && Freq()) {
    Freq()->SetCenter(GlobalIOSettings->Center / 1e6);
    Freq()->SetSpan(GlobalIOSettings->Span / 1e6);
  }
  // Without a frequency frame, the 1000 MHz span chooses the overview sweep.
  const double span = Freq() ? Freq()->Span : 1000.0;
  // Stored before the start, so that later span changes compare against the mode actually started.
  lastSpan_ = span;
  if (span > analyser::DetailSpanLimit) {
    StartWThread();
    ChangeWThreadSettings();
  } else {
    StartAThread();
    SetAModeFromControlFrame();
  }
  ShowSweepDisplay(span <= analyser::DetailSpanLimit);
  UpdateFreqSpan();
  // Placed now with the texts just set, in the INI colours: the first frame shows them laid out
  // (the deferred resize comes half a second later).
  for (StdDisplay* d : AllDisplays()) d->PlaceTexts();
}

void TAnalyserViewBase::ShowSweepDisplay(bool detail) {
  if (!detailDisplay_) return;
  detailDisplay_->Visible = detail ? 1 : 0;
  overviewDisplay_->Visible = detail ? 0 : 1;
}

void TAnalyserViewBase::StopWork() {
  Operation("Leave", [&] {
    // Both threads stop first, so the volume call below runs with no sweep using the device.
    StopAThread();
    StopWThread();
    dragging_ = false;
    SetEnabled(false);
    LeaveControls();
    // The loudspeaker goes quiet with the view: no thread is left to pass the volume on.
    if (IOCtrl && LinkUp) {
      HardwareLockGuard lock;
      // A failed device call marks the link as down.
      if (!IOCtrl->SetSoundProcVolume(0)) LinkUp = 0;
    }
    HideOverlayStrip();
    for (StdDisplay* d : AllDisplays()) d->HideTexts();
    // The list is cleared rather than pruned; the next Enter adds every display again.
    if (DisplayListGlobal) DisplayListGlobal->Clear();
    if (GlobalIOSettings && Freq()) {
      // The frame holds MHz and the settings Hz.
      GlobalIOSettings->Center = Freq()->Center * 1e6;
      GlobalIOSettings->Span = Freq()->Span * 1e6;
    }
    LeaveDone();
  });
}

void TAnalyserViewBase::EnterControls() {
  if (TFreqControlFrame* f = Freq()) {
    // The handler is detached while the span is reset to 1000, so the reset does not reach
    // UpdateFreqSpan. lastSpan_ is set to match it.
    f->OnChange = nullptr;
    lastSpan_ = 1000;
    f->SetSpan(1000);
    ParentInto(f, this, 8, 8);
    // Attached only after parenting, so from here the frame's changes drive the sweeps.
    f->OnChange = [this] { UpdateFreqSpan(); };
    f->Enter();
    FreqFrameEntered();
  }
  if (TUpDownFrame* u = UpDown()) {
    ParentInto(u, this, 420, 8);
    u->Update();  // the button pictures and caption of the current skin and language
    u->OnChange = [this](bool up) { SearchUpDown(up); };
    u->EnableButtons();
  }
  if (TVolumeFrame* v = Volume()) v->Attach(this, 590, 8, [this](int volume) { UpdateVolume(volume); });
  EnterExtraControls();
}

void TAnalyserViewBase::LeaveControls() {
  // Releases the extra controls in the reverse order of EnterControls.
  LeaveExtraControls();
  if (TFreqControlFrame* f = Freq()) {
    Unparent(f);
    f->Leave();
  }
  if (TUpDownFrame* u = UpDown()) {
    Unparent(u);
    u->DisableButtons();
  }
  if (TVolumeFrame* v = Volume()) {
    if (KeepsVolumeOnLeave())
      v->TakeOut();
    else
      v->Detach();  // the slider to 0: the next detail sweep starts silent
  }
}

// ---- Threads ----

bool TAnalyserViewBase::Prepare(const std::function<bool()>& calls) {
  // ok stays false without IOCtrl, so a missing device also clears LinkUp. The calls run under the
  // hardware lock, and their && chains stop at the first failure.
  bool ok = false;
  if (IOCtrl) {
    HardwareLockGuard lock;
    ok = calls();
  }
  if (!ok) LinkUp = 0;
  return ok;
}

bool TAnalyserViewBase::SetUpDetailSound() {
  // Both steps are lambdas so the switch can run them in either order and skip the second when the
  // first fails.
  const auto speaker = [] { return IOCtrl->SetAudioSpeaker(true, true, true, true, false, false, true); };
  const auto soundWord = [] { return IOCtrl->WritePCA9539(I2CAddr::SoundPCA9539, 0); };
  switch (DetailSoundSetUp()) {
    case SoundSetUp::SpeakerThenSoundWord:
      return speaker() && soundWord();
    case SoundSetUp::SoundWordThenSpeaker:
      return soundWord() && speaker();
    case SoundSetUp::SoundWordThenSpeakerUnchecked:
      if (!soundWord()) return false;
      // In this order the speaker's result is ignored; only the sound word can fail the start.
      speaker();
      return true;
  }
  // Reached only for an enum value outside the three named ones.
  return false;
}

void TAnalyserViewBase::SetDetailWindow() {
  if (!detailDisplay_ || !Freq()) return;
  // For example, a 2 MHz span at 100 MHz gives window 400..600 with shift 0. At 15005 MHz the
  // shift is 500, giving 900..1100.
  const analyser::Window w = analyser::Shifted(analyser::DetailWindow(Freq()->Span, DetailPointCount()),
                                               analyser::DetailShift(Freq()->Center));
  detailDisplay_->ZoomStart = w.From;
  detailDisplay_->ZoomEnd = w.To;
}

void TAnalyserViewBase::InitWaterColumns(StdDisplay& water) const {
  // With no detail sweep, or no display or frame, the columns are 0..0.
  if (!DetailRunning() || !detailDisplay_ || !Freq()) return water.InitWater(0, 0);
  // The detail trace's window: a window wholly past the rows stays wholly past them.
  const analyser::Window w = analyser::DetailWindow(Freq()->Span, DetailPointCount());
  const int shift = analyser::DetailShift(Freq()->Center);
  water.InitWater(int(w.From) + shift, int(w.To) + shift);
}

// Swaps the texts to the detail display, then runs the device set-up under the lock. If the set-up
// fails, the method returns with no thread made and aThread_ stays null, which later handlers read
// as no detail sweep. Otherwise the display is pointed at the detail data, the window is set and
// the thread is started. The thread's own end runs ThreadEnded(true), as StopAThread does.
void TAnalyserViewBase::StartAThread() {
  Operation("StartAThread", [&] {
    if (!Freq()) return;
    if (detailDisplay_) {
      detailDisplay_->ShowTexts();
      overviewDisplay_->HideTexts();
    }
    // The receiver is tuned to the clamped centre in Hz. DetailShift moves the drawing so that the
    // trace matches the typed centre.
    const double tunedHz = analyser::TunedCentre(Freq()->Center) * 1e6;
    const int volume = Volume() ? Volume()->Volume : 0;
    if (!Prepare([&] {
          return IOCtrl->SetFrequency(tunedHz) && IOCtrl->SetAttenuator(0) && IOCtrl->SetIFBandwidth(3) &&
                 SetDetailFilter() && SetUpDetailSound() && IOCtrl->VolumeUp(uint8_t(ClampVolume(volume)));
        }))
      return;
    if (detailDisplay_) {
      ShowDetailData(*detailDisplay_);
      detailDisplay_->GenerateText();
    }
    SetDetailWindow();
    Sweep10MhzThread* t = MakeAThread();
    t->SetDetailSweep();
    aThread_ = t;
    aSlot_.Start(t, [this](IOThreadBase*) { Operation("OnAThreadTerminate", [&] { ThreadEnded(true); }); });
  });
}

void TAnalyserViewBase::StopAThread() {
  // Uses the same report name as the thread's own end. Only a running slot is stopped, so a second
  // call does nothing.
  Operation("OnAThreadTerminate", [&] {
    if (!aSlot_.Running()) return;
    aSlot_.Stop();
    ThreadEnded(true);
  });
}

void TAnalyserViewBase::StopWThread() {
  Operation("OnWThreadTerminate", [&] {
    if (!wSlot_.Running()) return;
    wSlot_.Stop();
    ThreadEnded(false);
  });
}

void TAnalyserViewBase::ThreadEnded(bool detail) {
  // Clears the threads' shared AppState in both cases.
  AppState = 0;
  if (!detail) {
    wThread_ = nullptr;
    return;
  }
  aThread_ = nullptr;
  // A drag the thread's end cut short gives the display its trace back.
  if (detailFrozen_ && detailDisplay_) ShowDetailData(*detailDisplay_);
  detailFrozen_ = false;
  DetailThreadEnded();
}

void TAnalyserViewBase::SetAModeFromControlFrame() {
  Operation("SetAModeFromControlFrame", [&] {
    // Does nothing unless a detail sweep runs.
    if (!aThread_ || !Freq()) return;
    const TFreqControlFrame& f = *Freq();
    if (detailDisplay_) {
      detailDisplay_->SetTitle(detailTitle_ + "    Span: " + Mhz(f.Span));
      detailDisplay_->CustomText(Mhz(f.Start), Mhz(f.Center), Mhz(f.Stop));
    }
    SetDetailWindow();
    // The thread receives the tuned centre in Hz, not the typed one.
    aThread_->PostFrequency(analyser::TunedCentre(f.Center) * 1e6);
    HardwareLockGuard lock;
    // Resets the demodulator to the nominal IF after any drag retune; a missing IOCtrl counts as a
    // failure.
    if (!IOCtrl || !IOCtrl->SetIFTunerAudio(NominalIF)) LinkUp = 0;
  });
}

void TAnalyserViewBase::StartWThread() {
  Operation("StartWThread", [&] {
    if (detailDisplay_) {
      overviewDisplay_->ShowTexts();
      detailDisplay_->HideTexts();
    }
    // While composing, the device set-up is left to LaunchWThread. Outside it, a failed set-up
    // returns with wThread_ still null.
    if (!composingScreen_ && !PrepareWThread()) return;
    if (overviewDisplay_) {
      ShowOverviewData(*overviewDisplay_);
      overviewDisplay_->GenerateText();
    }
    BeforeWThread();
    SweepWideThread* t = MakeWThread();
    wThread_ = t;
    ChangeWThreadSettings();
    // Take holds the thread without running it; Resume starts it either now or in LaunchWThread.
    wSlot_.Take(t, [this](IOThreadBase*) { Operation("OnWThreadTerminate", [&] { ThreadEnded(false); }); });
    if (composingScreen_)
      wLaunchDue_ = true;
    else
      wSlot_.Resume();
  });
}

bool TAnalyserViewBase::PrepareWThread() {
  const int volume = Volume() ? Volume()->Volume : 0;
  return Prepare(
      [&] { return IOCtrl->VolumeDown(uint8_t(ClampVolume(volume))) && IOCtrl->InitMeasureMode(); });
}

// Runs at most once for each Enter, since wLaunchDue_ is cleared first. If the set-up fails, the
// held thread is dropped and wThread_ is cleared without ThreadEnded.
void TAnalyserViewBase::LaunchWThread() {
  if (!wLaunchDue_) return;
  Operation("StartWThread", [&] {
    wLaunchDue_ = false;
    if (PrepareWThread()) {
      wSlot_.Resume();
      return;
    }
    wSlot_.Stop();  // it never ran: deleted at once
    wThread_ = nullptr;
  });
}

void TAnalyserViewBase::ChangeWThreadSettings() {
  Operation("ChangeWThreadSettings", [&] {
    if (!wThread_ || !Freq()) return;
    const TFreqControlFrame& f = *Freq();
    // Start and stop are in Hz, with the step chosen from the span in Hz.
    wThread_->PostSettings(f.Start * 1e6, f.Stop * 1e6, WideStepForSpan(f.Span * 1e6));
    if (!overviewDisplay_) return;
    overviewDisplay_->GridDivX = 10;
    overviewDisplay_->GridDivY = 8;
    // The zoom is the range in 50 kHz overview points; for example, 100..200 MHz gives 2000..4000.
    const analyser::Window w = analyser::OverviewWindow(f.Start, f.Stop);
    overviewDisplay_->ZoomStart = w.From;
    overviewDisplay_->ZoomEnd = w.To;
    overviewDisplay_->ZoomCenter = f.Center * 1e6;
    overviewDisplay_->SetTitle(overviewTitle_ + "    Span: " + Mhz(f.Span));
    overviewDisplay_->CustomText(Mhz(f.Start), Mhz(f.Center), Mhz(f.Stop));
  });
}
Sweep10MhzThread* TAnalyserViewBase::MakeAThread() {
  auto* t = new Sweep10MhzThread();
  // Keep gives the thread a share of the buffer, so the buffer outlives the view for as long as
  // the thread holds it.
  t->Buffer = t->Keep(detail_);
  return t;
}

SweepWideThread* TAnalyserViewBase::MakeWThread() {
  auto* t = new SweepWideThread();
  t->Buffer = t->Keep(overview_);
  return t;
}

void TAnalyserViewBase::ShowDetailData(StdDisplay& display) {
  display.RenderMode = 2;
  display.DataBuffer = detail_.get();
}

void TAnalyserViewBase::ShowOverviewData(StdDisplay& display) {
  display.RenderMode = 3;
  display.DataBuffer = overview_.get();
  // The range bar covers 0..2.5e9 on the overview's Hz axis.
  overview_->RangeBarFrom = 0.0f;
  overview_->RangeBarTo = 2.5e9f;
  overview_->RangeBarFlag = 1;
}

bool TAnalyserViewBase::SearchDetail(bool up, SearchMarkList& list) {
  return SearchAMode(detail_.get(), up, &list);
}

bool TAnalyserViewBase::SearchOverview(int start, int lower, int upper, bool up, SearchMarkList& list) {
  return SearchWMode(overview_.get(), start, lower, upper, up, &list);
}

bool TAnalyserViewBase::FindDetailCentre(int& index) { return FindAModeCenter(detail_.get(), &index); }

bool TAnalyserViewBase::FindOverviewCentre(int start, int& index) {
  return FindWModeCenter(overview_.get(), start, &index);
}

// The display reads the frozen drag_ copy while the thread keeps writing detail_.
void TAnalyserViewBase::FreezeDetail(StdDisplay& display) {
  drag_->Clear();
  drag_->CopyFrom(detail_.get(), analyser::DetailPoints);
  display.DataBuffer = drag_.get();
}

// Detail point i takes drag point i - offset; points whose source lies outside 0..2999 keep their
// old values. For example, a release with no move at a 10 MHz span gives offset -1000, so each
// point gets back its own frozen value. The copy is made under the hardware lock.
void TAnalyserViewBase::ThawDetail(StdDisplay& display, int offset) {
  {
    HardwareLockGuard lock;
    for (int i = 0; i < analyser::DetailPoints; ++i) {
      const int source = i - offset;
      if (source >= 0 && source < analyser::DragPoints)
        detail_->SetPoint(unsigned(i), drag_->GetPoint(unsigned(source)));
    }
  }
  display.DataBuffer = detail_.get();
}

StdDisplay* TAnalyserViewBase::ActiveDisplay() const {
  // Only one sweep runs at a time, so the order matters only while neither runs.
  if (aThread_) return detailDisplay_.get();
  if (wThread_) return overviewDisplay_.get();
  return nullptr;
}

void TAnalyserViewBase::Fade(StdDisplay* display, int symbol) {
  // Symbols used here: 0 and 1 mark a switch to detail or overview, 2 auto-centre, 3 and 4 range
  // steps, and 5 and 6 searches up and down.
  if (display && display->Symbols && symbol < display->Symbols->Count())
    display->Symbols->StartFade(symbol, 1.0);
}

void TAnalyserViewBase::UpdateFreqSpan() {
  Operation("UpdateFreqSpan", [&] {
    // With no sweep running, for example during Enter before a start or after a failed one,
    // changes of the frame are ignored.
    if (!aThread_ && !wThread_) return;
    TFreqControlFrame& f = *Freq();
    if (f.RangeStepMark != TFreqControlFrame::NoRangeStep) {
      Fade(ActiveDisplay(), f.RangeStepMark == TFreqControlFrame::RangeStepUp ? 3 : 4);
      f.RangeStepMark = TFreqControlFrame::NoRangeStep;
    }
    const double span = f.Span;
    const bool overview = span > analyser::DetailSpanLimit;
    // Crossing the 10 MHz limit swaps the sweeps. For example, going from 10 to 20 MHz stops
    // detail and starts overview. Outside Enter, StartWThread sets up and resumes the thread at
    // once.
    if (lastSpan_ <= analyser::DetailSpanLimit && overview && aThread_) {
      StopAThread();
      StartWThread();
      ShowSweepDisplay(false);
      Fade(overviewDisplay_.get(), 1);
    }
    if (lastSpan_ > analyser::DetailSpanLimit && !overview && wThread_) {
      StopWThread();
      StartAThread();
      ShowSweepDisplay(true);
      Fade(detailDisplay_.get(), 0);
    }
    lastSpan_ = span;
    // A start that failed leaves no thread: nothing to retune.
    if (overview)
      ChangeWThreadSettings();
    else
      SetAModeFromControlFrame();
    DrawBandStrip();
    AfterFreqSpan();
  });
}

void TAnalyserViewBase::UpdateVolume(int volume) {
  Operation("UpdateVolume", [&] {
    if (aThread_) aThread_->PostVolume(volume);
  });
}

// Searches the running sweep's trace. A detail hit first calls DetailHit, then retunes to the
// hit's frequency. An overview hit retunes to its grid point. When no sweep runs, it returns
// without moving.
void TAnalyserViewBase::SearchUpDown(bool up) {
  Operation("SearchUpDown", [&] {
    TFreqControlFrame* f = Freq();
    if (!f) return;
    SearchMarkList list;
    if (aThread_ && detailDisplay_) {
      if (SearchDetail(up, list)) {
        Fade(detailDisplay_.get(), up ? 5 : 6);
        DetailHit(list.Index(0), true);
        f->SetCenter(analyser::DetailHitCentre(analyser::TunedCentre(f->Center), list.Index(0)));
        return;
      }
    } else if (wThread_ && overviewDisplay_) {
      // The overview search starts at the current centre on the 50 kHz grid: 100 MHz gives index
      // 2000, held to the trace.
      const int start = int(std::clamp(f->Center * 20, 0.0, double(analyser::OverviewPoints)));
      // The window's ends held to the overview's points: the search reads no point outside the trace.
      const auto held = [](double index) {
        return index > 0 ? int(std::min(index, double(analyser::OverviewPoints))) : 0;
      };
      if (SearchOverview(start, held(overviewDisplay_->ZoomStart), held(overviewDisplay_->ZoomEnd), up, list)) {
        Fade(overviewDisplay_.get(), up ? 5 : 6);
        f->SetCenter(analyser::OverviewHitCentre(list.Index(0)));
        return;
      }
    } else {
      return;
    }
    // No further peak: the window moves on by half a span.
    if (up)
      f->RangeUp();
    else
      f->RangeDown();
  });
}

// Finds the centre of the signal in the running sweep and retunes to it. For detail, DetailHit is
// called after the retune (false) and symbol 2 fades.
void TAnalyserViewBase::AutoCenter() {
  Operation("AutoCenter", [&] {
    TFreqControlFrame* f = Freq();
    int index = 0;
    if (aThread_ && detailDisplay_) {
      if (FindDetailCentre(index)) {
        f->SetCenter(analyser::DetailHitCentre(analyser::TunedCentre(f->Center), index));
        DetailHit(index, false);
        Fade(detailDisplay_.get(), 2);
      }
    } else if (wThread_ && overviewDisplay_) {
      const int start = int(std::clamp(f->Center * 20, 0.0, double(analyser::OverviewPoints)));
      if (FindOverviewCentre(start, index)) {
        f->SetCenter(analyser::OverviewHitCentre(index));
        Fade(overviewDisplay_.get(), 2);
      }
    }
  });
}

// ---- Mouse and wheel ----

void TAnalyserViewBase::OnWheel(int Delta) {
  Operation("OnWheel", [&] {
    if (!Enabled() || !IsEntered() || !Freq()) return;
    // Only a negative delta narrows the span; zero widens it as a positive delta does.
    if (Delta < 0)
      Freq()->SpanDown();
    else
      Freq()->SpanUp();
  });
}

void TAnalyserViewBase::OnRenderWinMouseDown(TMouseButton Button, TShiftState, int X, int) {
  Operation("OnRenderWinMouseDown", [&] {
    if (!Enabled() || !IsEntered() || !Freq()) return;
    // The right button auto-centres, and only the left one drags.
    if (Button == mbRight) return AutoCenter();
    if (Button != mbLeft) return;
    pressX_ = X;
    pressCentre_ = Freq()->Center * 1e6;
    dragging_ = true;
    // Zero marks a detail drag with no move yet; the release then keeps the frame's centre.
    draggedCentre_ = 0.0;
    if (wThread_) HoldOverview(true);
    if (aThread_ && detailDisplay_) {
      // The frozen trace moves under the pointer while the thread keeps sweeping the old centre.
      FreezeDetail(*detailDisplay_);
      detailFrozen_ = true;
      detailDisplay_->GenerateText();
      // The copy holds the detail points from point 1000 on; the window, as wide as the detail
      // window less one point at an odd width, is drawn shifted by the detail shift as the trace is.
      const analyser::Window w = analyser::DetailWindow(Freq()->Span, DetailPointCount());
      // For example, a 2 MHz span gives window 400..600, so the drag starts at 1400 with width
      // 200. A 139-point window (431..570) gives width 138.
      dragFrom_ = int(w.From) + 1000;
      dragWidth_ = 1000 - 2 * int(w.From);
      dragShift_ = analyser::DetailShift(Freq()->Center);
      ShowDragWindow();
    }
  });
}

void TAnalyserViewBase::OnRenderWinMouseMove(TShiftState Shift, int X, int) {
  Operation("OnRenderWinMouseMove", [&] {
    if (!Enabled() || !IsEntered() || !dragging_ || !(Shift & ssLeft) || !Freq()) return;
    TFreqControlFrame& f = *Freq();
    if (wThread_ && overviewDisplay_) {
      const int width = overviewDisplay_->ViewPort.right - overviewDisplay_->ViewPort.left;
      const double centre =
          analyser::OverviewDragCentre(pressX_ - X, f.Span, width > 0 ? width : 984, pressCentre_);
      f.SetCenter(std::min(centre, MaxDragCentre()));
    } else if (aThread_ && detailDisplay_ && detailFrozen_) {
      // The detail window and its drag hold at most the drag buffer's 3000 points.
      const int w = dragWidth_;
      // Converts the pointer move into frozen-copy points. With width 200 and dx 100, b is 20,
      // from is 1500 - 100 + 20 = 1420, and the dragged centre is press + (1420 + 100 - 1500) × 10
      // kHz = +200 kHz.
      const double b = (pressX_ - X) * w * 0.001;
      const int from = int(1500 - w * 0.5 + b);
      // Held so that the window stays inside the 3000-point copy.
      dragFrom_ = std::clamp(from, 0, analyser::DragPoints - w);
      ShowDragWindow();
      draggedCentre_ = (dragFrom_ + w / 2 - 1500) * 10000.0 + pressCentre_;
      // The demodulator follows the drag: it hears the frequency under the marker.
      aThread_->PostAudioTuner(NominalIF - analyser::HeardOffset(draggedCentre_, f.Center));
    }
  });
}

// Releases the overview hold. For a detail drag, it copies the dragged picture back into the live
// trace, moves the frame to the dragged centre and retunes the thread.
void TAnalyserViewBase::OnRenderWinMouseUp(TMouseButton Button, TShiftState, int, int) {
  Operation("OnRenderWinMouseUp", [&] {
    if (!Enabled() || !IsEntered() || Button != mbLeft || !dragging_) return;
    dragging_ = false;
    if (wThread_) HoldOverview(false);
    if (!aThread_ || !detailDisplay_ || !detailFrozen_) return;
    detailFrozen_ = false;
    // The thread may not yet have taken the drag's last audio IF: the nominal one replaces it, so
    // the demodulator ends on the new centre whenever the thread comes to it.
    aThread_->PostAudioTuner(NominalIF);
    // The trace keeps showing the dragged picture until the next sweep at the new centre; the copy
    // moves by the change of the tuned centre, which differs from the drag's by the change of the
    // detail shift.
    const double newCentre = draggedCentre_ != 0.0 ? draggedCentre_ / 1e6 : Freq()->Center;
    // For example, width 200, dragFrom_ 1420 and an unchanged shift give 400 - 1420 = -1020. Point
    // 400, the window's first point, then takes copy point 1420, the dragged window's first point.
    ThawDetail(*detailDisplay_,
               (1000 - dragWidth_) / 2 - dragFrom_ + (analyser::DetailShift(newCentre) - dragShift_));
    detailDisplay_->GenerateText();
    if (draggedCentre_ != 0.0) Freq()->SetCenter(draggedCentre_ / 1e6);
    // Posts the new tuned centre and resets the audio IF once more under the lock.
    SetAModeFromControlFrame();
  });
}

void TAnalyserViewBase::ShowDragWindow() {
  // For example, dragFrom_ 1420, width 200 and shift 0 give zoom 1420..1620, and the labels read
  // 0.2 MHz above the typed range.
  detailDisplay_->ZoomStart = dragFrom_ + dragShift_;
  detailDisplay_->ZoomEnd = dragFrom_ + dragWidth_ + dragShift_;
  // The labels move with the picture: the window shows the typed one moved by the drag.
  const double drag = (dragFrom_ + dragWidth_ / 2 - 1500) * 0.01;  // MHz
  const TFreqControlFrame& f = *Freq();
  detailDisplay_->CustomText(Mhz(f.Start + drag), Mhz(f.Center + drag), Mhz(f.Stop + drag));
}

// ---- Layout and band strip ----

void TAnalyserViewBase::OnResize(TObject*) {
  Operation("OnResize", [&] {
    // Refits the skin background to the client area, refreshes the skin and lays out every
    // display's texts. The band strip is placed and drawn only while a sweep runs.
    Image->SetBoundsRect(ClientRect());
    UpdateSkin();
    for (StdDisplay* d : AllDisplays()) d->PlaceTexts();
    if (StdDisplay* d = ActiveDisplay()) {
      PlaceOverlayStrip(d);
      DrawBandStrip();
    }
  });
}

void TAnalyserViewBase::ShowOverlayStrip() {
  Operation("ShowOverlayStrip", [&] {
    // Does nothing unless the main window's strip controls and render window all exist.
    if (!OverlayStripPanel || !OverlayStripImage || !RenderWindow) return;
    OverlayStripPanel->SetParent(RenderWindow);
    OverlayStripImage->SetParent(OverlayStripPanel);
    stripShown_ = true;
    // At its place over the plot before it shows: the bands are drawn in that size.
    PlaceOverlayStrip(detailDisplay_.get());
    OverlayStripPanel->Show();
    OverlayStripImage->Show();
  });
}

void TAnalyserViewBase::HideOverlayStrip() {
  Operation("HideOverlayStrip", [&] {
    // The flag makes a second call do nothing.
    if (!stripShown_) return;
    stripShown_ = false;
    // While the main window is being destroyed the strip may already be gone.
    if (OverlayStripImage) {
      OverlayStripImage->Hide();
      OverlayStripImage->SetParent(nullptr);
    }
    if (OverlayStripPanel) {
      OverlayStripPanel->Hide();
      OverlayStripPanel->SetParent(nullptr);
    }
  });
}

void TAnalyserViewBase::PlaceOverlayStrip(StdDisplay* display) {
  Operation("PlaceOverlayStrip", [&] {
    // Does nothing unless the strip is shown and the display and controls exist.
    if (!stripShown_ || !display || !RenderWindow || !OverlayStripPanel || !OverlayStripImage) return;
    const auto& v = display->ViewPort;
    const TRect r = analyser::StripBounds(v.left, v.top, v.right - v.left, RenderWindow->ClientWidth(),
                                          RenderWindow->ClientHeight());
    OverlayStripPanel->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    OverlayStripImage->SetBounds(0, 0, r.Width(), r.Height());
    // The bitmap is resized with the panel, so the bands are drawn at the panel's pixel size.
    OverlayStripImage->Picture()->Bitmap()->SetSize(r.Width(), r.Height());
  });
}

void TAnalyserViewBase::DrawBandStrip() {
  StdDisplay* d = ActiveDisplay();
  if (!d || !stripShown_ || !GlobalRangeDefList || !OverlayStripImage || !Freq()) return;
  // Draws the defined ranges between the frame's start and stop (MHz) into the strip image.
  d->CreateRangeBar(GlobalRangeDefList, OverlayStripImage, Freq()->Start, Freq()->Stop);
}
