/*
 * Builds the VLF sonar view on the shared probe-locate frame. The base gets VlfSonarThread's point
 * count. This class supplies the VLF sonar thread, the VLF centre frequency from program settings
 * and the sweep labels, and it restores the full zoom when the probe answers.
 */
#include "screens/locate/Uvlfsonarframeunit.h"

#include "device/InOut.h"
#include "display/Display.h"
#include "engine/SonarThreads.h"
#include "base/Globals.h"

// Leave reports with the sonar view's text.
TUVLFSonarFrame::TUVLFSonarFrame(TComponent* AOwner)
    : TProbeLocateFrame(AOwner, "TUVLFSonarFrame", VlfSonarThread::Points,
                        {{"Leave", "TUSonarFrame::Leave"}}) {
  Guard("TUVLFSonarFrame", [&] {
    SetBounds(0, 0, 789, 209);
    CreateDisplays();
    UpdateFromIni();
  });
}

TUVLFSonarFrame::~TUVLFSonarFrame() {
  Guard("~TUVLFSonarFrame", [&] {
    // The thread was created with MainDisplay(), so it is stopped before the displays and buffers
    // go.
    OnSonarThreadTerminate(nullptr);
    KillDisplays();
    KillBuffers();
  });
}

void TUVLFSonarFrame::CreateDisplays() {
  Guard("CreateDisplays", [&] {
    StdDisplay& display = AddDisplay({.title = "VLF Sonar Locate",
                                      .viewport = {20, 10, 640, 700},
                                      .gridX = 10,
                                      .gridY = 8,
                                      .renderMode = 2,
                                      .buffer = buffer_.get(),
                                      .window = PointWindow{0, VlfSonarThread::Points},
                                      .symbols = ViewSymbols});
    display.GenerateText();
    display.ShowCenterMarker = 1;
    display.Commands->AddCommand(0, 2, 0x0000FF, 3);
  });
}

ProbeThreadBase* TUVLFSonarFrame::MakeThread(double frequency) {
  return new VlfSonarThread(MainDisplay(), frequency);
}

double TUVLFSonarFrame::ProbeFrequency() const {
  // Without program settings, the probe is asked for 0 Hz.
  return GlobalIOSettings ? GlobalIOSettings->VlfCenter : 0.0;
}

void TUVLFSonarFrame::LabelFrequency(double frequency) {
  VlfSonarThread::LabelSweep(MainDisplay(), frequency);
}

void TUVLFSonarFrame::ProbeAnswered() {
  // Once the probe answers, the display shows the whole point range 0..Points again.
  MainDisplay()->ZoomStart = 0;
  MainDisplay()->ZoomEnd = VlfSonarThread::Points;
}
