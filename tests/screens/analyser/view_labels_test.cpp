// The labels of every analyser view stand whole on the render window: no other control (a label of
// another display, the band strip) covers any part of one, and none reaches past the window's edge.
#include <gtest/gtest.h>

#include <string>

#include "display/Display.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"
#include "shell/CategoryFrames.h"
#include "tests/shell/OnScreen.h"
#include "tests/shell/main/MainWinFixture.h"

namespace {

struct ViewCase {
  const char* name;
  int button;
};

std::ostream& operator<<(std::ostream& os, const ViewCase& c) { return os << c.name; }

class ViewLabelsTest : public MainWinTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewLabelsTest, EveryShownLabelIsWholeOnTheRenderWindow) {
  Start();
  ASSERT_TRUE(VclTest::Click(win->AnalyzerFrame->Button(GetParam().button)));
  IdlePass();  // the labels take their texts
  Application->ProcessMessages();
  const TRect window = onscreen::InMainWindow(win, RenderWindow);
  int labels = 0;
  for (int i = 0; i < RenderWindow->ControlCount(); ++i) {
    auto* label = dynamic_cast<DisplayText*>(RenderWindow->Controls(i));
    if (!label || !label->Visible()) continue;
    ++labels;
    const std::string what = "\"" + label->Caption() + "\"";
    const TRect r = onscreen::InMainWindow(win, label);
    EXPECT_TRUE(r.Left >= window.Left && r.Top >= window.Top && r.Right <= window.Right &&
                r.Bottom <= window.Bottom)
        << what << " reaches past the render window";
    // Every pixel column and row of the label: a cut of one pixel shows.
    for (int x = r.Left; x < r.Right; ++x)
      for (int y = r.Top; y < r.Bottom; ++y)
        if (!VclTest::Reaches(win, x, y, label)) {
          ADD_FAILURE() << what << " covered at " << x - r.Left << ", " << y - r.Top << " of its "
                        << r.Width() << " x " << r.Height();
          x = r.Right;
          break;
        }
  }
  EXPECT_GE(labels, 4);  // the sweeping display's frequencies and title at least
}

INSTANTIATE_TEST_SUITE_P(Views, ViewLabelsTest,
                         ::testing::Values(ViewCase{"Spectrum", 1}, ViewCase{"Intensity", 2},
                                           ViewCase{"Digital", 3}, ViewCase{"Audio", 4},
                                           ViewCase{"MaxHold", 5}, ViewCase{"Differential", 6}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
