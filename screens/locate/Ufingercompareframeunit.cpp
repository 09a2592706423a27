/*
 * Records and compares signal fingerprints. Start clears the analog and digital buffers and runs a
 * chain through one thread slot: Segments analog segment threads, then Segments digital ones, each
 * started by the previous one's finish handler. When the last digital segment ends, the two traces
 * are stored into recorded_ and the Compare panel appears. Compare loads a file into loaded_,
 * writes the channel comparisons into the live buffers and redraws both displays from them.
 * recording_ blocks a second chain, the bars show segment progress, and UsbTimer clears LinkUp
 * when the device is gone.
 */
#include "screens/locate/Ufingercompareframeunit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Globals.h"
#include "base/Guard.h"
#include "device/InOut.h"
#include "display/Display.h"
#include "display/Renderobjects.h"
#include "engine/Buffers.h"
#include "engine/FingerBuffer.h"
#include "engine/FingerThreads.h"
#include "platform/vcl/Dialogs.h"
#include "screens/locate/DetectFrameParts.h"
#include "screens/locate/FingerprintLogic.h"

namespace {
constexpr int AnalogPoints = FingerAnalogPoints, DigitalPoints = FingerDigitalPoints;
}

TUFingerCompareFrame::TUFingerCompareFrame(TComponent* AOwner)
    : TLocateModeFrame(AOwner, "TUFingerCompareFrame") {
  Guard("TUFingerCompareFrame", [&] {
    SetBounds(0, 0, 320, 240);
    Panel1 = MakePanelButton(this, "Start", 20, 20, 125, 81);
    // A press starts a recording; the release only recolours the panel.
    Panel1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Start(); };
    Panel1->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
      Guarded("TUFingerCompareFrame::OnStartButMouseUp", [&] { Panel1->SetColor(panel_colours::Released); });
    };
    Panel2 = MakePanelButton(this, "Compare", 160, 20, 125, 81);
    Panel2->SetVisible(false);
    Panel2->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
      Guarded("TUFingerCompareFrame::OnCompareMouseDown", [&] {
        Panel2->SetColor(panel_colours::Pressed);
        // The USB poll stops while the file dialog and comparison run, and Test does not turn it
        // back on.
        UsbTimer->SetEnabled(false);
        Test();
      });
    };
    Panel2->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
      Guarded("TUFingerCompareFrame::OnCompareMouseUp", [&] { Panel2->SetColor(panel_colours::Released); });
    };
    OpenDialog = new TOpenDialog(this);
    OpenDialog->SetOptions(ofHideReadOnly);
    OpenDialog->SetOptionsEx(ofExNoPlacesBar);
    UsbTimer = new TTimer(this);
    UsbTimer->SetEnabled(false);
    // Polls the device every 100 ms while the view is shown and no recording runs.
    UsbTimer->SetInterval(100);
    UsbTimer->OnTimer = [this](TObject* s) { OnUsbTimer(s); };
    CreateBuffers();
    CreateDisplays();
  });
}

void TUFingerCompareFrame::CreateBuffers() {
  Guarded("TUFingerCompareFrame::CreateBuffers", [&] {
    analog_ = std::make_shared<DigitalBuffer>(AnalogPoints);
    analog_->SetRange(0.0f, 15e9f, 0, 255);
    digital_ = std::make_shared<DigitalBuffer>(DigitalPoints);
    digital_->SetRange(0.0f, 15e9f, 0, 255);
    // recorded_ receives each finished recording; loaded_ receives the file chosen in Compare.
    recorded_ = std::make_unique<FingerBufferBase>();
    loaded_ = std::make_unique<FingerBufferBase>();
  });
}

void TUFingerCompareFrame::CreateDisplays() {
  Guarded("TUFingerCompareFrame::CreateDisplays", [&] {
    analogDisplay_ = &AddDisplay(FingerAnalogDisplay(analog_.get()), true);
    digitalDisplay_ = &AddDisplay(FingerDigitalDisplay(digital_.get()), true);
    for (StdDisplay* d : {analogDisplay_, digitalDisplay_}) LabelFingerOverview(d);
  });
}

TUFingerCompareFrame::~TUFingerCompareFrame() {
  Guard("~TUFingerCompareFrame", [&] { StopChain(); });
}

void TUFingerCompareFrame::EnterView() {
  // The poll starts with the view, and Start turns it off for the recording.
  UsbTimer->SetEnabled(true);
  bars_.Enter();
}

void TUFingerCompareFrame::LeaveView() {
  // The chain of segment threads ends with the view; a new Start records again. Left running, its
  // sweeps would set up the receiver between the measuring steps of the next view's thread.
  StopChain();
  UsbTimer->SetEnabled(false);
  bars_.Leave();
}

// Clearing recording_ lets a later Start begin a new chain.
void TUFingerCompareFrame::StopChain() {
  segmentThread_.Stop();
  recording_ = false;
}

void TUFingerCompareFrame::Start() {
  Guarded("TUFingerCompareFrame::OnStartButMouseDown", [&] {
    Panel1->SetColor(panel_colours::Pressed);
    // A second Start while the chain runs would start a second chain over the same buffers.
    if (recording_) return;
    // Compare stays hidden until a complete recording exists.
    Panel2->SetVisible(false);
    segment_ = 0;
    analogDisplay_->Commands->ClearAll();
    // Both displays get their setup back, since a previous Test changed their zoom and draw
    // commands.
    ApplyDisplaySetup(analogDisplay_, FingerAnalogDisplay(analog_.get()));
    digitalDisplay_->Commands->ClearAll();
    ApplyDisplaySetup(digitalDisplay_, FingerDigitalDisplay(digital_.get()));
    bars_.Restart();
    UsbTimer->SetEnabled(false);
    analog_->Clear();
    digital_->Clear();
    recording_ = true;
    // recording_ is set before the first thread starts, so a press during the chain returns early.
    StartAThread();
  });
}

void TUFingerCompareFrame::StartAThread() {
  Guarded("TUFingerCompareFrame::StartAThread", [&] {
    auto* thread = new FingerAnalogThread();
    thread->Trace = analog_.get();
    thread->Hold(analog_);
    thread->Segment = segment_;
    // Analog and digital threads share this one slot, so only one segment is measured at a time.
    segmentThread_.Start(thread, [this](IOThreadBase*) { OnAThreadTerminate(); });
    // The bar shows the segment 1-based: segment 0 shows as 1.
    bars_.Analog().Value = unsigned(segment_ + 1);
  });
}

void TUFingerCompareFrame::OnAThreadTerminate() {
  Guarded("TUFingerCompareFrame::OnAThreadTerminate", [&] {
    // Counts segments 0 to Segments − 1, then resets the counter for the digital pass.
    if (++segment_ < Segments) {
      StartAThread();
    } else {
      segment_ = 0;
      StartDThread();
    }
  });
}

void TUFingerCompareFrame::StartDThread() {
  Guarded("TUFingerCompareFrame::StartDThread", [&] {
    auto* thread = new FingerDigitalThread();
    thread->Trace = digital_.get();
    thread->Hold(digital_);
    thread->Segment = segment_;
    segmentThread_.Start(thread, [this](IOThreadBase*) { OnDThreadTerminate(); });
    bars_.Digital().Value = unsigned(segment_ + 1);
  });
}

void TUFingerCompareFrame::OnDThreadTerminate() {
  Guarded("TUFingerCompareFrame::OnDThreadTerminate", [&] {
    if (++segment_ < Segments) {
      StartDThread();
      return;
    }
    // The chain ends here, so recording_ is cleared and Start works again.
    recording_ = false;
    ::StoreFingerprint(*analog_, *digital_, *recorded_);
    Panel2->SetVisible(true);
  });
}

void TUFingerCompareFrame::Test() {
  Guarded("TUFingerCompareFrame::Test", [&] {
    // Both progress bars are hidden while results are compared.
    bars_.Analog().Visible = bars_.Digital().Visible = 0;
    const std::string folder = FingerFolder();
    // Opens in the fingerprint folder, or in the program folder when none is given.
    OpenDialog->SetInitialDir(folder.empty() ? ProgramFolder : folder);
    // A cancelled dialog leaves the displays unchanged.
    if (!OpenDialog->Execute()) return;
    const std::string problem = LoadFingerprintFile(*loaded_, OpenDialog->FileName());
    // A file that does not load is named in a box, the displays as they were: ignored in silence,
    // the old curves would pass for this file's.
    if (!problem.empty()) {
      TellOperator(problem);
      return;
    }
    // The analog display shows points 0 to 20000, the digital one 0 to 4000.
    analogDisplay_->ZoomStart = 0;
    analogDisplay_->ZoomEnd = 20000;
    digitalDisplay_->ZoomStart = 0;
    digitalDisplay_->ZoomEnd = 4000;
    // The comparison writes into the live buffers; the recording itself stays in recorded_.
    CompareFingerChannels(*analog_, recorded_->Analog, loaded_->Analog, AnalogPoints, CompareAnalogRule);
    CompareFingerChannels(*digital_, recorded_->Digital, loaded_->Digital, DigitalPoints, CompareDigitalRule);
    analogDisplay_->Commands->ClearAll();
    // TColor is BGR: recording in yellow, loaded file in green, hits in red.
    analogDisplay_->Commands->AddCommand(FingerChannel::Recording, 2, 0x00FFFF, 1);
    analogDisplay_->Commands->AddCommand(FingerChannel::Loaded, 2, 0x008000, 1);
    analogDisplay_->Commands->AddCommand(FingerChannel::Hits, 2, 0x0000FF, 1);
    digitalDisplay_->Commands->ClearAll();
    // On the digital display the smoothed recording is drawn in cyan.
    digitalDisplay_->Commands->AddCommand(FingerChannel::RecordingSmoothed, 2, 0xFFFF00, 1);
    digitalDisplay_->Commands->AddCommand(FingerChannel::LoadedSmoothed, 2, 0x008000, 1);
    digitalDisplay_->Commands->AddCommand(FingerChannel::Hits, 2, 0x0000FF, 1);
  });
}

void TUFingerCompareFrame::RenderBarGraphs() {
  Guarded("TUFingerCompareFrame::RenderBarGraphs", [&] { bars_.Render(); });
}

void TUFingerCompareFrame::OnUsbTimer(TObject*) {
  Guarded("TUFingerCompareFrame::OnUsbTimer", [&] {
    // Only clears LinkUp; nothing in this view sets it again.
    if (IOCtrl && !IOCtrl->DevicePresent()) LinkUp = 0;
  });
}
