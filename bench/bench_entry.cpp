// Category entry times of the real main window, in process, against the simulated instrument at
// hardware pace (pace=real): from a click on a category's main button (delivered as the window
// system delivers it, through the application's message hook) to the first frame presented after
// it, that is the switch itself, the messages it left (paints of the new screen) and the idle pass
// that presents the scene. Each category is entered once right after start-up (its first entry),
// then again in later rounds. The display is the environment's: under xvfb-run the X server,
// without one "offscreen".
//
//   bench_entry [rounds] [gap ms] [start delay ms]
//     rounds          default 3 (the first one gives the first entries)
//     gap ms          the loop runs this long between two clicks; default 400
//     start delay ms  the loop runs this long after the first presented frame before the first
//                     click; default 0 (an operator who clicks as soon as the window shows)
// Target: every entry, first ones included, within 200 ms.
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
#include "shell/CategoryFrames.h"
#include "shell/RT7731_IV_Unit.h"
#include "shell/Splashinunit.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const CategoryNames[10] = {"",      "Analyzer", "Auto",    "Locate",   "VLF",
                                       "Video", "Finger",   "Project", "Settings", "Help"};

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

// What one click cost: the click's own handling (the switch), and the time until the first frame
// after it was presented.
struct Entry {
  double handlerMs = 0;
  double shownMs = 0;
};

Entry ClickCategory(TMainWin* win, int n) {
  TImage* buttons[] = {win->MainBut1, win->MainBut2, win->MainBut3, win->MainBut4, win->MainBut5,
                       win->MainBut6, win->MainBut7, win->MainBut8, win->MainBut9};
  Entry entry;
  const auto start = Clock::now();
  if (!VclTest::Click(buttons[n - 1])) std::fprintf(stderr, "main button %d did not take the click\n", n);
  entry.handlerMs = MsSince(start);
  // The messages the switch left (the new screen's paints), then the idle pass that presents the
  // scene; the pass's own 10 ms sleep after the present is not counted.
  Application->ProcessMessages();
  const auto pass = Clock::now();
  bool done = false;
  win->IdleLoop(nullptr, done);
  entry.shownMs = std::chrono::duration<double, std::milli>(pass - start).count() + win->LastFrameMs;
  return entry;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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

  // Round 1 enters every category for the first time (the analyser, shown at start, last).
  const int order[] = {2, 3, 4, 5, 6, 7, 8, 9, 1};
  std::vector<Entry> first(10);
  std::vector<std::vector<double>> laterHandler(10), laterShown(10);
  for (int round = 0; round < rounds && live; ++round)
    for (int n : order) {
      const Entry entry = ClickCategory(win, n);
      if (round == 0) {
        first[n] = entry;
      } else {
        laterHandler[n].push_back(entry.handlerMs);
        laterShown[n].push_back(entry.shownMs);
      }
      RunFor(win, gapMs);
    }

  std::printf("click -> first presented frame of the category, ms (switch alone in brackets)\n");
  std::printf("  %-9s %20s %28s\n", "category", "first entry", "later entries: median / max");
  double worstFirst = 0, worstLater = 0;
  for (int n : order) {
    worstFirst = std::max(worstFirst, first[n].shownMs);
    const double laterMax =
        laterShown[n].empty() ? 0 : *std::max_element(laterShown[n].begin(), laterShown[n].end());
    worstLater = std::max(worstLater, laterMax);
    std::printf("  %-9s %8.1f (%8.1f)      %8.1f (%8.1f) / %8.1f\n", CategoryNames[n], first[n].shownMs,
                first[n].handlerMs, Median(laterShown[n]), Median(laterHandler[n]), laterMax);
  }
  std::printf("worst first entry %.1f ms, worst later entry %.1f ms (target: every entry < 200 ms)\n",
              worstFirst, worstLater);
  Application->OnIdle = nullptr;
  delete win;
  fs::remove_all(folder);
  return live ? 0 : 1;
}
