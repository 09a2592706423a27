// The message loop: idle handling, ProcessMessages, timers, queued calls from threads, the exception
// box and termination signals.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TestClock.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"
#include "tests/platform/vcl/LoopFixture.h"

namespace {

TEST_F(LoopTest, PendingCallsRunBeforeIdleAndDoneFalseRepeatsIdleAtOnce) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::vector<std::string> log;
  for (int i = 0; i < 3; ++i) QueueToMainThread([&log, i] { log.push_back("queued" + std::to_string(i)); });
  int idle = 0;
  Application->OnIdle = [&](TObject* sender, bool& done) {
    EXPECT_EQ(sender, Application);
    EXPECT_TRUE(done) << "Done is true on entry";
    log.push_back("idle" + std::to_string(++idle));
    if (idle < 4)
      done = false;
    else
      main->Close();
  };
  Application->Run();
  EXPECT_EQ(log,
            (std::vector<std::string>{"queued0", "queued1", "queued2", "idle1", "idle2", "idle3", "idle4"}));
  EXPECT_EQ(Application->MainForm(), nullptr) << "the main form is destroyed when Run ends";
}

TEST_F(LoopTest, DoneTrueWaitsForTheNextEvent) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  TEvent waiting(true, false);
  std::atomic<bool> woken{false};
  std::thread worker;
  int idleWhileWaiting = 0;
  int idle = 0;
  Application->OnIdle = [&](TObject*, bool&) {
    ++idle;
    if (idle == 1) {
      worker = std::thread([&] {
        waiting.WaitFor();
        Sleep(50);  // a loop that does not block would call the idle handler many times meanwhile
        QueueToMainThread([&] { woken = true; });
      });
      waiting.SetEvent();
      return;  // Done stays true
    }
    if (!woken) {
      ++idleWhileWaiting;  // a stray event of the window system may wake the loop, a few times at most
      return;
    }
    main->Close();
  };
  Application->Run();
  worker.join();
  EXPECT_TRUE(woken);
  EXPECT_LE(idleWhileWaiting, 3);
}

TEST_F(LoopTest, ClosingTheMainFormRunsOnCloseEndsRunAndDestroysTheForm) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::vector<std::string> log;
  main->OnClose = [&](TObject* sender, TCloseAction& action) {
    EXPECT_EQ(sender, main);
    EXPECT_EQ(action, caHide);
    log.push_back("close");
  };
  main->OnDestroy = [&](TObject*) { log.push_back("destroy"); };
  Application->OnIdle = [&](TObject*, bool&) {
    log.push_back("idle");
    main->Close();
  };
  Application->Run();
  log.push_back("after run");
  EXPECT_EQ(log, (std::vector<std::string>{"idle", "close", "destroy", "after run"}));
}

TEST_F(LoopTest, ProcessMessagesDeliversTimerTicksButNeverCallsIdle) {
  int idle = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++idle; };
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  EXPECT_EQ(idle, 0);
}

TEST_F(LoopTest, ProcessMessagesIsReentrant) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  bool nestedRan = false;
  bool ranInsideHandler = false;
  timer.OnTimer = [&](TObject*) {
    timer.SetEnabled(false);
    QueueToMainThread([&] { nestedRan = true; });
    Application->ProcessMessages();
    ranInsideHandler = nestedRan;
  };
  EXPECT_TRUE(PumpUntil([&] { return !timer.Enabled(); }));
  EXPECT_TRUE(ranInsideHandler);
}

TEST_F(LoopTest, ProcessMessagesOnAWorkerThreadDoesNothing) {
  bool ran = false;
  QueueToMainThread([&] { ran = true; });
  std::thread worker([] { Application->ProcessMessages(); });
  worker.join();
  EXPECT_FALSE(ran) << "a queued GUI call ran outside the GUI thread";
  Application->ProcessMessages();
  EXPECT_TRUE(ran);
}

// A dispatch hold: what is pending (a click that arrived, a call a thread queued, the message hook)
// runs neither in ProcessMessages nor in CheckSynchronize while any hold lasts, and runs from the first
// loop after the last hold is released.
TEST_F(LoopTest, NothingPendingRunsUnderADispatchHoldUntilTheLastHoldIsReleased) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  form.Show();
  int clicks = 0, hooked = 0;
  bool queued = false;
  panel->OnClick = [&](TObject*) { ++clicks; };
  Application->OnMessage = [&](TMsg&, bool&) { ++hooked; };
  {
    TDispatchHold outer;
    ASSERT_TRUE(VclTest::PostClick(panel));
    std::thread([&] { QueueToMainThread([&] { queued = true; }); }).join();
    {
      TDispatchHold inner;
      EXPECT_TRUE(MainThreadDispatchHeld());
    }
    EXPECT_TRUE(MainThreadDispatchHeld()) << "holds nest";
    for (int i = 0; i < 3; ++i) {
      Application->ProcessMessages();
      EXPECT_FALSE(CheckSynchronize());
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(hooked, 0);
    EXPECT_FALSE(queued);
  }
  EXPECT_FALSE(MainThreadDispatchHeld());
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1 && queued; }));
  EXPECT_GT(hooked, 0);
}

TEST_F(LoopTest, ADispatchHoldOnAWorkerThreadHoldsNothing) {
  TEvent holding(true, false), done(true, false);
  bool heldThere = true;
  std::thread worker([&] {
    TDispatchHold hold;
    heldThere = MainThreadDispatchHeld();
    holding.SetEvent();
    done.WaitFor();
  });
  ASSERT_EQ(holding.WaitFor(), wrSignaled);
  bool ran = false;
  QueueToMainThread([&] { ran = true; });
  EXPECT_FALSE(MainThreadDispatchHeld());
  Application->ProcessMessages();
  EXPECT_TRUE(ran);
  done.SetEvent();
  worker.join();
  EXPECT_FALSE(heldThere);
}

// A form shown modally inside a hold gets its own input and closes; meanwhile no timer tick, queued
// call or message hook runs. They run after the hold.
TEST_F(LoopTest, AModalFormUnderADispatchHoldGetsItsInputButRunsNothingElse) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0, hooked = 0;
  bool queued = false;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  Application->OnMessage = [&](TMsg&, bool&) { ++hooked; };
  TForm dialog(nullptr);
  auto* ok = new TPanel(&dialog);
  ok->SetParent(&dialog);
  ok->OnClick = [&](TObject*) { dialog.SetModalResult(mrOk); };
  dialog.OnShow = [&](TObject*) {
    QueueToMainThread([&] { queued = true; });
    ASSERT_TRUE(VclTest::PostClick(ok));
    Sleep(20);  // the timer is due when the dialog's loop first runs
  };
  {
    TDispatchHold hold;
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(hooked, 0);
    EXPECT_FALSE(queued);
  }
  EXPECT_TRUE(PumpUntil([&] { return ticks > 0 && queued; }));
}

// What becomes of a timer whose ticks fall due under a hold (inside a modal dialog's loop, which
// runs while the hold lasts): left running, it ticks once when the hold ends, however many ticks fell
// due; stopped, given a new interval or deleted under the hold, the waiting tick is gone.
struct MissedTickCase {
  const char* name;
  std::function<void(std::unique_ptr<TTimer>&)> underTheHold;
  int runsForTheHold;
};

void PrintTo(const MissedTickCase& c, std::ostream* os) { *os << c.name; }

class MissedTicks : public LoopTest, public ::testing::WithParamInterface<MissedTickCase> {
 protected:
  void TearDown() override {
    VclTest::HoldTimerTicks(nullptr);
    LoopTest::TearDown();
  }
};

TEST_P(MissedTicks, RunOnceWhenTheHoldEnds) {
  auto timer = std::make_unique<TTimer>(nullptr);
  timer->SetInterval(1);
  const TTimer* watched = timer.get();
  int due = 0, ran = 0;
  TForm dialog(nullptr);
  // Sees every tick as it falls due, and closes the dialog once three fell due under the hold.
  VclTest::HoldTimerTicks([&](const TTimer* t) {
    if (t == watched && ++due == 3) dialog.SetModalResult(mrOk);
    return false;
  });
  timer->OnTimer = [&](TObject*) { ++ran; };
  int dueUnderTheHold = 0;
  {
    TDispatchHold hold;
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(ran, 0);
    GetParam().underTheHold(timer);
    dueUnderTheHold = due;
  }
  ASSERT_GE(dueUnderTheHold, 3);
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    Sleep(1);
  }
  // The ticks that fell due after the hold ran as they came; the rest ran for the hold.
  EXPECT_EQ(ran - (due - dueUnderTheHold), GetParam().runsForTheHold);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, MissedTicks,
    ::testing::Values(MissedTickCase{"Running", [](std::unique_ptr<TTimer>&) {}, 1},
                      MissedTickCase{"Stopped", [](std::unique_ptr<TTimer>& t) { t->SetEnabled(false); }, 0},
                      MissedTickCase{"NewInterval", [](std::unique_ptr<TTimer>& t) { t->SetInterval(2); }, 0},
                      MissedTickCase{"Deleted", [](std::unique_ptr<TTimer>& t) { t.reset(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Held work that goes on past the rest of the interval leaves the timer's own next timeout overdue
// as well when the hold ends; the loop after the hold still runs one tick for both: a 50 ms timer
// whose ticks fall due twice in a modal dialog's loop, then 130 ms more under the hold. Overdue by
// more than an interval, the toolkit counts the next timeout from the overdue one's delivery, so a
// tick due after the hold comes an interval after the late one, however slowly the test runs.
// Either the tick that waited runs first, or the overdue timeout does: a call queued under the hold
// that pumps messages (a log line) runs at the hold's end before the tick that waited.
class OverdueTimeout : public LoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OverdueTimeout, IsTheSameLateTickAsTheTickThatWaitedForTheHold) {
  using Clock = std::chrono::steady_clock;
  const bool queuedCallPumps = GetParam();
  TTimer timer(nullptr);
  timer.SetInterval(50);
  TForm dialog(nullptr);
  int due = 0;
  VclTest::HoldTimerTicks([&](const TTimer* t) {
    if (t == &timer && ++due == 2) dialog.SetModalResult(mrOk);
    return false;
  });
  std::vector<Clock::time_point> runs;
  timer.OnTimer = [&](TObject*) { runs.push_back(Clock::now()); };
  size_t runsInTheQueuedCall = 0;
  {
    TDispatchHold hold;
    if (queuedCallPumps) {
      QueueToMainThread([&] {
        Application->ProcessMessages();
        runsInTheQueuedCall = runs.size();
      });
    }
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    Sleep(130);
  }
  EXPECT_TRUE(runs.empty());
  ASSERT_TRUE(PumpUntil([&] { return runs.size() >= 2; }));
  if (queuedCallPumps) {
    EXPECT_EQ(runsInTheQueuedCall, 1u) << "the overdue timeout came first";
  }
  // Two calls for the hold would come in one pass.
  EXPECT_GE(runs[1] - runs[0], std::chrono::milliseconds(25));
}

INSTANTIATE_TEST_SUITE_P(Timers, OverdueTimeout, ::testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "TimeoutFirst" : "WaitingTickFirst");
});

// A window shown and then given ProcessMessages is on the screen when ProcessMessages returns, also
// when the window system exposes it late (a busy display server), as a caller that goes on to a long
// wait relies on.
TEST_F(LoopTest, AWindowShownIsOnTheScreenWhenProcessMessagesReturns) {
  VclTest::DelayFirstExpose(100);
  TForm form(nullptr);
  form.SetColor(clRed);
  form.SetBounds(0, 0, 200, 150);
  form.Show();
  Application->ProcessMessages();
  VclTest::DelayFirstExpose(0);
  TBitmap shown;
  VclTest::CaptureWindow(&form, &shown);
  ASSERT_EQ(shown.Width(), form.ClientWidth());
  EXPECT_EQ(shown.Canvas()->Pixels(shown.Width() / 2, shown.Height() / 2), clRed);
}

// The wait for a new window is bounded: a window that the display never exposes leaves
// ProcessMessages unpainted instead of hanging it.
TEST_F(LoopTest, AWindowTheDisplayNeverExposesDoesNotHangProcessMessages) {
  VclTest::DelayFirstExpose(600000);
  TForm form(nullptr);
  form.SetColor(clRed);
  form.Show();
  Application->ProcessMessages();
  VclTest::DelayFirstExpose(0);
  TBitmap shown;
  VclTest::CaptureWindow(&form, &shown);
  if (!shown.Empty()) {
    EXPECT_NE(shown.Canvas()->Pixels(shown.Width() / 2, shown.Height() / 2), clRed);
  }
  Application->ProcessMessages();
}

// The waits of ProcessMessages for new windows, seen through the watch hook as lines ("A waits",
// "A gives up at 2000": milliseconds of the performance counter since the first wait of the log). The
// counter stands still; once a wait begins, a 1 ms timer moves it on by 100 ms a tick, so that the
// bound passes in a few ticks, however fast the machine. Every window's first expose is held back
// for good, as by a display that never exposes it.
class FirstPaintWaits : public LoopTest {
 protected:
  using Log = std::vector<std::string>;
  void SetUp() override {
    LoopTest::SetUp();
    StopPerformanceCounterAt(QueryPerformanceCounter());
    clock_.SetEnabled(false);
    clock_.SetInterval(1);
    clock_.OnTimer = [](TObject*) { StopPerformanceCounterAt(QueryPerformanceCounter() + 100'000'000); };
    action_.SetEnabled(false);
    action_.SetInterval(1);
    action_.OnTimer = [this](TObject*) {
      action_.SetEnabled(false);
      std::exchange(whileWaiting_, nullptr)();
    };
    VclTest::DelayFirstExpose(600000);
    VclTest::WatchFirstPaintWaits([this](const TForm* form, VclTest::FirstPaintWait what) {
      if (log_.empty()) start_ = QueryPerformanceCounter();
      if (what == VclTest::FirstPaintWait::GivesUp) {
        const int64_t ms = (QueryPerformanceCounter() - start_) / 1'000'000;
        log_.push_back(form->Caption() + " gives up at " + std::to_string(ms));
        return;
      }
      log_.push_back(form->Caption() + " waits");
      if (moveCounter_) clock_.SetEnabled(true);
      if (whileWaiting_) action_.SetEnabled(true);
    });
  }
  void TearDown() override {
    VclTest::WatchFirstPaintWaits(nullptr);
    VclTest::DelayFirstExpose(0);
    StopPerformanceCounterAt(std::nullopt);
    LoopTest::TearDown();
  }
  // A form named by its caption, not yet shown.
  std::unique_ptr<TForm> Window(const std::string& name) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption(name);
    return form;
  }
  Log TakeLog() { return std::exchange(log_, {}); }

  std::function<void()> whileWaiting_;  // run once, from a timer tick inside the first wait
  bool moveCounter_ = true;             // false: the counter stands still through the waits too
  Log log_;

 private:
  TTimer clock_{nullptr};
  TTimer action_{nullptr};
  int64_t start_ = 0;
};

// The bound counts from the wait's start; a window shown meanwhile is not part of that wait and is
// not given up with it: a later ProcessMessages waits for it.
TEST_F(FirstPaintWaits, GiveUpAfterTwoSecondsOnTheWindowsWaitedForOnly) {
  auto a = Window("A"), b = Window("B");
  whileWaiting_ = [&] { b->Show(); };
  a->Show();
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (Log{"A waits", "A gives up at 2000"}));
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (Log{"B waits", "B gives up at 2000"}));
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), Log{}) << "a window given up on is not waited for again";
}

// A handler that the wait dispatches shows a window and pumps messages: its wait ends with the one
// around it, so the ProcessMessages that began it waits 2 s in all.
TEST_F(FirstPaintWaits, AWaitInsideAWaitEndsWithIt) {
  auto a = Window("A"), b = Window("B");
  whileWaiting_ = [&] {
    b->Show();
    Application->ProcessMessages();
  };
  a->Show();
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (Log{"A waits", "A waits", "B waits", "A gives up at 2000", "B gives up at 2000"}));
}

// A minimised window is not exposed until it is restored: shown minimised (again and again), or
// minimised while a wait runs for it, it costs no wait; restored before its first paint, it is
// waited for as a window just shown.
TEST_F(FirstPaintWaits, AMinimisedWindowIsNotWaitedFor) {
  auto shownMinimised = Window("M");
  shownMinimised->SetWindowState(wsMinimized);
  for (int show = 0; show < 2; ++show) {
    shownMinimised->Show();
    Application->ProcessMessages();
    shownMinimised->Hide();
  }
  EXPECT_EQ(TakeLog(), Log{});

  auto minimisedLater = Window("L");
  whileWaiting_ = [&] { minimisedLater->SetWindowState(wsMinimized); };
  minimisedLater->Show();
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), Log{"L waits"});
  minimisedLater->SetWindowState(wsNormal);
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (Log{"L waits", "L gives up at 2000"}));
}

// An exception that a handler dispatched by the wait lets out (an exception handler that passes it
// on) ends that wait; it does not cut the next one short: long after it, a wait counts its 2 s from
// its own start.
TEST_F(FirstPaintWaits, AWaitEndedByAnExceptionLeavesTheNextWaitItsTwoSeconds) {
  auto a = Window("A"), b = Window("B");
  Application->OnException = [](TObject*, const std::exception& e) { throw std::runtime_error(e.what()); };
  whileWaiting_ = [] { throw Exception("Handler kaputt"); };
  a->Show();
  EXPECT_THROW(Application->ProcessMessages(), std::runtime_error);
  Application->OnException = nullptr;
  EXPECT_EQ(TakeLog(), Log{"A waits"});

  StopPerformanceCounterAt(QueryPerformanceCounter() + 60'000'000'000);  // a minute later
  b->Show();
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (Log{"A waits", "B waits", "A gives up at 2000", "B gives up at 2000"}));
}

// A window that is never exposed, with the performance counter standing still (as a test stops
// it): the wait still ends. Should it not, the counter runs again after 30 s and the wait ends
// with a wrong time instead of never.
TEST_F(FirstPaintWaits, AStoppedCounterDoesNotMakeAWaitEndless) {
  moveCounter_ = false;
  TTimer rescue(nullptr);
  rescue.SetInterval(30000);
  rescue.OnTimer = [&](TObject*) {
    rescue.SetEnabled(false);
    StopPerformanceCounterAt(std::nullopt);
  };
  auto a = Window("A");
  a->Show();
  Application->ProcessMessages();
  EXPECT_EQ(TakeLog(), (Log{"A waits", "A gives up at 0"}));
}

// The message loop's own pass goes straight on to the idle handler (the displays) while a window
// it showed is not yet on the screen.
TEST_F(FirstPaintWaits, TheMessageLoopsOwnPassNeverWaits) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  auto shown = Window("S");
  int idle = 0;
  Application->OnIdle = [&](TObject*, bool& done) {
    done = false;
    if (++idle == 1) shown->Show();
    if (idle == 3) main->Close();
  };
  Application->Run();
  EXPECT_EQ(idle, 3);
  EXPECT_EQ(TakeLog(), Log{});
}

// A paint that pumps messages (a log line written while painting) runs inside the window's first
// expose: that window is being painted, and its own ProcessMessages does not wait for it.
TEST_F(FirstPaintWaits, NoneForAWindowWhoseFirstPaintIsUnderWay) {
  VclTest::DelayFirstExpose(0);
  auto painting = Window("P");
  int paints = 0;
  painting->OnPaint = [&](TObject*) {
    ++paints;
    Application->ProcessMessages();
  };
  painting->Show();
  ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
  EXPECT_EQ(TakeLog(), Log{});
}

struct SilentTimerCase {
  const char* name;
  unsigned firstInterval;  // set (and running) before the interval under test
  unsigned interval;
  bool enabled;
};

void PrintTo(const SilentTimerCase& c, std::ostream* os) { *os << c.name; }

class SilentTimer : public LoopTest, public ::testing::WithParamInterface<SilentTimerCase> {};

TEST_P(SilentTimer, NeverTicks) {
  TTimer reference(nullptr);
  reference.SetInterval(1);
  int referenceTicks = 0;
  reference.OnTimer = [&](TObject*) { ++referenceTicks; };
  TTimer timer(nullptr);
  timer.SetInterval(GetParam().firstInterval);
  timer.SetInterval(GetParam().interval);
  timer.SetEnabled(GetParam().enabled);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  EXPECT_TRUE(PumpUntil([&] { return referenceTicks >= 20; }));
  EXPECT_EQ(ticks, 0);
}

INSTANTIATE_TEST_SUITE_P(Timers, SilentTimer,
                         ::testing::Values(SilentTimerCase{"IntervalZero", 0, 0, true},
                                           SilentTimerCase{"Disabled", 1, 1, false},
                                           SilentTimerCase{"IntervalZeroAfterRunning", 1, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, DisabledTimerTicksAgainWhenEnabled) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  timer.SetEnabled(false);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }));
}

class FinishingThread : public TThread {
 public:
  std::atomic<bool> executed{false};

 protected:
  void Execute() override { executed = true; }
};

TEST_F(LoopTest, ThreadTerminateHandlerRunsOnTheGuiThreadThroughRun) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  auto* thread = new FinishingThread;
  thread->FreeOnTerminate = true;
  const TObject* expected = thread;
  const TObject* sender = nullptr;
  std::thread::id handlerThread;
  thread->OnTerminate = [&](TObject* s) {
    sender = s;
    handlerThread = std::this_thread::get_id();
    main->Close();
  };
  thread->Resume();
  Application->Run();  // blocks with Done = true: only the thread's queued call can end it
  EXPECT_EQ(sender, expected);
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(LoopTest, ExceptionInATimerHandlerIsShownAndTheLoopGoesOn) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    ++ticks;
    throw Exception("Zeitgeber kaputt");
  };
  testing::internal::CaptureStderr();
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  timer.SetEnabled(false);
  std::string err = testing::internal::GetCapturedStderr();
  auto boxes = VclTest::ShownBoxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Zeitgeber kaputt");
  EXPECT_NE(err.find("Zeitgeber kaputt"), std::string::npos);
}

TEST_F(LoopTest, ExceptionInTheIdleHandlerIsShownAndRunGoesOn) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  int idle = 0;
  Application->OnIdle = [&](TObject*, bool& done) {
    if (++idle == 1) {
      done = false;
      throw std::runtime_error("idle failed");
    }
    main->Close();
  };
  testing::internal::CaptureStderr();
  Application->Run();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(idle, 2);
  auto boxes = VclTest::ShownBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "idle failed");
}

TEST_F(LoopTest, ApplicationEventsIdleHandlersShareDone) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  auto* events = new TApplicationEvents(main);
  int appIdle = 0, componentIdle = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++appIdle; };
  events->OnIdle = [&](TObject*, bool& done) {
    ++componentIdle;
    if (componentIdle < 3)
      done = false;
    else
      main->Close();
  };
  Application->Run();
  EXPECT_EQ(appIdle, 3);
  EXPECT_EQ(componentIdle, 3);
}

class TerminationSignal : public LoopTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignal, ClosesTheMainFormThroughItsNormalPath) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::vector<std::string> log;
  main->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  main->OnDestroy = [&](TObject*) { log.push_back("destroy"); };
  bool sent = false;
  Application->OnIdle = [&](TObject*, bool&) {
    if (!sent) {
      sent = true;
      kill(getpid(), GetParam());
    }
  };
  Application->Run();
  EXPECT_EQ(log, (std::vector<std::string>{"close", "destroy"}));
}

// A box that waits for a person (as with a display) is open when the signal comes: the box closes
// with its cancel answer, a box opened after it answers at once, and the main form closes once
// the handler that opened them has returned.
TEST_P(TerminationSignal, ClosesAnOpenBoxThenTheMainFormAfterItsCaller) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::vector<std::string> log;
  main->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  VclTest::SetHeadlessDialogsWait(true);
  TTimer signalTimer(nullptr);
  signalTimer.SetInterval(20);
  signalTimer.OnTimer = [&](TObject*) {
    signalTimer.SetEnabled(false);
    log.push_back("signal");
    kill(getpid(), GetParam());
  };
  bool asked = false;
  Application->OnIdle = [&](TObject*, bool&) {
    if (asked) return;
    asked = true;
    signalTimer.SetEnabled(true);
    log.push_back("answer " + std::to_string(MessageBox("Overwrite?", "Question", MB_YESNOCANCEL)));
    log.push_back("then " + std::to_string(MessageBox("Really?", "Question", MB_YESNO)));
    EXPECT_TRUE(Application->TerminationRequested());
  };
  Application->Run();
  EXPECT_EQ(log, (std::vector<std::string>{"signal", "answer " + std::to_string(IDCANCEL),
                                           "then " + std::to_string(IDNO), "close"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& info) {
      return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
    });

// How the dialogs are dismissed: all of them, or all but the operator's save.
struct Dismissal {
  const char* name;
  void (TApplication::*dismiss)();
};

void PrintTo(const Dismissal& d, std::ostream* os) { *os << d.name; }

class DismissedDialogs : public LoopTest, public ::testing::WithParamInterface<Dismissal> {};

// The program ends for its own reason (a lost instrument) while an open dialog and a modal form
// wait: both close as cancelled, and nothing is asked any more. A dismissal that spares the
// operator's save closes them as well: they hold no work.
TEST_P(DismissedDialogs, CloseAsCancelledAndLaterOnesAnswerAtOnce) {
  VclTest::SetHeadlessDialogsWait(true);
  TTimer dismissTimer(nullptr);
  dismissTimer.SetInterval(20);
  dismissTimer.OnTimer = [&](TObject*) { (Application->*GetParam().dismiss)(); };
  dismissTimer.SetEnabled(true);
  TOpenDialog open(nullptr);
  EXPECT_FALSE(open.Execute());
  EXPECT_TRUE(open.FileName().empty());
  TForm modal(nullptr);
  EXPECT_EQ(modal.ShowModal(), mrCancel);
  TColorDialog colour(nullptr);
  EXPECT_FALSE(colour.Execute());
  EXPECT_EQ(MessageBox("Gone", "Info", MB_OK), IDOK);
  EXPECT_EQ(MessageBox("Retry?", "Error", MB_ABORTRETRYIGNORE), IDABORT);
  EXPECT_FALSE(Application->TerminationRequested());
}

INSTANTIATE_TEST_SUITE_P(Dismissals, DismissedDialogs,
                         ::testing::Values(Dismissal{"All", &TApplication::DismissDialogs},
                                           Dismissal{"AllButSaves", &TApplication::DismissDialogsButSaves}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that catches the signals first thing (each test runs in a process of its own): a
// signal while no form exists yet closes the box its start-up failure shows, and the process
// lives on to end by its own path.
TEST_F(LoopTest, CaughtSignalWithoutAnyFormClosesTheBoxAndKeepsTheProcess) {
  Application->CatchTerminationSignals();
  ASSERT_EQ(Screen->FormCount(), 0);
  VclTest::SetHeadlessDialogsWait(true);
  TTimer signalTimer(nullptr);
  signalTimer.SetInterval(20);
  signalTimer.OnTimer = [&](TObject*) {
    signalTimer.SetEnabled(false);
    kill(getpid(), SIGTERM);
  };
  signalTimer.SetEnabled(true);
  EXPECT_EQ(MessageBox("Cannot load the picture", "RT7731_IV", MB_OK), IDOK);
  EXPECT_TRUE(Application->TerminationRequested());
  EXPECT_EQ(MessageBox("Later", "RT7731_IV", MB_OKCANCEL), IDCANCEL) << "answered at once";
}

TEST_F(LoopTest, SignalBeforeRunClosesTheMainFormWhenRunStarts) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  bool closed = false;
  main->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  kill(getpid(), SIGTERM);
  Application->ProcessMessages();  // e.g. a start-up log line pumping messages
  EXPECT_FALSE(closed) << "the main form closes only once the loop runs";
  Application->Run();
  EXPECT_TRUE(closed);
}

}  // namespace
