// An analyser view's Enter that fails after the view has taken its overview sweep: the failure reaches
// the caller, and the sweep is launched all the same (its device set-up, then its start), so the
// entered view measures as after an Enter that went through; a sweep that is taken but never resumed
// would count as running while the instrument sweeps nothing. Leave stops it as always.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/Globals.h"
#include "screens/analyser/AnalyserViewBase.h"
#include "shell/CategoryFrames.h"
#include "sim/Instrument.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/Pump.h"

namespace {

// Where Enter fails, after the overview sweep was taken: nowhere, while it composes the screen (the
// view's step after a change of centre or span), or as it shows the composed screen.
enum class Failure { None, ComposingTheScreen, ShowingTheScreen };

struct FailureCase {
  const char* name;
  Failure failure;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }

// The shared life cycle with no differences of its own but a step after a change of centre or span
// that fails while armed.
class FailingView : public TAnalyserViewBase {
 public:
  FailingView() : TAnalyserViewBase(nullptr, "TFailingView", "Spectrum", "Overview") {}
  bool failAfterFreqSpan = false;

 protected:
  void AfterFreqSpan() override {
    if (failAfterFreqSpan) throw std::runtime_error("the view's step after the retune failed");
  }
};

// Left before it is freed, whatever the test met: an entered view holds the control frames.
struct LeaveFirst {
  void operator()(FailingView* view) const {
    view->Leave();
    delete view;
  }
};

class EnterFailureTest : public SimMainWinTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EnterFailureTest, TheTakenOverviewSweepRunsAndLeaveStopsIt) {
  for (TModeFrameBase* v : win->AnalyzerFrame->Views()) v->Leave();
  GlobalIOSettings->Center = 500e6;
  GlobalIOSettings->Span = 1000e6;  // the overview sweep
  std::unique_ptr<FailingView, LeaveFirst> view(new FailingView);
  switch (GetParam().failure) {
    case Failure::None:
      break;
    case Failure::ComposingTheScreen:
      view->failAfterFreqSpan = true;
      break;
    case Failure::ShowingTheScreen:
      view->ShowScreenCallback = [] { throw std::runtime_error("the screen could not be shown"); };
      break;
  }
  if (GetParam().failure == Failure::None)
    view->Enter();
  else
    EXPECT_THROW(view->Enter(), std::runtime_error);
  view->failAfterFreqSpan = false;
  EXPECT_TRUE(view->IsEntered());
  ASSERT_TRUE(view->OverviewRunning());
  ASSERT_NE(view->WThread(), nullptr);
  ASSERT_FALSE(view->WThread()->Suspended()) << "the overview sweep was taken but never resumed";
  const unsigned from = usb2sim::GetState().sweeps;
  EXPECT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] {
    return usb2sim::GetState().sweeps >= from + 2;
  })) << "the instrument sweeps for the entered view";
  view->Leave();
  EXPECT_FALSE(view->OverviewRunning());
  EXPECT_EQ(view->WThread(), nullptr);
  EXPECT_EQ(LinkUp.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, EnterFailureTest,
                         ::testing::Values(FailureCase{"None", Failure::None},
                                           FailureCase{"ComposingTheScreen", Failure::ComposingTheScreen},
                                           FailureCase{"ShowingTheScreen", Failure::ShowingTheScreen}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
