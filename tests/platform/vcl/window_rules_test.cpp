// What a top-level window tells the window manager and whether it takes the keyboard as it shows:
// its size limits (a minimum for a sizeable window, its own size for one the user cannot drag),
// and, once the program runs, a window or box the program shows on its own while none of its
// windows holds the keyboard leaves the keyboard alone, asks for attention, and a box among them
// keeps the input from the program's other windows until it closes. A box or form raised on its own
// blocks the windows open under it (the main window, a modal window) and stays above the topmost of
// them; a window shown after it keeps its input, one shown in place of a blocked one takes over. What
// the box or a window shown after it opens keeps its input, what a blocked window opens is blocked,
// and a click under nested boxes brings up the innermost. A modal window that held the keyboard gives
// it back to the window it blocked as it ends: a box of the toolkit's own, a form shown modal again at
// once, freed while it shows, or minimized and restored before it closes.
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"
#include "platform/vcl/TestHooks.h"
#include "tests/platform/vcl/EventCounter.h"
#include "tests/platform/vcl/LoopFixture.h"

// Sizes in failure messages as "width x height".
void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << " x " << size.height(); }

namespace {

struct SizeCase {
  const char* name;
  TFormBorderStyle border;
  bool insidePanel;
  int minWidth, minHeight;  // the form's constraints
  int width, height;        // its bounds
  QSize expectedMin, expectedMax;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

constexpr int Unlimited = QWIDGETSIZE_MAX;

class SizeHints : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override { Application->Initialize(); }
};

TEST_P(SizeHints, GoToTheWindowManagerAsTheWidgetsLimits) {
  const SizeCase& c = GetParam();
  TForm host(nullptr);
  TPanel panel(&host);
  panel.SetParent(&host);
  TForm form(nullptr);
  form.SetBorderStyle(c.border);
  if (c.insidePanel) form.SetParent(&panel);
  form.Constraints()->SetMinWidth(c.minWidth);
  form.Constraints()->SetMinHeight(c.minHeight);
  form.SetBounds(10, 10, c.width, c.height);
  const QWidget* widget = NativeWidget(&form);
  EXPECT_EQ(widget->minimumSize(), c.expectedMin);
  EXPECT_EQ(widget->maximumSize(), c.expectedMax);
  EXPECT_EQ(form.Width(), c.width);
  EXPECT_EQ(form.Height(), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SizeHints,
    ::testing::Values(
        SizeCase{"sizeable with a minimum",
                 bsSizeable,
                 false,
                 462,
                 462,
                 800,
                 600,
                 {462, 462},
                 {Unlimited, Unlimited}},
        SizeCase{
            "sizeable without limits", bsSizeable, false, 0, 0, 800, 600, {0, 0}, {Unlimited, Unlimited}},
        SizeCase{"single border keeps its size", bsSingle, false, 0, 0, 500, 400, {500, 400}, {500, 400}},
        SizeCase{"dialog keeps its size", bsDialog, false, 0, 0, 300, 120, {300, 120}, {300, 120}},
        SizeCase{"borderless keeps its size", bsNone, false, 0, 0, 640, 480, {640, 480}, {640, 480}},
        SizeCase{
            "inside a panel has none", bsSingle, true, 462, 462, 200, 100, {0, 0}, {Unlimited, Unlimited}}));

// A window the user cannot drag still takes every size the program gives it.
TEST(SizeHintsOfAFixedWindow, FollowTheSizeTheProgramSets) {
  Application->Initialize();
  TForm form(nullptr);
  form.SetBorderStyle(bsDialog);
  form.SetBounds(0, 0, 500, 400);
  form.SetBounds(0, 0, 300, 200);
  EXPECT_EQ(form.Width(), 300);
  EXPECT_EQ(NativeWidget(&form)->maximumSize(), QSize(300, 200));
  form.SetBounds(0, 0, 640, 480);
  EXPECT_EQ(form.Height(), 480);
  EXPECT_EQ(NativeWidget(&form)->minimumSize(), QSize(640, 480));
}

// A request below the minimum ends at the minimum; a form that refuses small sizes itself keeps
// its size.
TEST(SizeHintsOfASizeableWindow, ARequestBelowTheMinimumEndsAtIt) {
  Application->Initialize();
  TForm form(nullptr);
  form.Constraints()->SetMinWidth(462);
  form.Constraints()->SetMinHeight(462);
  form.SetBounds(0, 0, 800, 600);
  form.SetBounds(0, 0, 400, 400);
  EXPECT_EQ(form.Width(), 462);
  EXPECT_EQ(form.Height(), 462);

  form.SetBounds(0, 0, 800, 600);
  form.OnCanResize = [](TObject*, int& w, int& h, bool& resize) { resize = w >= 462 && h >= 462; };
  form.SetBounds(0, 0, 400, 400);
  EXPECT_EQ(form.Width(), 800);
  EXPECT_EQ(form.Height(), 600);
}

class ShownOnItsOwn : public LoopTest {
 protected:
  // Runs the message loop with the main form; step runs once, at the first idle pass, and the main
  // form closes after it, ending the loop.
  static void RunOnce(TForm* main, const std::function<void()>& step) {
    bool ran = false;
    Application->OnIdle = [&](TObject*, bool&) {
      if (ran) return;
      ran = true;
      step();
      main->Close();
    };
    Application->Run();
  }

  // The operator's left button pressed on the widget.
  static void PressOn(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
  }
};

// Once the program runs with none of its windows holding the keyboard, a window it shows on its
// own does not take it.
TEST_F(ShownOnItsOwn, AWindowShownOnItsOwnLeavesTheKeyboardAlone) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm later(nullptr);
  bool withoutActivating = false;
  RunOnce(main, [&] {
    later.Show();
    Application->ProcessMessages();
    withoutActivating = NativeWidget(&later)->testAttribute(Qt::WA_ShowWithoutActivating);
  });
  EXPECT_TRUE(withoutActivating) << "a window the program shows on its own takes the keyboard";
}

// While one of the program's windows holds the keyboard, a window the program shows takes it.
TEST_F(ShownOnItsOwn, AWindowShownWhileTheProgramHoldsTheKeyboardTakesIt) {
  Application->SetShowMainForm(true);
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm later(nullptr);
  bool mainActive = false, withoutActivating = true, laterActive = false;
  RunOnce(main, [&] {
    mainActive = PumpUntil([&] { return main->Active(); });
    later.Show();
    Application->ProcessMessages();
    withoutActivating = NativeWidget(&later)->testAttribute(Qt::WA_ShowWithoutActivating);
    laterActive = PumpUntil([&] { return later.Active(); });
  });
  ASSERT_TRUE(mainActive) << "the main form did not take the keyboard as it showed";
  EXPECT_FALSE(withoutActivating) << "a window shown while the program holds the keyboard is shown inactive";
  EXPECT_TRUE(laterActive) << "a window shown while the program holds the keyboard did not take it";
}

// The program hides the window that holds the keyboard and shows another in its place (the exit
// screen in place of the main window): the keyboard left on the program's account, so the new
// window takes it.
TEST_F(ShownOnItsOwn, AWindowShownInPlaceOfTheOneHoldingTheKeyboardTakesIt) {
  Application->SetShowMainForm(true);
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm exitScreen(nullptr);
  bool mainActive = false, withoutActivating = true;
  RunOnce(main, [&] {
    mainActive = PumpUntil([&] { return main->Active(); });
    main->Hide();
    Application->ProcessMessages();
    exitScreen.Show();
    Application->ProcessMessages();
    withoutActivating = NativeWidget(&exitScreen)->testAttribute(Qt::WA_ShowWithoutActivating);
  });
  ASSERT_TRUE(mainActive) << "the main form did not take the keyboard as it showed";
  EXPECT_FALSE(withoutActivating)
      << "the window shown in place of the one holding the keyboard is shown inactive";
}

// The window that held the keyboard hides, and the program waits for events before it shows
// another: none of its windows holds the keyboard now (the offscreen platform still names the hidden
// window Qt's focus window), so the window shown on its own leaves the keyboard alone.
TEST_F(ShownOnItsOwn, AWindowShownAfterTheOneHoldingTheKeyboardHidLeavesTheKeyboardAlone) {
  Application->SetShowMainForm(true);
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm later(nullptr);
  bool mainActive = false, withoutActivating = false;
  RunOnce(main, [&] {
    mainActive = PumpUntil([&] { return main->Active(); });
    main->Hide();
    // The program waits for events once: the hide's hold on the keyboard ends.
    QEventLoop waiting;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &waiting,
                     &QEventLoop::quit);
    waiting.exec();
    later.Show();
    Application->ProcessMessages();
    withoutActivating = NativeWidget(&later)->testAttribute(Qt::WA_ShowWithoutActivating);
  });
  ASSERT_TRUE(mainActive) << "the main form did not take the keyboard as it showed";
  EXPECT_TRUE(withoutActivating) << "a window shown after the keyboard's window hid takes the keyboard";
}

// A box the program raises on its own shows without the keyboard, and until it closes the program's
// other windows get no input; its answer is the button pressed.
TEST_F(ShownOnItsOwn, ABoxKeepsTheOtherWindowsInputWithoutTakingTheKeyboard) {
  VclTest::SetHeadlessDialogsWait(true);
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm other(nullptr);
  other.SetBounds(0, 0, 200, 100);
  int clicks = 0;
  other.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++clicks; };
  // Never shown: the offscreen platform activates a window as it shows it, and the program would
  // then hold the keyboard. The clicks are sent to it straight.
  int answer = 0;
  bool boxWithoutActivating = false, boxQtModal = true;
  int clicksWhileBoxShows = -1;
  RunOnce(main, [&] {
    QueueToMainThread([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          boxWithoutActivating = box->testAttribute(Qt::WA_ShowWithoutActivating);
          boxQtModal = box->isModal();
          PressOn(NativeWidget(&other));
          clicksWhileBoxShows = clicks;
          box->button(QMessageBox::No)->click();
        }
    });
    answer = MessageBox("Gerät getrennt", "Error", MB_YESNO);
  });
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(boxWithoutActivating) << "the box takes the keyboard";
  EXPECT_FALSE(boxQtModal) << "Qt activates a modal window as it maps it";
  EXPECT_EQ(clicksWhileBoxShows, 0) << "another window got a click while the box showed";
  PressOn(NativeWidget(&other));
  EXPECT_EQ(clicks, 1) << "the window gets its input again once the box has closed";
}

// A form the program shows modal on its own shows without the keyboard and without Qt's modality,
// the program's other windows get no input until it closes, and ShowModal returns its modal result.
TEST_F(ShownOnItsOwn, AFormShownModalOnItsOwnKeepsTheOtherWindowsInputWithoutTakingTheKeyboard) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm other(nullptr);  // never shown, as in the box's test: the clicks are sent to it straight
  other.SetBounds(0, 0, 200, 100);
  int clicks = 0;
  other.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++clicks; };
  TForm dialog(nullptr);
  dialog.SetBounds(0, 0, 300, 120);
  TModalResult result = mrNone;
  bool withoutActivating = false, qtModal = true, shown = false;
  int clicksWhileShown = -1;
  RunOnce(main, [&] {
    QueueToMainThread([&] {
      shown = dialog.Visible();
      withoutActivating = NativeWidget(&dialog)->testAttribute(Qt::WA_ShowWithoutActivating);
      qtModal = NativeWidget(&dialog)->isModal();
      PressOn(NativeWidget(&other));
      clicksWhileShown = clicks;
      dialog.SetModalResult(mrRetry);
    });
    result = dialog.ShowModal();
  });
  ASSERT_TRUE(shown) << "the form was not shown while ShowModal ran";
  EXPECT_EQ(result, mrRetry);
  EXPECT_TRUE(withoutActivating) << "the form takes the keyboard";
  EXPECT_FALSE(qtModal) << "Qt activates a modal window as it maps it";
  EXPECT_EQ(clicksWhileShown, 0) << "another window got a click while the form showed modal";
  EXPECT_FALSE(dialog.Visible()) << "the form still shows after ShowModal returned";
  PressOn(NativeWidget(&other));
  EXPECT_EQ(clicks, 1) << "the window gets its input again once the form has closed";
}

// ---- What a box or form raised on its own blocks ----

class RaisedOnItsOwn : public ShownOnItsOwn {
 protected:
  void SetUp() override {
    ShownOnItsOwn::SetUp();
    VclTest::SetHeadlessDialogsWait(true);  // boxes show, as on a screen
    Application->SetShowMainForm(true);
    Application->CreateForm(main_);
    main_->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++mainClicks_; };
  }

  // The operator turns to another program while the program's windows show: a window of the
  // program's own takes the keyboard and hides again, so that none that shows holds it (offscreen
  // the keyboard stays with the hidden window). The program then waits for events once, as the hide
  // of the window holding the keyboard counts only until then.
  static void TurnAway() {
    static QWidget* elsewhere = new QWidget;  // lives as long as the test program
    elsewhere->show();
    PumpUntil([] { return QGuiApplication::focusWindow() == elsewhere->windowHandle(); });
    elsewhere->hide();
    QEventLoop waiting;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &waiting,
                     &QEventLoop::quit);
    waiting.exec();
  }

  // Raises a box on its own; inside runs while it shows (with the box), then the box, unless
  // answered by then, is answered No.
  static int RaiseABox(const std::function<void(QMessageBox*)>& inside) {
    TurnAway();
    const std::vector<QMessageBox*> before = ShownBoxes();
    QueueToMainThread([inside, before] {
      for (QMessageBox* box : ShownBoxes())
        if (std::find(before.begin(), before.end(), box) == before.end()) {
          inside(box);
          if (box->isVisible()) box->button(QMessageBox::No)->click();
          return;
        }
    });
    return MessageBox("Raised on its own", "Box", MB_YESNO);
  }

  static std::vector<QMessageBox*> ShownBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
    return boxes;
  }

  // The operator's left button pressed and released on the widget.
  static void ClickOn(QWidget* widget) {
    PressOn(widget);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
  }

  static QWindow* Handle(TForm* form) { return NativeWidget(form)->windowHandle(); }

  // The window the box stays above (its transient parent).
  static QWindow* Above(QWidget* box) { return box->windowHandle()->transientParent(); }

  // The operator's left button pressed on the widget, delivered as the window system delivers it
  // (spontaneous): on a window a box blocks it brings a box up.
  static void OperatorPressOn(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::instance()->notify(widget, &press);
  }

  TForm* main_ = nullptr;
  int mainClicks_ = 0;
};

// The operator opened a modal form, turned to another program, and a box came: the box stays above
// the form, and neither the form nor the main window gets input until the box is answered.
TEST_F(RaisedOnItsOwn, AModalFormOpenUnderTheBoxIsBlockedAndTheBoxStaysAboveIt) {
  TForm form(nullptr);
  int formClicks = 0;
  form.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++formClicks; };
  bool formQtModal = false, boxAboveTheForm = false;
  int formClicksUnderTheBox = -1, mainClicksUnderTheBox = -1;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    QueueToMainThread([&] {
      formQtModal = NativeWidget(&form)->isModal();
      RaiseABox([&](QMessageBox* box) {
        boxAboveTheForm = box->windowHandle()->transientParent() == Handle(&form);
        PressOn(NativeWidget(&form));
        PressOn(NativeWidget(main_));
        formClicksUnderTheBox = formClicks;
        mainClicksUnderTheBox = mainClicks_;
      });
      PressOn(NativeWidget(&form));
      form.SetModalResult(mrOk);
    });
    form.ShowModal();
  });
  ASSERT_TRUE(formQtModal) << "the form shown at the operator's request is not modal by Qt's rule";
  EXPECT_TRUE(boxAboveTheForm) << "the box is not transient for the modal form under it";
  EXPECT_EQ(formClicksUnderTheBox, 0) << "the modal form under the box got a click";
  EXPECT_EQ(mainClicksUnderTheBox, 0) << "the main window under the box got a click";
  EXPECT_EQ(formClicks, 1) << "the modal form gets its input again once the box is answered";
}

// A box raised over another box stays above it: a click on the first box's button is dropped, one
// on the second box's answers it.
TEST_F(RaisedOnItsOwn, ABoxOverAnotherStaysAboveItAndBlocksIt) {
  QWindow *outerHandle = nullptr, *innerAbove = nullptr;
  int innerAnswer = 0, outerAnswer = 0;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    outerAnswer = RaiseABox([&](QMessageBox* outer) {
      outerHandle = outer->windowHandle();
      innerAnswer = RaiseABox([&](QMessageBox* inner) {
        innerAbove = inner->windowHandle()->transientParent();
        ClickOn(outer->button(QMessageBox::Yes));
        PressOn(NativeWidget(main_));
        ClickOn(inner->button(QMessageBox::Yes));
      });
    });
  });
  ASSERT_NE(outerHandle, nullptr) << "the first box did not show";
  EXPECT_EQ(innerAbove, outerHandle) << "the box raised over another is not transient for it";
  EXPECT_EQ(innerAnswer, IDYES) << "a click on the box over another did not answer it";
  EXPECT_EQ(outerAnswer, IDNO) << "a click on the box under another answered it";
  EXPECT_EQ(mainClicks_, 0) << "the main window got a click under the boxes";
}

// A box shown while the main window holds the keyboard takes it; answered, it gives the keyboard
// back to the main window it blocked (the offscreen platform, like an X server without a window
// manager, would leave it with the hidden box). Answered after the operator has turned away, it
// leaves the keyboard where the operator turned.
class BoxAnsweredAtTheProgram : public RaisedOnItsOwn, public ::testing::WithParamInterface<bool> {};

TEST_P(BoxAnsweredAtTheProgram, GivesTheKeyboardBackOnlyIfItHeldIt) {
  const bool turnsAway = GetParam();
  bool boxActive = false, mainActiveAfter = false;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    QueueToMainThread([&] {
      for (QMessageBox* box : ShownBoxes()) {
        boxActive = PumpUntil([&] { return box->isActiveWindow(); });
        if (turnsAway) TurnAway();
        box->button(QMessageBox::No)->click();
      }
    });
    MessageBox("Asked at the program", "Box", MB_YESNO);
    // A return of the keyboard would be delivered by the next pass of the loop.
    Application->ProcessMessages();
    mainActiveAfter = turnsAway ? main_->Active() : PumpUntil([&] { return main_->Active(); });
  });
  ASSERT_TRUE(boxActive) << "the box shown at the program did not take the keyboard";
  EXPECT_EQ(mainActiveAfter, !turnsAway)
      << (turnsAway ? "the keyboard came back though the operator had turned away"
                    : "the keyboard did not come back to the main window");
}

INSTANTIATE_TEST_SUITE_P(RaisedOnItsOwn, BoxAnsweredAtTheProgram, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AfterATurnAway" : "WithTheKeyboard");
                         });

// A box answered over a form gave the keyboard back to the form; later, with the operator turned
// away, the toolkit raises a box of its own over the main window (a window of the toolkit answering a
// key that reached it without the keyboard). Answered, it gives the keyboard back to the main window
// it blocks, not to the form the earlier box gave it to: that return was forgotten once a window took
// the keyboard.
TEST_F(RaisedOnItsOwn, AToolkitBoxShownWithoutAnActiveWindowGivesTheKeyboardBackToTheWindowItBlocks) {
  TForm form(nullptr);
  bool formActiveAfterItsBox = false, toolkitBoxActive = false, mainActiveAfter = false;
  bool formActiveAfter = true;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    form.Show();
    PumpUntil([&] { return form.Active(); });
    QueueToMainThread([&] {
      for (QMessageBox* box : ShownBoxes()) {
        PumpUntil([&] { return box->isActiveWindow(); });
        box->button(QMessageBox::No)->click();
      }
    });
    MessageBox("Asked over the form", "Box", MB_YESNO);
    formActiveAfterItsBox = PumpUntil([&] { return form.Active(); });
    NativeWidget(main_)->activateWindow();
    PumpUntil([&] { return main_->Active(); });
    TurnAway();
    QMessageBox toolkitBox(QMessageBox::Warning, "Toolkit", "Raised by the toolkit", QMessageBox::Ok,
                           NativeWidget(main_));
    QueueToMainThread([&] {
      toolkitBoxActive = PumpUntil([&] { return toolkitBox.isActiveWindow(); });
      toolkitBox.button(QMessageBox::Ok)->click();
    });
    toolkitBox.exec();
    mainActiveAfter = PumpUntil([&] { return main_->Active(); });
    formActiveAfter = form.Active();
  });
  ASSERT_TRUE(formActiveAfterItsBox) << "the box answered over the form did not give the keyboard back to it";
  ASSERT_TRUE(toolkitBoxActive) << "the toolkit's box did not take the keyboard";
  EXPECT_TRUE(mainActiveAfter) << "the toolkit's box did not give the keyboard back to the main window";
  EXPECT_FALSE(formActiveAfter) << "the keyboard went to the form an earlier box gave it back to";
}

// How a form shown modal at the operator's request ends.
enum class ModalEnd { ClosedAndShownModalAgainAtOnce, FreedWhileItShows };

class ModalFormEnds : public RaisedOnItsOwn, public ::testing::WithParamInterface<ModalEnd> {};

// A form shown modal at the operator's request holds the keyboard. The program closes it and shows it
// modal again at once, before the keyboard's return to the main window has taken effect (no window is
// active as it shows again), and closes it again; or the program frees it while it shows, without
// closing it. Once it has gone, the keyboard is back on the main window.
TEST_P(ModalFormEnds, GivesTheKeyboardBackToTheMainWindow) {
  auto* form = new TForm(nullptr);
  QPointer<QWidget> formWidget = NativeWidget(form);
  bool formActive = true, mainActiveAfter = false;
  // Once the form holds the keyboard, ends its show.
  const auto endOnceActive = [&](std::function<void()> end) {
    QueueToMainThread([&, end] {
      formActive = formActive && PumpUntil([&] { return formWidget && formWidget->isActiveWindow(); });
      end();
    });
  };
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    if (GetParam() == ModalEnd::ClosedAndShownModalAgainAtOnce) {
      endOnceActive([&] { form->SetModalResult(mrOk); });
      form->ShowModal();
      endOnceActive([&] { form->SetModalResult(mrOk); });
      form->ShowModal();
      delete form;
    } else {
      endOnceActive([&] { delete form; });
      form->ShowModal();
    }
    mainActiveAfter = PumpUntil([&] { return main_->Active(); });
  });
  ASSERT_TRUE(formActive) << "the form shown modal at the operator's request did not take the keyboard";
  EXPECT_TRUE(mainActiveAfter) << "the keyboard did not come back to the main window";
}

INSTANTIATE_TEST_SUITE_P(RaisedOnItsOwn, ModalFormEnds,
                         ::testing::Values(ModalEnd::ClosedAndShownModalAgainAtOnce,
                                           ModalEnd::FreedWhileItShows),
                         [](const ::testing::TestParamInfo<ModalEnd>& info) {
                           return std::string(info.param == ModalEnd::FreedWhileItShows
                                                  ? "FreedWhileItShows"
                                                  : "ClosedAndShownModalAgainAtOnce");
                         });

// A form shown modal at the operator's request is minimized and restored before it closes: the window
// system's hide and show of the two (spontaneous) neither end the form nor show it anew, so once it closes
// the keyboard is back on the main window it blocked.
TEST_F(RaisedOnItsOwn, AModalFormMinimizedAndRestoredGivesTheKeyboardBackAsItCloses) {
  TForm form(nullptr);
  QWidget* widget = NativeWidget(&form);
  bool formActive = false, restored = false, mainActiveAfter = false;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    QueueToMainThread([&] {
      formActive = PumpUntil([&] { return widget->isActiveWindow(); });
      widget->showMinimized();
      Application->ProcessMessages();
      widget->showNormal();
      Application->ProcessMessages();
      restored = widget->isVisible() && !widget->isMinimized();
      form.SetModalResult(mrOk);
    });
    form.ShowModal();
    mainActiveAfter = PumpUntil([&] { return main_->Active(); });
  });
  ASSERT_TRUE(formActive) << "the form shown modal at the operator's request did not take the keyboard";
  ASSERT_TRUE(restored) << "the form did not show again once restored";
  EXPECT_TRUE(mainActiveAfter) << "the keyboard did not come back to the main window";
}

// A window the program shows while the box is up keeps its input, and so does a form it then shows
// modal; the main window, open under the box, gets none.
TEST_F(RaisedOnItsOwn, AWindowShownAfterTheBoxKeepsItsInput) {
  TForm later(nullptr), laterModal(nullptr);
  int laterClicks = 0, laterModalClicks = 0;
  later.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++laterClicks; };
  laterModal.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++laterModalClicks; };
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    RaiseABox([&](QMessageBox*) {
      later.Show();
      PressOn(NativeWidget(&later));
      QueueToMainThread([&] {
        PressOn(NativeWidget(&laterModal));
        laterModal.SetModalResult(mrOk);
      });
      laterModal.ShowModal();
      PressOn(NativeWidget(main_));
    });
  });
  EXPECT_EQ(laterClicks, 1) << "a window shown after the box got no input";
  EXPECT_EQ(laterModalClicks, 1) << "a form shown modal after the box got no input";
  EXPECT_EQ(mainClicks_, 0) << "the main window got a click under the box";
}

// The program hides the main window under the box and shows another in its place (the exit screen
// does): the box becomes transient for the new window, which gets no input until the box is
// answered.
TEST_F(RaisedOnItsOwn, AWindowShownInPlaceOfTheBlockedOneTakesOver) {
  TForm inPlace(nullptr);
  int inPlaceClicks = 0;
  inPlace.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++inPlaceClicks; };
  QWindow* boxAbove = nullptr;
  int clicksUnderTheBox = -1;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    RaiseABox([&](QMessageBox* box) {
      main_->Hide();
      inPlace.Show();
      boxAbove = box->windowHandle()->transientParent();
      PressOn(NativeWidget(&inPlace));
      clicksUnderTheBox = inPlaceClicks;
    });
    PressOn(NativeWidget(&inPlace));
  });
  EXPECT_EQ(boxAbove, Handle(&inPlace))
      << "the box is not transient for the window shown in place of the main window";
  EXPECT_EQ(clicksUnderTheBox, 0) << "the window shown in place of the main window got a click under the box";
  EXPECT_EQ(inPlaceClicks, 1) << "the window gets its input once the box is answered";
}

// A form shown modal on its own is a dialog transient for the main window while it shows; once it
// closes it is again the plain window it was, shown later at the operator's request too.
TEST_F(RaisedOnItsOwn, AFormShownModalOnItsOwnIsItsOwnWindowAgainOnceClosed) {
  TForm form(nullptr);
  const Qt::WindowType formerType = NativeWidget(&form)->windowType();
  QWindow *above = nullptr, *aboveOnceClosed = nullptr, *mainHandle = nullptr;
  Qt::WindowType typeWhileShown = Qt::Widget, typeOnceClosed = Qt::Widget;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    mainHandle = Handle(main_);
    TurnAway();
    QueueToMainThread([&] {
      above = Handle(&form)->transientParent();
      typeWhileShown = NativeWidget(&form)->windowType();
      form.SetModalResult(mrOk);
    });
    form.ShowModal();
    form.Show();
    aboveOnceClosed = Handle(&form)->transientParent();
    typeOnceClosed = NativeWidget(&form)->windowType();
  });
  ASSERT_EQ(formerType, Qt::Window);
  EXPECT_EQ(above, mainHandle) << "the form shown modal on its own is not transient for the main window";
  EXPECT_EQ(typeWhileShown, Qt::Dialog);
  EXPECT_EQ(typeOnceClosed, Qt::Window) << "the form stays a dialog once closed";
  EXPECT_EQ(aboveOnceClosed, nullptr) << "the form stays transient for another window once closed";
}

// ---- Windows that open while a box is up: whose they are decides whether the box blocks them ----

enum class Owner { None, Box, ShownAfter, Main };

struct OpenedCase {
  const char* name;
  Qt::WindowType type;
  Owner owner;      // the window that opens it
  bool mainHidden;  // the main window, that the box stays above, hides before it opens
  bool keepsInput;
};

void PrintTo(const OpenedCase& c, std::ostream* os) { *os << c.name; }

class OpenedWhileABoxIsUp : public RaisedOnItsOwn, public ::testing::WithParamInterface<OpenedCase> {};

// A popup or window that the box opens, or a window shown after the box, keeps its input; one that
// a window under the box opens is blocked with it. None is a window shown in place of the blocked
// one, that the box would stay above: a popup or tooltip belongs to the window it opens over.
TEST_P(OpenedWhileABoxIsUp, KeepsItsInputOnlyWhereItsOwnerDoesAndHasNoBoxAboveIt) {
  const OpenedCase& c = GetParam();
  int presses = -1;
  bool boxAboveIt = true;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    RaiseABox([&](QMessageBox* box) {
      if (c.mainHidden) main_->Hide();
      TForm later(nullptr);
      if (c.owner == Owner::ShownAfter) later.Show();
      QWidget* owner = c.owner == Owner::Box          ? box
                       : c.owner == Owner::ShownAfter ? NativeWidget(&later)
                       : c.owner == Owner::Main       ? NativeWidget(main_)
                                                      : nullptr;
      QWidget opened(owner, c.type);
      opened.resize(60, 30);
      EventCounter counter(&opened, QEvent::MouseButtonPress);
      opened.show();
      PressOn(&opened);
      presses = counter.count;
      boxAboveIt = Above(box) == opened.windowHandle();
      opened.hide();
    });
  });
  EXPECT_EQ(presses, c.keepsInput ? 1 : 0) << (c.keepsInput ? "its press was dropped" : "it got a press");
  EXPECT_FALSE(boxAboveIt) << "the box stays above it";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, OpenedWhileABoxIsUp,
    ::testing::Values(
        OpenedCase{"a popup of the box", Qt::Popup, Owner::Box, false, true},
        OpenedCase{"a popup of a window shown after the box", Qt::Popup, Owner::ShownAfter, false, true},
        OpenedCase{"a popup of the main window", Qt::Popup, Owner::Main, false, false},
        OpenedCase{"a window of the box, the main window hidden", Qt::Window, Owner::Box, true, true},
        OpenedCase{"a tooltip, the main window hidden", Qt::ToolTip, Owner::None, true, false}));

// The program hides the main window under the box, shows another in its place, shows the main window
// again and then the other again: each time the box stays above the window shown last, and neither
// gets input until the box is answered.
TEST_F(RaisedOnItsOwn, WindowsShownInPlaceInTurnStayBlockedAndUnderTheBox) {
  TForm inPlace(nullptr);
  int inPlaceClicks = 0;
  inPlace.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++inPlaceClicks; };
  QWindow *aboveTheMainAgain = nullptr, *aboveTheOtherAgain = nullptr, *mainHandle = nullptr;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    mainHandle = Handle(main_);
    RaiseABox([&](QMessageBox* box) {
      main_->Hide();
      inPlace.Show();
      main_->Show();
      aboveTheMainAgain = Above(box);
      PressOn(NativeWidget(main_));
      inPlace.Hide();
      inPlace.Show();
      aboveTheOtherAgain = Above(box);
      PressOn(NativeWidget(&inPlace));
    });
  });
  EXPECT_EQ(aboveTheMainAgain, mainHandle) << "the box is not above the main window shown again";
  EXPECT_EQ(mainClicks_, 0) << "the main window shown again got a click under the box";
  EXPECT_EQ(aboveTheOtherAgain, Handle(&inPlace))
      << "the box is not above the window that stood in place of the main window, shown again";
  EXPECT_EQ(inPlaceClicks, 0)
      << "the window that stood in place of the main window, shown again, got a click";
}

// The operator opens a modal form from a window shown after the box, while the main window, that the
// box stays above, is hidden: the form, modal by Qt's rule, is not taken for a window shown in place
// of the main window; it keeps its input and the box does not stay above it.
TEST_F(RaisedOnItsOwn, AModalFormOpenedWhileTheBlockedWindowIsHiddenKeepsItsInput) {
  TForm later(nullptr), dialog(nullptr);
  int dialogClicks = 0;
  dialog.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++dialogClicks; };
  bool dialogQtModal = false;
  QWindow* boxAbove = nullptr;
  later.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    QueueToMainThread([&] {
      dialogQtModal = NativeWidget(&dialog)->isModal();
      PressOn(NativeWidget(&dialog));
      dialog.SetModalResult(mrOk);
    });
    dialog.ShowModal();
  };
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    RaiseABox([&](QMessageBox* box) {
      later.Show();
      main_->Hide();
      OperatorPressOn(NativeWidget(&later));
      boxAbove = Above(box);
    });
  });
  ASSERT_TRUE(dialogQtModal) << "the form opened at the operator's click is not modal by Qt's rule";
  EXPECT_EQ(dialogClicks, 1) << "the modal form got no input";
  EXPECT_NE(boxAbove, Handle(&dialog)) << "the box stays above the modal form";
}

// A box raised while no window it would block shows (the main window is hidden) answers its own
// clicks, and so does a second box raised over it; the first does not stay above the second.
TEST_F(RaisedOnItsOwn, ABoxRaisedWhileNoWindowShowsAndOneOverItTakeTheirOwnClicks) {
  QWindow* outerAbove = nullptr;
  QWindow* innerHandle = nullptr;
  int innerAnswer = 0, outerAnswer = 0;
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    TurnAway();
    main_->Hide();
    outerAnswer = RaiseABox([&](QMessageBox* outer) {
      innerAnswer = RaiseABox([&](QMessageBox* inner) {
        innerHandle = inner->windowHandle();
        outerAbove = Above(outer);
        ClickOn(inner->button(QMessageBox::Yes));
      });
      ClickOn(outer->button(QMessageBox::Yes));
    });
  });
  EXPECT_EQ(innerAnswer, IDYES) << "the box raised over the first did not take its own click";
  EXPECT_NE(outerAbove, innerHandle) << "the first box stays above the box raised over it";
  EXPECT_EQ(outerAnswer, IDYES) << "the box raised while no window showed did not take its own click";
}

// Boxes nest: the operator's click on a window under them, on the outer box, or on a window only the
// outer box blocks (shown in place of the hidden main window after the inner box came) brings up the
// inner box, that answers first.
TEST_F(RaisedOnItsOwn, AClickUnderNestedBoxesBringsUpTheInnermost) {
  TForm inPlace(nullptr);
  struct Press {
    const char* on;
    QWindow* cameUp;
  };
  std::vector<Press> presses;
  QWindow *outerHandle = nullptr, *innerHandle = nullptr;
  const auto pressAndSeeWhatComesUp = [&](const char* on, QWidget* widget) {
    TurnAway();
    OperatorPressOn(widget);
    PumpUntil([&] {
      const QWindow* focus = QGuiApplication::focusWindow();
      return focus == outerHandle || focus == innerHandle;
    });
    presses.push_back({on, QGuiApplication::focusWindow()});
  };
  RunOnce(main_, [&] {
    PumpUntil([&] { return main_->Active(); });
    RaiseABox([&](QMessageBox* outer) {
      outerHandle = outer->windowHandle();
      RaiseABox([&](QMessageBox* inner) {
        innerHandle = inner->windowHandle();
        pressAndSeeWhatComesUp("the main window", NativeWidget(main_));
        pressAndSeeWhatComesUp("the outer box", outer);
        main_->Hide();
        inPlace.Show();
        pressAndSeeWhatComesUp("a window shown in place of the main window", NativeWidget(&inPlace));
      });
    });
  });
  ASSERT_NE(innerHandle, nullptr) << "the inner box did not show";
  ASSERT_EQ(presses.size(), 3U);
  for (const Press& press : presses)
    EXPECT_EQ(press.cameUp, innerHandle) << "a click on " << press.on << " brought up "
                                         << (press.cameUp == outerHandle ? "the outer box" : "no box");
}

}  // namespace
