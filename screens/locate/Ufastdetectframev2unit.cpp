/*
 * Runs the fast-detect view: a press on the Start panel runs three worker threads one after
 * another. Each thread's finish handler starts the next, on the UI side: scan, tone search, then
 * verification. The scan and search threads write the three scan buffers. The search result
 * becomes a list of target ranges. The centre thread sweeps those ranges into the verify buffer
 * shown on the main display, and the verified lines fill the list box under an "ALARM" or "nothing
 * found" status. running_, targetsFound_ and the global RadarViewActive tie the run to the radar
 * drawn in the idle pass; StopRun and ResetView bring every part back to its idle state.
 */
#include "screens/locate/Ufastdetectframev2unit.h"

#include "device/InOut.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "display/DisplayIni.h"
#include "engine/Buffers.h"
#include "engine/FastDetectThreads.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/locate/DetectFrameParts.h"
#include "screens/locate/RadarSprites.h"
#include "base/Globals.h"
#include "base/Guard.h"
#include "base/HardwareLockGuard.h"
#include "base/IniService.h"

namespace {
// Point counts of the three scan stages. Each stage buffer's upper range is its count times
// FastBinHz of the same stage; stage 0, for example, spans 0 to 3000 × FastBinHz[0].
constexpr int ScanPoints[3] = {3000, 15000, 150000};
// Size of the verify buffer, and the width of the main display's window whenever it shows the
// whole buffer.
constexpr int VerifyPoints = 300000;
}  // namespace

// ClearTargets runs here so that targets_ is never null: Targets() and StartCenterThread
// dereference it without a check.
TFastDetectFrameV2::TFastDetectFrameV2(TComponent* AOwner) : TLocateModeFrame(AOwner, "TFastDetectFrameV2") {
  Guard("TFastDetectFrame", [&] {
    deferredResize_ = false;
    displaysOffFirst_ = true;
    SetBounds(0, 0, 1023, 127);
    Image->SetBounds(4, 4, 1001, 117);
    Panel1 = MakePanelButton(this, "Start", 20, 20, 125, 81);
    // A press toggles the run; the release only recolours the panel.
    Panel1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
      OnStartButMouseDown(s, b, sh, x, y);
    };
    Panel1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
      OnStartButMouseUp(s, b, sh, x, y);
    };
    Label2 = new TLabel(this);
    Label2->SetParent(this);
    Label2->SetLeft(408);
    Label2->SetTop(16);
    Label2->Font()->SetName("Arial");
    Label2->Font()->SetHeight(-32);
    Label2->Font()->SetColor(clWindow);
    Label2->SetTransparent(true);
    Label2->SetVisible(false);
    lb = new TListBox(this);
    lb->SetParent(this);
    lb->SetBounds(212, 12, 181, 101);
    lb->SetColor(clMedGray);
    lb->Font()->SetName("MS Sans Serif");
    lb->Font()->SetHeight(-11);
    // TColor is BGR, so the result lines are drawn in red.
    lb->Font()->SetColor(0x0000FF);
    lb->SetItemHeight(13);
    lb->SetVisible(false);
    lb->OnClick = [this](TObject* s) { OnLBTestClick(s); };
    CreateServiceControls();
    ClearTargets();
    CreateBuffers();
    CreateDisplays();
    CreateRadarSprites();
  });
}

// The threads stop before the sprites and textures are released, and the radar flag is cleared so
// the idle pass stops drawing with them.
TFastDetectFrameV2::~TFastDetectFrameV2() {
  Guard("~TFastDetectFrameV2", [&] {
    StopThreads();
    RadarViewActive = 0;
    for (auto& sprite : sprites_) sprite.reset();
    radarTextures_.reset();
  });
}

// Timer1 ticks every 100 ms but stays off until the synth test toggles it. The edit captions are
// not read anywhere in this view.
void TFastDetectFrameV2::CreateServiceControls() {
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this](TObject* s) { OnTimer1(s); };
  Button1 = AddHiddenButton("Test", [this](TObject* s) { OnTestButClick(s); });
  Button2 = AddHiddenButton("Center Thread", [this](TObject* s) { OnCenterTestButClick(s); });
  Button3 = AddHiddenButton("Synth Test off", [this](TObject* s) { OnSynthTestButClick(s); });
  Edit1 = AddHidden<TEdit>();
  Edit1->SetCaption("300");
  Edit2 = AddHidden<TEdit>();
  Edit2->SetCaption("500");
  Label1 = AddHidden<TLabel>();
  Label1->SetCaption("Label1");
}

void TFastDetectFrameV2::CreateBuffers() {
  Guarded("TFastDetectFrameV2::CreateBuffers", [&] {
    for (int s = 0; s < 3; ++s) {
      scan_[s] = std::make_shared<DigitalBuffer>(ScanPoints[s]);
      // The upper range is the point count times the stage's bin width, as a float.
      scan_[s]->SetRange(0.0f, float(ScanPoints[s] * FastBinHz[s]), 0, 255);
    }
    verify_ = std::make_shared<DigitalBuffer>(VerifyPoints);
    verify_->SetRange(0.0f, float(FastTopHz), 0, 255);
  });
}

void TFastDetectFrameV2::CreateDisplays() {
  Guarded("TFastDetectFrameV2::CreateDisplays", [&] {
    // The main display starts with a window over all VerifyPoints but no buffer; StartCenterThread
    // attaches verify_ and StopRun detaches it.
    main_ = &AddDisplay({.title = "Fast Detect",
                         .viewport = {20, 10, 1003, 360},
                         .gridX = 10,
                         .gridY = 8,
                         .renderMode = 3,
                         .window = PointWindow{0, VerifyPoints},
                         .symbols = ViewSymbols});
    LabelWholeBand();
    // The verification moves the window onto each range it sweeps; the labels name the window shown.
    main_->LabelZoomWindow("0.0");
    for (int s = 0; s < 3; ++s) {
      // Three one-line title displays, 640 wide, stacked at y = 400, 440 and 480.
      auto* title = new StdDisplay(xBase, 1024, 768);
      title->SetPosition(20, 400 + 40 * s, 640, 20);
      title->GridDivX = title->GridDivY = 1;
      title->RenderMode = 0;
      // The colour is read before AdoptDisplay, because adopting overwrites it with the INI
      // colour.
      const TColorValue ownText = title->TextColor;
      titles_[s] = &AdoptDisplay(title, true);
      titles_[s]->TextColor = ownText;  // an adopted display takes the INI colour; a title keeps its own
      ApplyTitleIni(*titles_[s]);
    }
  });
}

void TFastDetectFrameV2::LabelWholeBand() {
  // Labels the left, middle and right of the band as "0.0", "7500.0" and "15000.0".
  main_->CustomText(FormatFloat("0.0", 0), FormatFloat("0.0", 7500), FormatFloat("0.0", 15000));
}

void TFastDetectFrameV2::ShowWholeVerifyBuffer() {
  main_->ZoomStart = 0;
  main_->ZoomEnd = VerifyPoints;
}

void TFastDetectFrameV2::ApplyTitleIni(StdDisplay& display) {
  // The display's own text colour is saved before the INI pass and restored after it. Setting the
  // grid to the background colour hides the grid.
  const TColorValue ownText = display.TextColor;
  ApplyIniDisplaySettings(display);
  display.TextColor = ownText;
  display.GridColor = display.BgColor;  // no grid: the title line alone
}

void TFastDetectFrameV2::CreateRadarSprites() {
  Guarded("TFastDetectFrameV2::CreateRadarSprites", [&] {
    // Without xBase no textures are made; sprites_ then stays empty and RenderRadar returns at
    // once.
    if (!xBase) return;
    // Falls back to colour 0 when no INI service exists.
    const int background = GlobalIniService ? GlobalIniService->ReadDisplayBgColor() : 0;
    radarTextures_ = std::make_unique<RadarTextures>(background, ProgramFolder + "meshes");
  });
}

void TFastDetectFrameV2::UpdateFromIni() {
  Guard("UpdateFromIni", [&] {
    // The main display takes every INI setting; null entries are skipped, since UpdateFromIni may
    // run before the displays exist.
    if (main_) ApplyIniDisplaySettings(*main_);
    for (StdDisplay* d : titles_)
      if (d) ApplyTitleIni(*d);
  });
}

void TFastDetectFrameV2::TakeRadarTextures() {
  // Loaded() turns true after the first Take, so later calls from EnterView and RenderHook do
  // nothing.
  if (radarTextures_ && !radarTextures_->Loaded()) radarTextures_->Take(xBase, sprites_);
}

void TFastDetectFrameV2::EnterView() {
  TakeRadarTextures();
  // The labels of all four displays are shown by now; they go to their places.
  main_->PlaceTexts();
  for (StdDisplay* d : titles_) d->PlaceTexts();
  // LeaveView cleared the flag; a run still marked running gets its radar back.
  if (running_) RadarViewActive = 1;
  if (!IOCtrl) return;
  HardwareLockGuard lock;  // a thread of another view may not have ended yet
  // The calls are chained with &&, so a failing call skips the ones after it.
  DeviceCall(IOCtrl->SetAudioSpeaker(1, 1, 1, 1, 0, 0, 1) && IOCtrl->WriteSoundPCA9539(131) &&
             IOCtrl->SetSoundProcVolume(180));
}

// running_ is left as it is here, while every thread is stopped.
void TFastDetectFrameV2::LeaveView() {
  RadarViewActive = 0;
  // The synthesiser test ends with the view: it would retune DDS 4 under the next view's sweeps.
  if (Timer1->Enabled()) OnSynthTestButClick(nullptr);
  StopThreads();
}

// With no device this reports success. Otherwise it mutes the speaker path, sets the volume to 0
// and turns the indicator off; unlike EnterView, the last speaker argument is 0.
bool TFastDetectFrameV2::RestoreDevice() {
  if (!IOCtrl) return true;
  HardwareLockGuard lock;
  return DeviceCall(IOCtrl->SetAudioSpeaker(1, 1, 1, 1, 0, 0, 0) && IOCtrl->SetSoundProcVolume(0) &&
                    IOCtrl->SetIndicator(false));
}

// Stops all three slots, whichever stage is active.
void TFastDetectFrameV2::StopThreads() {
  scanThread_.Stop();
  searchThread_.Stop();
  centreThread_.Stop();
}

bool TFastDetectFrameV2::AnyThreadRunning() const {
  return scanThread_.Running() || searchThread_.Running() || centreThread_.Running();
}

void TFastDetectFrameV2::SetStatus(const std::string& text, TColor colour) {
  Label2->SetCaption(text);
  Label2->Font()->SetColor(colour);
  Label2->SetVisible(true);
}

// Returns an empty string while the label is hidden, as after ResetView.
std::string TFastDetectFrameV2::Status() const { return Label2->Visible() ? Label2->Caption() : ""; }

std::vector<std::string> TFastDetectFrameV2::Results() const {
  std::vector<std::string> lines;
  for (int i = 0; i < lb->Items()->Count(); ++i) lines.push_back(lb->Items()->Strings(i));
  return lines;
}

void TFastDetectFrameV2::OnStartButMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  Guarded("TFastDetectFrameV2::OnStartButMouseDown", [&] {
    // running_ decides the action, so the same press starts or stops the run.
    if (running_)
      StopRun();
    else
      StartRun();
  });
}

void TFastDetectFrameV2::OnStartButMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  Guarded("TFastDetectFrameV2::OnStartButMouseUp", [&] { Panel1->SetColor(panel_colours::Released); });
}

void TFastDetectFrameV2::StartRun() {
  Guarded("TFastDetectFrameV2::StartRun", [&] {
    // The flags are set before the scan thread starts, so the radar draws from the first idle pass
    // on.
    RadarViewActive = 1;
    targetsFound_ = false;
    running_ = true;
    Panel1->SetCaption("Stop");
    StartScanThread();
  });
}

void TFastDetectFrameV2::StopRun() {
  Guarded("TFastDetectFrameV2::StopRun", [&] {
    running_ = false;
    // The threads stop before the buffers and targets are cleared in ResetView, so no worker
    // writes into them during the reset.
    StopThreads();
    main_->Commands->ClearAll();
    // With no buffer, the display goes back to the whole-band labels set just after.
    main_->DigBuffer = nullptr;
    main_->DigChannel = 0;
    main_->GenerateText();
    ShowWholeVerifyBuffer();
    LabelWholeBand();
    main_->SetTitle("Fast Detect");
    for (StdDisplay* d : titles_) d->SetTitle("");
    lb->SetVisible(false);
    ResetView();
  });
}

// Returns panel, status, list, flags, buffers and targets to their idle state. ResetView leaves
// the main display and the titles alone; StopRun resets those first.
void TFastDetectFrameV2::ResetView() {
  Guarded("TFastDetectFrameV2::ResetView", [&] {
    Label2->SetVisible(false);
    Label2->Font()->SetColor(clWindow);
    RadarViewActive = 0;
    targetsFound_ = false;
    running_ = false;
    Panel1->SetCaption("Start");
    Panel1->SetEnabled(true);
    lb->Items()->Clear();
    for (auto& b : scan_) b->Clear();
    verify_->Clear();
    ClearTargets();
  });
}

void TFastDetectFrameV2::ClearTargets() {
  Guarded("TFastDetectFrameV2::ClearTargets", [&] {
    // A fresh list: a centre thread that outlived its stop may still read the old one.
    targets_ = std::make_shared<std::vector<TargetRangeItem>>();
  });
}

void TFastDetectFrameV2::StartScanThread() {
  Guarded("TFastDetectFrameV2::StartScanThread", [&] {
    SetStatus("scanning...", clWindow);
    auto* thread = new FastDetectScanThreadV2();
    for (int s = 0; s < 3; ++s) {
      // Each buffer is handed over twice: as a raw pointer for the thread to use, and as its
      // shared_ptr through Hold.
      thread->Buffers[s] = scan_[s].get();
      thread->Hold(scan_[s]);
    }
    thread->Display = main_;
    // OnScanFinished runs when this thread ends and starts the next stage.
    scanThread_.Start(thread, [this](IOThreadBase* t) { OnScanFinished(t); });
    // The flag is set here too, so a scan started by the Test button also shows the radar.
    RadarViewActive = 1;
  });
}

void TFastDetectFrameV2::OnScanFinished(IOThreadBase*) {
  Guarded("TFastDetectFrame::OnScanThreadTerminate", [&] {
    // Each stage title shows that stage's count of detected points, as FastStageTitle formats it.
    for (int s = 0; s < 3; ++s) titles_[s]->SetTitle(FastStageTitle(s, CountDetected(*scan_[s])));
    StartSearchThread();
  });
}

void TFastDetectFrameV2::StartSearchThread() {
  Guarded("TFastDetectFrameV2::StartSearchThread", [&] {
    SetStatus("searching...", clWindow);
    auto* thread = new FastDetectSearchThreadV2();
    for (int s = 0; s < 3; ++s) {
      thread->Buffers[s] = scan_[s].get();
      thread->Hold(scan_[s]);
    }
    thread->Display = main_;
    searchThread_.Start(thread, [this](IOThreadBase* t) { OnSearchFinished(t); });
  });
}

// Search results become target ranges: marks are reduced per buffer, then the three stages are
// combined.
void TFastDetectFrameV2::OnSearchFinished(IOThreadBase*) {
  Guarded("TFastDetectFrameV2::OnSearchThreadTerminate", [&] {
    lb->Items()->Clear();
    for (auto& b : scan_) Guarded("TFastDetectFrameV2::ReduceMarks", [&] { ReduceMarks(*b); });
    ClearTargets();
    Guarded("TFastDetectFrameV2::BuildTargetRanges", [&] {
      // Each range found across the three stages becomes a target with lower and upper bound and a
      // third field of 0.0.
      for (const FastTargetRange& r : BuildTargetRanges(*scan_[0], *scan_[1], *scan_[2]))
        targets_->push_back({r.lower, r.upper, 0.0});
    });
    // targetsFound_ feeds the radar animation's Step; the result list is shown only when at least
    // one range exists.
    if (!targets_->empty()) {
      targetsFound_ = true;
      lb->SetVisible(true);
    }
    // Verification starts even with no targets, and its finish then reports "nothing found".
    StartCenterThread();
  });
}

void TFastDetectFrameV2::StartCenterThread() {
  Guarded("TFastDetectFrameV2::StartCenterThread", [&] {
    SetStatus("verify...", clWindow);
    // The verify buffer is cleared on every start, so its results reflect only this verification.
    verify_->Clear();
    main_->SetTitle("Fast Detect Verify");
    main_->DigBuffer = verify_.get();
    main_->DigChannel = 0;
    ShowWholeVerifyBuffer();  // the search left the window of its last stage's buffer
    main_->GenerateText();
    main_->Commands->ClearAll();
    // Draws channels 0 to 3 in grey, white, green and red (TColor is BGR); the last channel uses
    // mode 3 where the others use 2.
    main_->Commands->AddCommand(0, 2, 0x808080, 3);
    main_->Commands->AddCommand(1, 2, 0xFFFFFF, 3);
    main_->Commands->AddCommand(2, 2, 0x00FF00, 3);
    main_->Commands->AddCommand(3, 3, 0x0000FF, 3);
    auto* thread = new FastDetectCenterThread();
    thread->Buffer = verify_.get();
    thread->Hold(verify_);
    // The thread uses the list live at this moment; a later ClearTargets swaps in a new vector and
    // never touches this one.
    thread->List = targets_.get();
    thread->Hold(targets_);
    thread->Display = main_;
    centreThread_.Start(thread, [this](IOThreadBase* t) { OnCenterFinished(t); });
  });
}

void TFastDetectFrameV2::OnCenterFinished(IOThreadBase*) {
  Guarded("TFastDetectFrameV2::OnCenterThreadTerminate", [&] {
    // The verification ends on the whole band, where every range it swept shows.
    ShowWholeVerifyBuffer();
    lb->Items()->Clear();
    // The results come from the verify buffer, not from the target list.
    std::vector<std::string> lines = VerifiedLines(*verify_);
    if (!lines.empty()) {
      // Lines are sorted before they are added, so the list shows them in SortResults order.
      Guarded("TFastDetectFrameV2::SortResults", [&] { SortResults(lines); });
      for (const std::string& line : lines) lb->Items()->Add(line);
      // Red status when lines were verified, green (0x008000 in BGR) when none were.
      SetStatus("ALARM", 0x0000FF);
    } else {
      SetStatus("nothing found", 0x008000);
    }
  });
}

void TFastDetectFrameV2::RenderRadar() {
  Guarded("TFastDetectFrameV2::RenderRadar", [&] {
    // sprites_[0] stays null until TakeRadarTextures has run, and until then nothing is drawn.
    if (!sprites_[0]) return;
    // One animation step per call, driven by bearing, step count and whether targets were found.
    DrawRadar(sprites_, radar_.Step(targetBearing_, radarSteps_, targetsFound_));
  });
}

void TFastDetectFrameV2::OnLBTestClick(TObject*) {
  Guarded("TFastDetectFrameV2::OnLBTestClick", [&] {
    const int index = lb->ItemIndex();
    // A click on an empty part of the list gives -1 and is ignored; so is every click when no IO
    // settings exist.
    if (index < 0 || index >= lb->Items()->Count() || !GlobalIOSettings) return;
    // The line's leading number is scaled by 1e6; a line beginning "433.92" sets Center to
    // 433920000 with a 1e7 span.
    GlobalIOSettings->Center = LeadingFloat(lb->Items()->Strings(index)) * 1e6;
    GlobalIOSettings->Span = 1e7;
  });
}

void TFastDetectFrameV2::OnTestButClick(TObject*) {
  Guarded("TFastDetectFrameV2::OnTestButClick", [&] {
    // A thread of a run still going would write the buffers while they are cleared.
    StopThreads();
    for (auto& b : scan_) b->Clear();
    StartScanThread();
    // Marks the run active, so the next Start press runs StopRun.
    running_ = true;
  });
}

void TFastDetectFrameV2::OnCenterTestButClick(TObject*) {
  Guarded("TFastDetectFrameV2::OnCenterTestButClick", [&] {
    ClearTargets();
    // One fixed target 8e6 wide, centred on 422.7e6, checked by the centre thread alone.
    targets_->push_back({418.7e6, 426.7e6, 0.0});
    StartCenterThread();
  });
}

void TFastDetectFrameV2::OnSynthTestButClick(TObject*) {
  Guarded("TFastDetectFrameV2::OnSynthTestButClick", [&] {
    // Toggles the timer; the caption is then read back from the new state.
    Timer1->SetEnabled(!Timer1->Enabled());
    Button3->SetCaption(Timer1->Enabled() ? "Synth Test on" : "Synth Test off");
  });
}

void TFastDetectFrameV2::OnTimer1(TObject*) {
  Guarded("TFastDetectFrameV2::OnTimer1", [&] {
    if (IOCtrl) {
      // The lock keeps this retune from interleaving with a worker's device calls.
      HardwareLockGuard lock;  // a thread of the run may measure meanwhile
      IOCtrl->SetDDSFrequency(4, 80e6, 21e6);
    }
    // Lets pending messages run inside each tick; this step is skipped when no Application exists.
    if (Application) Application->ProcessMessages();
  });
}
