// Entry times of the real main window, in process, against the simulated instrument at hardware
// pace (pace=real): from a click on a category's main button or on one of the analyser's six view
// buttons (delivered as the window system delivers it, through the application's message hook) to
// the first frame of the new screen on the window. A screen that the switch shows while it still
// sets the instrument up (presented and painted before the switch's next device call) counts from
// then; else the switch itself, the messages it left (paints of the new screen) and the idle pass
// that presents the scene count. Each category and view is entered once right after start-up (its
// first entry), then again in later rounds; the view buttons are clicked with the analyser shown,
// each view entered from the one before. The display is the environment's: under xvfb-run the X
// server, without one "offscreen".
//
//   bench_entry [rounds] [gap ms] [start delay ms]
//     rounds          default 3 (the first one gives the first entries)
//     gap ms          the loop runs this long between two clicks; default 400
//     start delay ms  the loop runs this long after the first presented frame before the first
//                     click; default 0 (an operator who clicks as soon as the window shows)
// Targets: every category within 200 ms of the click, the analyser's screens (its category and its
// six views) within 300 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "display/DirectXBase.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"
#include "probes/ModuleCalls.h"
#include "shell/CategoryFrames.h"
#include "shell/RT7731_IV_Unit.h"
#include "shell/Splashinunit.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const CategoryNames[10] = {"",      "Analyzer", "Auto",    "Locate",   "VLF",
                                       "Video", "Finger",   "Project", "Settings", "Help"};
const char* const ViewNames[7] = {"", "Spectrum", "Intensity", "Digital", "Audio", "MaxHold", "Diff"};

fs::path MakeProgramFolder() {
  const fs::path folder = fs::temp_directory_path() / ("rt7731-bench-entry-" + std::to_string(getpid()));
  fs::create_directories(folder / "config");
  for (const char* name : {"Elements", "Images", "meshes", "Sounds", "libusb2.so"})
    fs::copy(fs::path(RT_BIN_DIR) / name, folder / name, fs::copy_options::recursive);
  std::ofstream(folder / "usb2sim.ini") << "[device]\npace=real\n";
  return folder;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Presents() { return xBase && xBase->Device ? xBase->Device->PresentCount() : 0; }

// One pass of the program's loop: the pending messages, then the idle pass.
void LoopPass(TMainWin* win) {
  Application->ProcessMessages();
  bool done = false;
  win->IdleLoop(nullptr, done);
}

void RunFor(TMainWin* win, double ms) {
  const auto start = Clock::now();
  while (MsSince(start) < ms) LoopPass(win);
}

// What one click cost: the click's own handling (the switch), and the time until the new screen's
// first frame was on the window.
struct Entry {
  double handlerMs = 0;
  double shownMs = 0;
};

// Sees a frame that the switch presents while it still talks to the instrument: the switch's
// first device call after a present made during the click.
class EarlyScreenWatch {
 public:
  EarlyScreenWatch() {
    calls_.OnOwnCall = [this](const ModuleCallLog::Call&) {
      if (armed_ && shownMs_ < 0 && Presents() != presentsAtClick_) shownMs_ = MsSince(click_);
    };
  }
  void Arm(Clock::time_point click) {
    click_ = click;
    presentsAtClick_ = Presents();
    shownMs_ = -1;
    armed_ = true;
  }
  // The time from the click to the early frame, or -1 when the switch showed none.
  double Disarm() {
    armed_ = false;
    calls_.Clear();
    return shownMs_;
  }

 private:
  ModuleCallLog calls_;
  bool armed_ = false;
  Clock::time_point click_;
  int presentsAtClick_ = 0;
  double shownMs_ = -1;
};

Entry Click(TMainWin* win, TControl* button, EarlyScreenWatch& watch) {
  Entry entry;
  const auto start = Clock::now();
  watch.Arm(start);
  if (!VclTest::Click(button)) std::fprintf(stderr, "a button did not take the click\n");
  entry.handlerMs = MsSince(start);
  const double early = watch.Disarm();
  // The messages the switch left (the new screen's paints), then the idle pass that presents the
  // scene; the pass's own 10 ms sleep after the present is not counted.
  Application->ProcessMessages();
  const auto pass = Clock::now();
  bool done = false;
  win->IdleLoop(nullptr, done);
  entry.shownMs =
      early >= 0 ? early : std::chrono::duration<double, std::milli>(pass - start).count() + win->LastFrameMs;
  return entry;
}

TControl* MainButton(TMainWin* win, int n) {
  TImage* buttons[] = {win->MainBut1, win->MainBut2, win->MainBut3, win->MainBut4, win->MainBut5,
                       win->MainBut6, win->MainBut7, win->MainBut8, win->MainBut9};
  return buttons[n - 1];
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The first entry and the later ones of one screen.
struct Entries {
  const char* name = "";
  Entry first;
  std::vector<Entry> later;
};

// Prints one screen's entries; returns the worst of them.
double Report(const Entries& e) {
  std::vector<double> shown;
  for (const Entry& l : e.later) shown.push_back(l.shownMs);
  const double laterMax = shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end());
  std::printf("  %-10s %8.1f (%6.1f)   %8.1f / %8.1f  ", e.name, e.first.shownMs, e.first.handlerMs,
              Median(shown), laterMax);
  for (const Entry& l : e.later) std::printf(" %.0f (%.0f)", l.shownMs, l.handlerMs);
  std::printf("\n");
  return std::max(e.first.shownMs, laterMax);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double gapMs = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 400.0;
  const double startDelayMs = argc > 3 ? std::max(0.0, std::atof(argv[3])) : 0.0;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path folder = MakeProgramFolder();
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  unsetenv("USB2SIM_SCENARIO");
  SetProgramFolder(folder.string());

  const auto launch = Clock::now();
  Application->Initialize();
  SplashIn = new TSplashIn(nullptr);
  SplashIn->Show();
  Application->ProcessMessages();
  auto* win = new TMainWin(nullptr);
  win->AfterConstruction();
  win->Show();
  // Start-up: until the link is up and the first frame is presented.
  while ((LinkUp == 0 || Presents() == 0) && MsSince(launch) < 120000) LoopPass(win);
  const bool live = LinkUp != 0;
  std::printf("start-up to the first presented frame: %.0f ms (%s, %s)\n", MsSince(launch),
              live ? "link up" : "NO LINK", VclTest::Headless() ? "offscreen" : "on a display");
  RunFor(win, startDelayMs);

  // Each round enters every category (the analyser, shown at start, last), then with the analyser
  // shown every view of it (the spectrum view, shown with the analyser, last).
  const int categoryOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 1};
  const int viewOrder[] = {2, 3, 4, 5, 6, 1};
  Entries categories[10], views[7];
  for (int n = 1; n <= 9; ++n) categories[n].name = CategoryNames[n];
  for (int n = 1; n <= 6; ++n) views[n].name = ViewNames[n];
  EarlyScreenWatch watch;
  auto enter = [&](Entries& e, TControl* button, int round) {
    const Entry entry = Click(win, button, watch);
    if (round == 0)
      e.first = entry;
    else
      e.later.push_back(entry);
    RunFor(win, gapMs);
  };
  for (int round = 0; round < rounds && live; ++round) {
    for (int n : categoryOrder) enter(categories[n], MainButton(win, n), round);
    for (int n : viewOrder) enter(views[n], win->AnalyzerFrame->Button(n), round);
  }

  std::printf("click -> the new screen's first frame on the window, ms (the switch alone in brackets)\n");
  std::printf("  %-10s %17s   %19s   %s\n", "screen", "first entry", "later: median / max",
              "each later entry");
  double worstCategory = 0, worstAnalyser = 0;
  for (int n : categoryOrder) {
    const double worst = Report(categories[n]);
    if (n == 1)
      worstAnalyser = std::max(worstAnalyser, worst);
    else
      worstCategory = std::max(worstCategory, worst);
  }
  std::printf("  analyser views:\n");
  for (int n : viewOrder) worstAnalyser = std::max(worstAnalyser, Report(views[n]));
  std::printf(
      "worst other category %.1f ms (target < 200 ms), worst analyser screen %.1f ms (target < 300 ms)\n",
      worstCategory, worstAnalyser);
  Application->OnIdle = nullptr;
  delete win;
  fs::remove_all(folder);
  return live ? 0 : 1;
}
