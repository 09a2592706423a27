// A click on a main button or on a view button of the analyser is answered at once: the pressed
// button's picture (and the normal picture of the button pressed before) is on the window before the
// switch begins, that is before the first view is left, so that a switch that waits for the
// instrument never leaves the click unanswered.
#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestHooks.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/OnScreen.h"
#include "tests/shell/main/MainWinFixture.h"

namespace {

struct AnswerCase {
  const char* name;
  int button;  // the main button clicked
  int from;    // the category shown before
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const AnswerCase AnswerCases[] = {
    {"Analyser", 1, 7}, {"Auto", 2, 1},    {"Locate", 3, 1},   {"Vlf", 4, 1},  {"Video", 5, 1},
    {"Finger", 6, 1},   {"Project", 7, 1}, {"Settings", 8, 1}, {"Help", 9, 4},
};

// What the window shows of a bar of buttons: before the click, when the switch begins (the first
// view's Leave), and once the click has been handled.
class ButtonAnswerTest : public MainWinTest {
 protected:
  void TearDown() override {
    WatchDispatchHolds({});
    MainWinTest::TearDown();
  }

  void ClickAndCapture(TControl* button) {
    Application->ProcessMessages();
    VclTest::CaptureWindow(win, &before);
    bool switchBegan = false;
    WatchDispatchHolds([&] {
      if (switchBegan) return;
      switchBegan = true;
      VclTest::CaptureWindow(win, &atSwitch);
    });
    ASSERT_TRUE(VclTest::Click(button));
    WatchDispatchHolds({});
    ASSERT_TRUE(switchBegan);
    Application->ProcessMessages();
    VclTest::CaptureWindow(win, &after);
  }


  void ExpectAnsweredBeforeTheSwitch(TControl* bar) {
    ASSERT_GT(onscreen::DifferingPixels(win, before, after, bar), 0) << "the click changed no button picture";
    EXPECT_EQ(onscreen::DifferingPixels(win, atSwitch, after, bar), 0) << "pixels that showed the press only after the switch";
  }

  TBitmap before, atSwitch, after;
};

class MainButtonAnswerTest : public ButtonAnswerTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(MainButtonAnswerTest, ThePressedButtonShowsBeforeTheSwitchBegins) {
  const AnswerCase& c = GetParam();
  Start();
  ASSERT_EQ(LinkUp.load(), 1);
  if (c.from != 1) {
    ASSERT_TRUE(VclTest::Click(onscreen::MainButton(win, c.from)));
  }
  ClickAndCapture(onscreen::MainButton(win, c.button));
  ExpectAnsweredBeforeTheSwitch(win->ActionPanel);
}

INSTANTIATE_TEST_SUITE_P(MainButtons, MainButtonAnswerTest, testing::ValuesIn(AnswerCases),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// The analyser's view buttons, each clicked with the spectrum view shown (the spectrum's own button
// with the differential view shown).
class ViewButtonAnswerTest : public ButtonAnswerTest, public testing::WithParamInterface<int> {};

TEST_P(ViewButtonAnswerTest, ThePressedButtonShowsBeforeTheSwitchBegins) {
  Start();
  ASSERT_EQ(LinkUp.load(), 1);
  if (GetParam() == 1) {
    ASSERT_TRUE(VclTest::Click(win->AnalyzerFrame->Button(6)));
  }
  ClickAndCapture(win->AnalyzerFrame->Button(GetParam()));
  ExpectAnsweredBeforeTheSwitch(win->AnalyzerFrame);
}

INSTANTIATE_TEST_SUITE_P(AnalyserViews, ViewButtonAnswerTest, testing::Range(1, 7));

}  // namespace
