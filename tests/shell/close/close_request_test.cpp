// The close button pressed while the operator switches categories quickly: whatever the program is
// doing when the window system's close request arrives (between two clicks, inside a view's Enter or
// Leave, inside a hold of the device lock, with clicks queued before and after it), the request
// ends the program through its normal path: the views are left, no queued click starts anything
// again, no idle pass runs after it, and the window's bounds are saved in the INI file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/Globals.h"
#include "engine/Threads.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"
#include "screens/ModeFrameBase.h"
#include "shell/RT7731_IV_Unit.h"
#include "shell/Splashinunit.h"
#include "tests/shell/OnScreen.h"
#include "tests/support/TempFolder.h"

namespace {

// When the close request is posted.
enum class Moment {
  AfterClicks,  // in the loop, after `click` clicks have been handled
  InsideHold,   // at the start of the `hold`-th hold of the GUI thread's dispatch in the switch of
                // the `click`-th click
};

struct CloseCase {
  const char* name;
  Moment moment;
  int click;
  int hold = 0;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

// The buttons clicked in turn, one click posted per idle pass: every category, so that every kind of
// view is entered and left (and the analyser's device set-up runs on its way back).
constexpr int ClickOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 1};
// Clicks posted behind the close request, as an operator still clicking would.
constexpr int ClicksBehindTheClose = 3;
// Bounds the test sets before the clicks start, to find them in the INI file afterwards.
constexpr int SavedLeft = 37, SavedTop = 41, SavedWidth = 900, SavedHeight = 700;
// Idle passes after the close request was posted that end the run by force: the request was lost.
constexpr int LostAfterPasses = 1000;

class CloseRequest : public testing::TestWithParam<CloseCase> {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    for (const char* name : {"Elements", "Images", "meshes", "Sounds", "libusb2.so"})
      fs::copy(fs::path(RT_BIN_DIR) / name, fs::path(folder.path()) / name, fs::copy_options::recursive);
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    unsetenv("USB2SIM_SCENARIO");
    SetProgramFolder(folder.path());
  }
  void TearDown() override {
    WatchDispatchHolds(nullptr);
    SetProgramFolder("");
  }

  // Builds the program as its entry routine does, runs its message loop with the clicks and the
  // close request of the case, and returns when the loop has ended and the main window is gone.
  void RunCase(const CloseCase& c) {
    Application->Initialize();
    SplashIn = new TSplashIn(nullptr);
    SplashIn->Show();
    Application->ProcessMessages();
    TMainWin* main = nullptr;
    Application->CreateForm(main);
    win = main;
    ASSERT_EQ(Application->MainForm(), main);
    Watch(main);

    // Only the holds of a click's switch are counted: the loop between clicks takes holds of its own
    // (a timer's try of the device lock), as many as the time the clicks take lets fall due.
    if (c.moment == Moment::InsideHold)
      WatchDispatchHolds([&] {
        if (clickDepth == 0 || closePosted) return;
        if (++switchHolds == c.hold && clicksHandled == c.click) {
          switching = true;
          for (int n = 1; n <= 9; ++n)
            for (const TModeFrameBase* view : main->CategoryFrame(n)->Views())
              if (view->IsEntered()) entered += typeid(*view).name() + std::string(" ");
          PostClose();
        }
      });

    const TIdleEvent idle = Application->OnIdle;
    Application->OnIdle = [&, idle](TObject* sender, bool& done) {
      if (closeTaken) ++passesAfterClose;
      if (closePosted && ++passesAfterPost > LostAfterPasses) {
        lost = true;
        Application->Terminate();
        return;
      }
      if (!closePosted && LinkUp) {
        if (clicksPosted == 0) main->SetBounds(SavedLeft, SavedTop, SavedWidth, SavedHeight);
        if (c.moment == Moment::AfterClicks && clicksHandled >= c.click) {
          PostClose();
        } else if (clicksPosted < 3 * int(std::size(ClickOrder))) {
          VclTest::PostClick(onscreen::MainButton(main, ClickOrder[clicksPosted++ % std::size(ClickOrder)]));
        } else {
          PostClose();  // the case's hold never came
        }
      }
      if (idle) idle(sender, done);
    };
    Application->Run();
    WatchDispatchHolds(nullptr);
    win = nullptr;
  }

  // Counts the clicks handled and the close the window takes, each before it runs.
  void Watch(TMainWin* main) {
    for (int n = 1; n <= 9; ++n) {
      TImage* button = onscreen::MainButton(main, n);
      const TNotifyEvent click = button->OnClick;
      button->OnClick = [this, click](TObject* sender) {
        (closeTaken ? clicksAfterClose : clicksHandled)++;
        switchHolds = 0;
        ++clickDepth;
        click(sender);
        --clickDepth;
      };
    }
    const TCloseEvent close = main->OnClose;
    main->OnClose = [this, close](TObject* sender, TCloseAction& action) {
      ++closesTaken;
      closeTaken = true;
      close(sender, action);
    };
  }

  // The close button, pressed while the operator goes on clicking.
  void PostClose() {
    closePosted = true;
    VclTest::PostCloseRequest(win);
    for (int i = 0; i < ClicksBehindTheClose; ++i)
      VclTest::PostClick(onscreen::MainButton(win, ClickOrder[clicksPosted++ % std::size(ClickOrder)]));
  }

  TempFolder folder;
  TempFolder config;
  TMainWin* win = nullptr;
  int clicksPosted = 0;
  int clicksHandled = 0;
  int clicksAfterClose = 0;
  int closesTaken = 0;
  int passesAfterClose = 0;
  int passesAfterPost = 0;
  bool closePosted = false;
  bool closeTaken = false;
  int clickDepth = 0;
  int switchHolds = 0;     // the holds taken so far in the switch of the click being handled
  bool switching = false;  // the request came inside the case's hold of a click's switch
  std::string entered;     // the views entered when it came
  bool lost = false;
};

TEST_P(CloseRequest, EndsTheProgramThroughItsNormalPathAndSavesTheSettings) {
  const CloseCase& c = GetParam();
  RunCase(c);
  ASSERT_TRUE(closePosted) << "the case never posted its close request";
  EXPECT_FALSE(lost) << "the close request was not honoured within " << LostAfterPasses << " idle passes";
  EXPECT_EQ(closesTaken, 1);
  EXPECT_EQ(Application->MainForm(), nullptr) << "the main window is destroyed when the loop ends";
  EXPECT_EQ(passesAfterClose, 0) << "the loop went on after the close";
  EXPECT_EQ(clicksAfterClose, 0) << "a click queued behind the close switched categories after it";
  if (c.moment == Moment::AfterClicks) {
    EXPECT_EQ(clicksHandled, c.click);
  } else {
    EXPECT_TRUE(switching) << "the switch of click " << c.click << " took no hold " << c.hold;
  }
  EXPECT_EQ(OrphanedThreadCount(), 0);
  TIniFile ini(folder.path() + "/RT7731IV.INI");
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", -1), SavedLeft);
  EXPECT_EQ(ini.ReadInteger("FORM", "Top", -1), SavedTop);
  EXPECT_EQ(ini.ReadInteger("FORM", "Width", -1), SavedWidth);
  EXPECT_EQ(ini.ReadInteger("FORM", "Height", -1), SavedHeight);
  RecordProperty("inside_a_switch", switching ? "yes" : "no");
  RecordProperty("entered_views", entered);
}

// After n clicks: n = 0 is the first pass with the link up; 1 the auto category's first entry (the
// radar's textures may still be in the making); 9 the round back to the analyser.
// Inside a click's switch, the holds it takes one after the other: one for each view's Leave (17, in
// the categories' order, whether the view runs or not), then the new category's: the analyser's
// device set-up under the lock, and its first view's Enter where it has one. So on the first click
// (to auto), hold 1 is the running spectrum view's Leave, with the stop of its sweep thread to come,
// and hold 18 the first Enter of fast detect; on the second (to locate), hold 9 is fast detect's
// Leave and 18 the sonar view's first Enter; on the third (to VLF), hold 11 is the sonar view's
// Leave, with its thread's stop to come, and 18 the VLF spectrum's first Enter; on the ninth (back to
// the analyser), hold 18 is its device set-up and 19 its spectrum view's Enter.
const CloseCase Cases[] = {
    {"AfterNoClick", Moment::AfterClicks, 0},          {"AfterOneClick", Moment::AfterClicks, 1},
    {"AfterTwoClicks", Moment::AfterClicks, 2},        {"AfterFiveClicks", Moment::AfterClicks, 5},
    {"AfterNineClicks", Moment::AfterClicks, 9},       {"InsideClick1Hold1", Moment::InsideHold, 1, 1},
    {"InsideClick1Hold2", Moment::InsideHold, 1, 2},   {"InsideClick1Hold18", Moment::InsideHold, 1, 18},
    {"InsideClick2Hold9", Moment::InsideHold, 2, 9},   {"InsideClick2Hold18", Moment::InsideHold, 2, 18},
    {"InsideClick3Hold11", Moment::InsideHold, 3, 11}, {"InsideClick3Hold18", Moment::InsideHold, 3, 18},
    {"InsideClick9Hold18", Moment::InsideHold, 9, 18}, {"InsideClick9Hold19", Moment::InsideHold, 9, 19},
};

INSTANTIATE_TEST_SUITE_P(Moments, CloseRequest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
