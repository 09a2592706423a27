// Which shown window takes the keyboard. A window shown in answer to the operator (at the start,
// while one of the program's windows holds the keyboard, or while the program answers the
// operator's own click or key) is activated; one the program shows on its own while the operator
// works in another program (the exit screen, a box raised by the device, a timer or the link
// supervision) leaves the keyboard where it is and asks the window manager for attention instead.
// Who holds the keyboard is asked of the X server as the window shows, not read from the focus
// events the program has processed so far. A window shown in place of the window that held the
// keyboard (the exit screen) is shown without activating and takes the keyboard once exposed, by a
// focus request timed on the X server's clock, so that the operator's turn to another program before
// its show, between the show and the map, or after the map, keeps that program's keyboard. A turn that
// takes the keyboard from it once it has taken it, before the operator has acted on the program, was
// made around its show too: the window then asks for attention, told by a watch on an X connection and
// thread of its own (TurnWatch.cpp), since the program can be busy then (it sleeps while its exit
// screen shows).
#include "platform/vcl/WindowActivation.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <optional>

#include "platform/vcl/Attention.h"
#include "platform/vcl/KeyboardReturn.h"
#include "platform/vcl/ProgramWindows.h"
#include "platform/vcl/TurnWatch.h"
#include "platform/vcl/XWindowState.h"

namespace {

bool startShown = false;     // the main form has shown at the start
int operatorInputDepth = 0;  // inside the delivery of the operator's click or key
// The program's last hide of the window holding the keyboard: whether it still holds (the program has
// not waited for events since), and when it was, on the X server's clock (nothing without X).
struct KeyboardHide {
  bool holds = false;
  std::optional<vcl::x11::ServerTime> at;
};
KeyboardHide keyboardHide;

bool IsOperatorInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      return event->spontaneous();
    default:
      return false;
  }
}

// The operator's input that starts an act (a key or button pressed, a wheel turned); a release can end
// one begun before the window had the keyboard (a key held down across the hide of another).
bool IsPress(const QEvent* event) {
  const QEvent::Type type = event->type();
  return type != QEvent::MouseButtonRelease && type != QEvent::KeyRelease;
}

// ---- The operator's turn since the hide ----
// The program hid the window that held the keyboard and shows another in its place (the exit screen):
// the operator may have turned to another program meanwhile, whose keyboard the window then leaves
// alone. The turn is judged as the window is decided on, before it shows, and once it is exposed, when
// it is given the keyboard by a focus request timed so that the X server ignores it after a turn: a turn
// after the decision, even after the map, still wins.

// The operator is still at the program as a window is decided on in place of the one the program hid
// with the keyboard, at the moment hiddenAt on the X server's clock (nothing without X or the clock).
// - With no window manager the X server leaves the focus on none or the root as the hidden window
//   unmaps, and only the operator (or another program) moves it to a window: the turn is a move of the
//   focus to a window since the hide.
// - A window manager moves the focus to another window itself as the hidden one unmaps, and keys typed
//   on go there, so neither tells: the turn is a click after the hide. What cannot be told (the server
//   without XInput 2.2, the clock lost) counts as a click.
bool StillAtTheProgram(std::optional<vcl::x11::ServerTime> hiddenAt) {
  // The focus on a window is another program's (the program's own were asked of first); on none, or
  // without X to ask (offscreen), nobody has turned.
  const std::optional<bool> onAWindow = vcl::x11::FocusOnAWindow();
  if (!onAWindow || !*onAWindow) return true;
  return vcl::x11::WindowManagerRuns() && hiddenAt && vcl::x11::NowWithNoClickSince(*hiddenAt);
}

// The time the focus request of a window exposed in place is given, so that the X server ignores it
// after a turn since the hide at hiddenAt: with no window manager the moment of the hide, as anyone's
// move of the focus since is a turn; under one, now, when no click has come up to now, so that a click
// just after, whose focus the window manager sets with the click's time, still wins. Nothing when the
// operator has turned, or the turn cannot be told (as StillAtTheProgram).
std::optional<vcl::x11::ServerTime> TimeOfTheTake(std::optional<vcl::x11::ServerTime> hiddenAt) {
  if (!vcl::x11::WindowManagerRuns() || !hiddenAt) return hiddenAt;
  return vcl::x11::NowWithNoClickSince(*hiddenAt);
}

// Ends the hold of a hide of the keyboard's window once the program waits for events again.
void ForgetTheHideWhenWaiting() {
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   [] { keyboardHide.holds = false; });
}

// The window shown in place of the hidden keyboard window takes the keyboard once it is exposed
// (mapped, and under a window manager taken on by it, after its own move of the keyboard at the hide),
// unless the operator has turned to another program since the hide; it asks for attention instead. It
// is watched for a turn from the take on (TakeTheKeyboardAndWatchTheTurn).
class KeyboardOnceExposed : public QObject {
 public:
  KeyboardOnceExposed(QWidget* window, std::optional<vcl::x11::ServerTime> hiddenAt)
      : QObject(window->windowHandle()), window_(window), hiddenAt_(hiddenAt) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_ && window_->windowHandle() == watched &&
        window_->windowHandle()->isExposed()) {
      watched->removeEventFilter(this);
      deleteLater();
      if (const std::optional<vcl::x11::ServerTime> takenAt = TimeOfTheTake(hiddenAt_))
        vcl::TakeTheKeyboardAndWatchTheTurn(window_, *takenAt);
      else
        vcl::AskForAttention(window_);
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::optional<vcl::x11::ServerTime> hiddenAt_;
};

}  // namespace

namespace vcl {

ShownKeyboard KeyboardAtShow() {
  if (!startShown || operatorInputDepth > 0 || KeyboardWithTheProgram()) return ShownKeyboard::Taken;
  if (!keyboardHide.holds || !StillAtTheProgram(keyboardHide.at)) return ShownKeyboard::Left;
  // Without the time of the hide (offscreen, the X server's clock lost) there is no turn to order by it:
  // taken at once.
  return keyboardHide.at ? ShownKeyboard::TakenUnlessTurned : ShownKeyboard::Taken;
}

bool OperatorIsAtProgram() { return KeyboardAtShow() != ShownKeyboard::Left; }

void TakeKeyboardOnceExposed(QWidget* window) {
  QWindow* handle = window->windowHandle();  // the window shows
  auto* watch = new KeyboardOnceExposed(window, keyboardHide.at);
  handle->installEventFilter(watch);
  QObject::connect(handle, &QWindow::visibleChanged, watch, [watch](bool visible) {
    if (!visible) watch->deleteLater();  // hidden again before it was exposed
  });
}

void StartShown() {
  startShown = true;
  keyboardHide.holds = false;  // a hide before the start does not carry over
}

OperatorInputScope::OperatorInputScope(const QEvent* event) : counts_(IsOperatorInput(event)) {
  if (!counts_) return;
  ++operatorInputDepth;
  if (IsPress(event)) EndTheTurnWatches();
}

OperatorInputScope::~OperatorInputScope() {
  if (counts_) --operatorInputDepth;
}

void KeyboardLeftWithTheHide() {
  keyboardHide.holds = true;
  keyboardHide.at = x11::ServerTimeNow();
}

void ConnectWindowRules() {
  ForgetTheHideWhenWaiting();
  ForgetTheReturnOnceAWindowIsActive();
  TakeBackAttentionWithTheKeyboard();
}

}  // namespace vcl
