/*
 * The detail and overview min/max threads feed one shared set of buffers: each writes its own band
 * buffer, and both write the spread waterfall and the activity and average traces. The constructor
 * makes those buffers, and CreateExtraDisplays binds them to the intensity and digital displays.
 * Each show of a sweep switches the digital display's render mode. AfterFreqSpan aims the traces
 * at the running sweep's zoom and restarts the history under the hardware lock.
 */
#include "screens/analyser/Udigitalframeunit.h"

#include "display/Display.h"
#include "base/HardwareLockGuard.h"

namespace {
constexpr uint8_t MinMaxMode = 6;
}

TUDigitalFrame::TUDigitalFrame(TComponent* AOwner)
    : TDigitalTraceViewBase(AOwner, "TUDigitalFrame", "Spectrum", "Overview", MinMaxMode, 0) {
  // The activity and average traces get the same range, so both draw on one scale in the digital
  // display.
  activity_ = std::make_shared<NormalBuffer>(analyser::DetailPoints);
  activity_->SetRange(0.0f, 1e7f, 0.0f, 255.0f);
  average_ = std::make_shared<NormalBuffer>(analyser::DetailPoints);
  average_->SetRange(0.0f, 1e7f, 0.0f, 255.0f);
  average_->Color = 0x0000FF;
  water_ = std::make_shared<DigitalWaterBuffer>(analyser::DetailPoints, WaterRows);
  SetMainViewport(20, 510, 964, 250);
  SetSymbolPlace(80, 630);
}

TUDigitalFrame::~TUDigitalFrame() {
  // Both slots stop while this view's buffers and displays still exist; a thread that outlives its
  // stop keeps the buffers it took with Keep.
  aSlot_.Stop();
  wSlot_.Stop();
}

void TUDigitalFrame::CreateExtraDisplays() {
  intensity_ = AddExtraDisplay("Intensity", 20, 280, 964, 230);
  intensity_->RenderMode = 5;
  intensity_->DigWaterBuffer = water_.get();
  intensity_->MoveSymbols(80, 400);
  intensity_->InitWater(0, 0);
  digital_ = AddExtraDisplay("Digital", 20, 10, 964, 270, false);
  digital_->RenderMode = 3;
  digital_->DataBuffer = activity_.get();
  digital_->ExtraBuffers[0] = average_.get();
  digital_->ClampToPlot = 1;
  digital_->BarAlphaOn = 1;
  digital_->BarAlpha = 127.0f;
  digital_->GenerateText();
}

Sweep10MhzThread* TUDigitalFrame::MakeAThread() {
  {
    // Cleared under the same lock that AfterFreqSpan takes, so no running thread writes into the
    // trace while it is emptied.
    HardwareLockGuard lock;
    activity_->Clear();
  }
  auto* t = new SweepMinMaxThread();
  t->ActivityTrace = t->Keep(activity_);
  t->AverageTrace = t->Keep(average_);
  // The detail thread writes detailDigital_ and the overview thread writes overviewDigital_. Both
  // share water_ and the two traces, so switching sweeps continues one history.
  t->MinMaxBuffer = t->Keep(detailDigital_);
  t->MinMaxWater = t->Keep(water_);
  return t;
}

SweepWideThread* TUDigitalFrame::MakeWThread() {
  auto* t = new SweepWideMinMaxThread();
  t->MinMaxBuffer = t->Keep(overviewDigital_);
  t->MinMaxWater = t->Keep(water_);
  t->ActivityTrace = t->Keep(activity_);
  t->AverageTrace = t->Keep(average_);
  return t;
}

void TUDigitalFrame::ShowDetailData(StdDisplay& display) {
  TDigitalTraceViewBase::ShowDetailData(display);
  if (!digital_) return;
  // The render mode follows the sweep on every show; GenerateText redoes the labels after the
  // change.
  digital_->RenderMode = 3;
  digital_->GenerateText();
}

void TUDigitalFrame::ShowOverviewData(StdDisplay& display) {
  TDigitalTraceViewBase::ShowOverviewData(display);
  overviewDigital_->RangeBarFlag = 1;
  if (!digital_) return;
  digital_->RenderMode = 1;
  digital_->GenerateText();
}

void TUDigitalFrame::AfterFreqSpan() {
  // With neither sweep running, the overview display is taken.
  StdDisplay* active = DetailRunning() ? detailDisplay_.get() : overviewDisplay_.get();
  if (digital_ && active) {
    // The activity traces cover what the band display shows.
    digital_->ZoomStart = active->ZoomStart.load();
    digital_->ZoomEnd = active->ZoomEnd.load();
  }
  if (intensity_) {
    // Rebuilt in the overview too (at full width): after a switch from the detail sweep the picture
    // would keep the detail's narrower window and show only a slice of the overview's rows.
    InitWaterColumns(*intensity_);
  }
  HardwareLockGuard lock;
  // In the detail sweep the activity and average traces carry over; only the waterfall restarts.
  if (OverviewRunning()) {
    activity_->Clear();
    average_->Clear();
  }
  water_->Clear();
}

void TUDigitalFrame::HoldOverview(bool held) {
  // A gate of 0 holds the overview thread; with no thread running, the press does nothing.
  if (SweepWideThread* t = WThread()) t->RunGate = held ? 0 : 1;
}
