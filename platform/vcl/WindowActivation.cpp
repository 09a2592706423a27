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
// thread of its own, since the program can be busy then (it sleeps while its exit screen shows). With
// no window manager, which would take a request for attention back as its window gets the keyboard, the
// program does.
// Such a box is modal by the program's own input rule, not Qt's: Qt activates a modal window as it
// maps it, and with no window manager that takes the X input focus from the other program for good.
// Qt writes the modal state only for its own modal windows, so on X the box's _NET_WM_STATE gets it
// here, on the unmapped window, where Qt keeps what it finds as it maps the window. The request for
// attention goes there too rather than through Qt's alert, which asks only of a window the window
// manager already holds: written before the map, the window manager takes it on with the window, on
// whichever desktop it puts it (a hidden desktop never exposes it). A window shown again first waits
// until the window manager has withdrawn it from its last show (mapped before that, openbox can leave
// it unmanaged), and both states are asked again by the client message once it is mapped: a window
// manager still busy with the withdrawal erases what was written before the map.
// When a modal window that holds the keyboard ends, the keyboard goes back to the window it blocked,
// as the class library the program was written for does; with no window manager the X server
// would leave it on the root. The rule holds for every modal window the process shows, the toolkit's
// own boxes too, from the application's way for every event, so that no window sets it up itself.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/TestHooks.h"
#include "platform/vcl/XAttentionWatch.h"
#include "platform/vcl/XWindowState.h"

namespace {

bool startShown = false;  // the main form has shown at the start
// How long a window shown again waits for the window manager to withdraw it from its last show.
std::chrono::milliseconds withdrawalWait{2000};  // test hook: SetWithdrawalWait
int operatorInputDepth = 0;                      // inside the delivery of the operator's click or key
// The program hid the window holding the keyboard, and has not waited since; when it hid it, on the
// X server's clock (nothing without X).
bool hiddenWithTheKeyboard = false;
std::optional<vcl::x11::ServerTime> hiddenAt;

// The window the program hid last, whether it held the keyboard as it hid, and the window it was
// transient for then (the one a passive modal window stayed above).
struct Hide {
  QPointer<QWidget> window;
  bool heldTheKeyboard = false;
  QPointer<QWidget> above;
};
Hide lastHide;

using Windows = std::vector<QPointer<QWidget>>;

struct PassiveModal {
  QPointer<QWidget> window;
  QPointer<QWindow> formerTransientParent;
  Qt::WindowFlags formerFlags;
  Windows shownAfter;    // shown after it came: they keep their input
  Windows shownInPlace;  // shown in place of a window it blocks, latest last: blocked as that one
};
std::vector<PassiveModal> passiveModal;  // modal windows shown without the keyboard, innermost last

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

bool IsInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      return true;
    case QEvent::Close:  // the window manager's close button of another window
      return event->spontaneous();
    default:
      return false;
  }
}

// ---- Who holds the keyboard ----
// Qt knows of a focus change only from the events it has read; under load the operator's turn to
// another program can still be queued when the program shows a window. So the X server is asked at
// that moment.

// One of the program's windows holds the keyboard. Without X (offscreen) Qt's focus window decides;
// it must show, as the offscreen platform keeps a hidden window as the focus window.
bool KeyboardWithTheProgram() {
  if (const std::optional<bool> within = vcl::x11::FocusWithinProgram()) return *within;
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus->isVisible();
}

// The window holds the keyboard, as the X server has it; without X, as Qt's focus window has it
// (a window that hides is no longer Qt's active window by then).
bool HoldsTheKeyboard(QWidget* window) {
  if (const std::optional<bool> within = vcl::x11::FocusWithin(window)) return *within;
  return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
}

// ---- The operator's turn since the hide ----
// The program hid the window that held the keyboard and shows another in its place (the exit screen):
// the operator may have turned to another program meanwhile, whose keyboard the window then leaves
// alone. One rule judges the turn, at two stages of the show: as the window is decided on, before it
// shows, and once it is exposed, when it is given the keyboard by a focus request the X server ignores
// after a turn, so that a turn after the decision, even after the map, still wins.
enum class TurnStage { AtTheDecision, OnceExposed };

// The X server's time now, where no click has come since the moment (the clicks read up to now tell);
// nothing after a click, or where the moment, the time or the clicks cannot be told.
std::optional<vcl::x11::ServerTime> NowWithNoClickSince(std::optional<vcl::x11::ServerTime> moment) {
  if (!moment) return std::nullopt;
  const std::optional<vcl::x11::ClicksUpToNow> clicks = vcl::x11::ClicksSince(*moment);
  if (!clicks || clicks->clickedAfter.value_or(true)) return std::nullopt;
  return clicks->now;
}

// The operator is still at the program, judged at the stage of the show of a window in place of the one
// the program hid with the keyboard, at the moment hiddenAt on the X server's clock (nothing without X or
// the clock); once exposed, the window shown then holds the keyboard.
// - With no window manager the X server leaves the focus on none or the root as the hidden window
//   unmaps, and only the operator (or another program) moves it to a window: the turn is a move of the
//   focus to a window since the hide.
// - A window manager moves the focus to another window itself as the hidden one unmaps, and keys typed
//   on go there, so neither tells: the turn is a click after the hide. What cannot be told (the server
//   without XInput 2.2, the clock lost) counts as a click.
bool StillAtTheProgram(TurnStage stage, std::optional<vcl::x11::ServerTime> hiddenAt, QWidget* shown) {
  if (stage == TurnStage::AtTheDecision) {
    // The focus on a window is another program's (the program's own were asked of first); on none,
    // or without X to ask (offscreen), nobody has turned.
    const std::optional<bool> onAWindow = vcl::x11::FocusOnAWindow();
    if (!onAWindow || !*onAWindow) return true;
    return vcl::x11::WindowManagerRuns() && NowWithNoClickSince(hiddenAt);
  }
  // Once exposed, with no window manager: the focus request timed at the hide.
  if (!vcl::x11::WindowManagerRuns()) return hiddenAt && vcl::x11::FocusUnlessMovedAfter(shown, *hiddenAt);
  // Under one: timed now, when no click has come up to now, so that a click just after it, whose focus
  // the window manager sets with the click's time, still wins.
  const std::optional<vcl::x11::ServerTime> now = NowWithNoClickSince(hiddenAt);
  return now && vcl::x11::FocusUnlessMovedAfter(shown, *now);
}

void SetModalState(QWidget* window, bool modal) {
  vcl::x11::SetStateOfUnmappedWindow(window, "_NET_WM_STATE_MODAL", modal);
}

bool IsPassiveModal(const QWidget* window) {
  return std::any_of(passiveModal.begin(), passiveModal.end(),
                     [&](const PassiveModal& modal) { return modal.window == window; });
}

// ---- What a passive modal window blocks ----
bool ShowsOnScreen(const QWidget* widget) { return widget && widget->isVisible() && widget->windowHandle(); }

bool Holds(const Windows& windows, const QWidget* window) {
  return std::any_of(windows.begin(), windows.end(), [&](const QPointer<QWidget>& w) { return w == window; });
}

// The window itself or the window it belongs to, and so on up (a window opened by another).
template <class Pred>
bool WindowOrOwner(const QWidget* window, Pred pred) {
  for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (pred(w)) return true;
  return false;
}

// The one rule for what a passive modal window blocks, for the input it drops and for the window it
// stays above: every window of the program that was there when it came (the main window, a modal
// window) and any shown in place of one of them. The passive window, the windows it opens and the
// windows shown after it keep their input.
bool Blocks(const PassiveModal& modal, const QWidget* window) {
  return !WindowOrOwner(window,
                        [&](const QWidget* w) { return w == modal.window || Holds(modal.shownAfter, w); });
}

// The window the passive modal window at index stays above: of the windows it blocks, the one on
// top: the latest shown in place of another, the innermost modal window, else the main window.
QWidget* WindowToStayAbove(size_t index) {
  const PassiveModal& modal = passiveModal[index];
  std::vector<QWidget*> candidates(modal.shownInPlace.rbegin(), modal.shownInPlace.rend());
  for (size_t outer = index; outer-- > 0;) candidates.push_back(passiveModal[outer].window);
  candidates.push_back(QApplication::activeModalWidget());
  candidates.push_back(VclInternals::Widget(Application->MainForm()));
  for (QWidget* candidate : candidates)
    if (ShowsOnScreen(candidate) && Blocks(modal, candidate)) return candidate;
  return nullptr;
}

// Makes the passive modal window transient for the window, on the X server at once: before the map,
// so that the window manager reads it with the modal state written after it. A mapped one is raised
// once the window, shown just now, is mapped too: the raise, queued behind the map, puts it above.
void StayAbove(QWidget* window, QWidget* below) {
  QWindow* handle = window->windowHandle();
  if (!handle || !below->windowHandle()) return;
  handle->setTransientParent(below->windowHandle());
  vcl::x11::NameTransientParent(window, below);
  if (!window->isVisible()) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [raised = QPointer<QWidget>(window)] {
        if (raised && raised->isVisible()) raised->raise();
      },
      Qt::QueuedConnection);
}

// A window shows while the passive modal window at index is open. The main window showing again, a
// window that stood in place of a blocked one before, and one shown while the window the passive
// one stays above is hidden (in place of it, unless Qt's modality rules it) are blocked, and the
// passive window stays above them. Any other window, a later passive modal window among them, is
// shown after it and keeps its input.
void ShownWhilePassiveModal(size_t index, QWidget* shown) {
  PassiveModal& modal = passiveModal[index];
  if (!Blocks(modal, shown)) return;  // its own, or shown after it before
  const bool laterPassive =
      std::any_of(passiveModal.begin() + static_cast<std::ptrdiff_t>(index) + 1, passiveModal.end(),
                  [&](const PassiveModal& p) { return p.window == shown; });
  const QWindow* above =
      modal.window->windowHandle() ? modal.window->windowHandle()->transientParent() : nullptr;
  const bool inPlace = shown == VclInternals::Widget(Application->MainForm()) ||
                       Holds(modal.shownInPlace, shown) ||
                       (!shown->isModal() && !(above && above->isVisible()));
  if (laterPassive || !inPlace) {
    modal.shownAfter.emplace_back(shown);
    return;
  }
  modal.shownInPlace.erase(std::remove(modal.shownInPlace.begin(), modal.shownInPlace.end(), shown),
                           modal.shownInPlace.end());
  modal.shownInPlace.emplace_back(shown);
  StayAbove(modal.window, shown);
}

// The operator's click or key on a window the modal one blocks: the operator has turned to the
// program, so the modal window comes up and takes the keyboard, as one of Qt's would.
bool TurnsToTheProgram(const QEvent* event) {
  return event->spontaneous() &&
         (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress);
}

// The latest passive modal window still open.
QWidget* Innermost() {
  for (auto it = passiveModal.rbegin(); it != passiveModal.rend(); ++it)
    if (it->window) return it->window;
  return nullptr;
}

void BringUp(QWidget* window) {
  window->raise();
  window->activateWindow();
}

// Ends the hold of a hide of the keyboard's window once the program waits for events again.
void ForgetTheHideWhenWaiting() {
  static bool connected = false;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  if (connected || !dispatcher) return;
  connected = true;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                   [] { hiddenWithTheKeyboard = false; });
}

// The program's top-level widget whose window this is.
QWidget* WidgetOfWindow(const QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

// A window of the program hides, before the X server unmaps it. When it holds the keyboard, the
// keyboard leaves on the program's own account: until the program next waits for events a window
// shown (in its place) may take it (OperatorIsAtProgram), and a modal window gives it back to the
// window it blocked (GiveTheKeyboardBack). Asked of the X server: Qt can still name the window active once
// the operator has turned away.
void WindowHiding(QWidget* window) {
  const QWindow* handle = window->windowHandle();
  lastHide = {window, HoldsTheKeyboard(window), WidgetOfWindow(handle ? handle->transientParent() : nullptr)};
  if (!lastHide.heldTheKeyboard) return;
  ForgetTheHideWhenWaiting();
  hiddenWithTheKeyboard = true;
  hiddenAt = vcl::x11::ServerTimeNow();
}

// Watches the window shown for its hide, once for each of its native windows.
void WatchTheHide(QWidget* shown) {
  static const char* const watched = "vclHideWatched";
  QWindow* handle = shown->windowHandle();
  if (!handle || handle->property(watched).toBool()) return;
  handle->setProperty(watched, true);
  QObject::connect(handle, &QWindow::visibleChanged, shown, [shown](bool visible) {
    if (!visible) WindowHiding(shown);
  });
}

// The window a modal window gave the keyboard back to as it ended, until Qt names a window active.
// The activation is asynchronous: a modal window shown at once after (a box after a dialog) still
// finds no active window, or the hidden modal window, and blocks the window given the keyboard.
QPointer<QWidget> keyboardGivenBack;

void ForgetTheReturnOnceAWindowIsActive() {
  static bool connected = false;
  if (connected) return;
  connected = true;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
    if (focus) keyboardGivenBack = nullptr;
  });
}

// A modal window that shows, and the window it blocks: the one that held the keyboard as it showed
// (none for a passive modal window, which shows without it and blocks the window it stays above).
struct ModalShown {
  QPointer<QWidget> modal, blocked;
};
std::vector<ModalShown> modalShown;  // the modal windows that show, nested ones last

// A window, dialog or tool window: a popup or tooltip belongs to the window it opens over.
bool IsTopLevelWindow(const QWidget* widget) {
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// Modal as it shows: by Qt's rule (a dialog or box run by exec, the toolkit's own boxes among them, a
// form shown modal at the operator's request) or by the program's own (a passive modal window).
bool IsModal(const QWidget* window) { return window->isModal() || IsPassiveModal(window); }

// The modal window shows: it blocks the window that holds the keyboard now, or, while none that shows
// holds it, the window an earlier modal window gave the keyboard back to (a box right after a dialog,
// or a dialog run again at once, comes before that return has taken effect).
void NoteTheBlockedWindow(QWidget* modal) {
  std::erase_if(modalShown, [&](const ModalShown& shown) { return !shown.modal || shown.modal == modal; });
  QWidget* blocked = nullptr;
  if (!IsPassiveModal(modal)) {
    QWidget* active = QApplication::activeWindow();
    blocked = ShowsOnScreen(active) ? active : keyboardGivenBack.data();
  }
  modalShown.push_back({modal, blocked});
}

// The modal window has hidden (its unmap has gone to the X server). When it held the keyboard as it
// hid (WindowHiding), the window it blocked, or else the window it stayed above, takes the keyboard if
// it still shows: never while another program holds it. With no window manager Qt gives the focus by
// a request it waits on, so a modal window under it that hides next (the dialog a box's Yes closes)
// holds the keyboard in turn, as the X server tells, and gives it back to the window it blocked.
void GiveTheKeyboardBack(QWidget* modal) {
  const auto shown = std::find_if(modalShown.begin(), modalShown.end(),
                                  [&](const ModalShown& m) { return m.modal == modal; });
  if (shown == modalShown.end()) return;
  const QPointer<QWidget> noted = shown->blocked;
  modalShown.erase(shown);
  if (lastHide.window != modal || !lastHide.heldTheKeyboard) return;
  lastHide.heldTheKeyboard = false;  // given back once
  QWidget* blocked = noted ? noted.data() : lastHide.above.data();
  if (!ShowsOnScreen(blocked) || blocked == modal || blocked->isMinimized()) return;
  blocked->activateWindow();
  keyboardGivenBack = blocked;
  ForgetTheReturnOnceAWindowIsActive();
}

const char* const attentionState = "_NET_WM_STATE_DEMANDS_ATTENTION";

// With no window manager nobody takes a request for attention back: a window of the program that gets
// the keyboard (the operator gave it, or a click on a window it blocks brought it up) takes back its
// own, as a window manager does. Qt's focus event can be old (read after a busy spell, the keyboard
// gone since), so the X server is asked whether the window holds it. Connected once the program first
// asks for attention.
void TakeBackAttentionWithTheKeyboard() {
  static bool connected = false;
  if (connected) return;
  connected = true;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
    QWidget* window = WidgetOfWindow(focus);
    if (window && !vcl::x11::WindowManagerRuns() && HoldsTheKeyboard(window))
      vcl::x11::SetStateOfUnmappedWindow(window, attentionState, false);
  });
}

// Asks for the operator's attention on a mapped window: the window manager owns the state of a window
// it holds; with none, the state is written on the window.
void AskForAttention(QWidget* window) {
  TakeBackAttentionWithTheKeyboard();
  if (vcl::x11::WindowManagerRuns())
    vcl::x11::AskStatesOfMappedWindow(window, attentionState, nullptr);
  else
    vcl::x11::SetStateOfUnmappedWindow(window, attentionState, true);
}

// A window shown in place that took the keyboard as it was exposed, until the operator's first click or
// key to the program: should the keyboard leave it for another program meanwhile, the operator turned
// away around its show (a click just before the take whose focus the window manager sets after it, or
// a turn made before the operator could have seen the window), and it asks for attention as a window
// shown without the keyboard. Watched off the program's thread, as the program may be busy (the whole
// program is while its exit screen shows); the watch ends as the window hides.
class TurnAwayAfterTheTake : public QObject {
 public:
  explicit TurnAwayAfterTheTake(QWidget* window)
      : QObject(window->windowHandle()), watch_(std::make_unique<vcl::x11::AttentionOnTurnAway>(window)) {
    connect(window->windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) return;
      watch_.reset();  // at once: a request for attention would outlive the hide
      deleteLater();
    });
  }

 private:
  std::unique_ptr<vcl::x11::AttentionOnTurnAway> watch_;
};

std::vector<QPointer<TurnAwayAfterTheTake>> turnWatches;

void WatchTheTurnAfterTheTake(QWidget* window) {
  TakeBackAttentionWithTheKeyboard();
  std::erase_if(turnWatches, [](const QPointer<TurnAwayAfterTheTake>& watch) { return watch.isNull(); });
  turnWatches.emplace_back(new TurnAwayAfterTheTake(window));
}

// The operator acts on the program: a window that took the keyboard on its own has been seen.
void EndTheTurnWatches() {
  for (QPointer<TurnAwayAfterTheTake>& watch : turnWatches) delete watch.data();
  turnWatches.clear();
}

// The window shown in place of the hidden keyboard window takes the keyboard once it is exposed
// (mapped, and under a window manager taken on by it, after its own move of the keyboard at the hide),
// unless the operator has turned to another program since the hide; it asks for attention instead. With
// the keyboard it is watched for a turn that takes the keyboard from it (TurnAwayAfterTheTake).
class KeyboardOnceExposed : public QObject {
 public:
  KeyboardOnceExposed(QWidget* window, std::optional<vcl::x11::ServerTime> hiddenAt)
      : QObject(window->windowHandle()), window_(window), hiddenAt_(hiddenAt) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_ && window_->windowHandle() == watched &&
        window_->windowHandle()->isExposed()) {
      watched->removeEventFilter(this);
      deleteLater();
      if (StillAtTheProgram(TurnStage::OnceExposed, hiddenAt_, window_))
        WatchTheTurnAfterTheTake(window_);
      else
        AskForAttention(window_);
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
  if (!hiddenWithTheKeyboard || !StillAtTheProgram(TurnStage::AtTheDecision, hiddenAt, nullptr))
    return ShownKeyboard::Left;
  // Without the time of the hide (offscreen, the X server's clock lost) there is no turn to order by it:
  // taken at once.
  return hiddenAt ? ShownKeyboard::TakenUnlessTurned : ShownKeyboard::Taken;
}

bool OperatorIsAtProgram() { return KeyboardAtShow() != ShownKeyboard::Left; }

void TakeKeyboardOnceExposed(QWidget* window) {
  QWindow* handle = window->windowHandle();  // the window shows
  auto* watch = new KeyboardOnceExposed(window, hiddenAt);
  handle->installEventFilter(watch);
  QObject::connect(handle, &QWindow::visibleChanged, watch, [watch](bool visible) {
    if (!visible) watch->deleteLater();  // hidden again before it was exposed
  });
}

void StartShown() {
  startShown = true;
  hiddenWithTheKeyboard = false;  // a hide before the start does not carry over
}

OperatorInputScope::OperatorInputScope(const QEvent* event) : counts_(IsOperatorInput(event)) {
  if (!counts_) return;
  ++operatorInputDepth;
  EndTheTurnWatches();
}

OperatorInputScope::~OperatorInputScope() {
  if (counts_) --operatorInputDepth;
}

void SetAttentionWhenShown(QWidget* window, bool asks) {
  if (asks) {
    window->winId();  // the native window, unmapped, for the window manager's hints
    TakeBackAttentionWithTheKeyboard();
  }
  vcl::x11::SetStateOfUnmappedWindow(window, attentionState, asks);
}

void AwaitWithdrawal(QWidget* window) {
  if (window->isVisible() || !window->windowHandle()) return;
  const auto givesUp = std::chrono::steady_clock::now() + withdrawalWait;
  while (vcl::x11::HeldByWindowManager(window) && std::chrono::steady_clock::now() < givesUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void AskStatesOnceMapped(QWidget* window) {
  vcl::x11::AskStatesOfMappedWindow(window, attentionState,
                                    IsPassiveModal(window) ? "_NET_WM_STATE_MODAL" : nullptr);
}

void BeginPassiveModal(QWidget* window) {
  const Qt::WindowFlags flags = window->windowFlags();
  // Qt names a window's transient parent to the window manager only for a dialog's type of window.
  if ((flags & Qt::WindowType_Mask) == Qt::Window)
    window->setWindowFlags((flags & ~Qt::WindowType_Mask) | Qt::Dialog);
  window->winId();  // the native window, unmapped, for the window manager's hints
  QWindow* handle = window->windowHandle();
  passiveModal.push_back({window, handle ? handle->transientParent() : nullptr, flags, {}, {}});
  if (QWidget* below = WindowToStayAbove(passiveModal.size() - 1)) StayAbove(window, below);
  SetModalState(window, true);
}

void EndPassiveModal(QWidget* window) {
  for (auto it = passiveModal.begin(); it != passiveModal.end();) {
    if (it->window && it->window != window) {
      ++it;
      continue;
    }
    QWidget* ended = it->window;
    if (ended && ended->windowHandle()) {
      ended->windowHandle()->setTransientParent(it->formerTransientParent);
      if (!ended->isVisible()) SetModalState(ended, false);
    }
    if (ended && !ended->isVisible() && ended->windowFlags() != it->formerFlags)
      ended->setWindowFlags(it->formerFlags);
    it = passiveModal.erase(it);
  }
}

void NoteShownWindow(QObject* receiver, const QEvent* event) {
  if (event->type() != QEvent::Show || !receiver->isWidgetType()) return;
  auto* shown = static_cast<QWidget*>(receiver);
  if (!IsTopLevelWindow(shown)) return;
  WatchTheHide(shown);
  for (size_t index = 0; index < passiveModal.size(); ++index)
    if (passiveModal[index].window) ShownWhilePassiveModal(index, shown);
}

void ReturnTheKeyboardFromModalWindows(QObject* receiver, const QEvent* event) {
  if (!receiver->isWidgetType() || event->spontaneous()) return;
  auto* window = static_cast<QWidget*>(receiver);
  if (event->type() == QEvent::Show && IsTopLevelWindow(window) && IsModal(window))
    NoteTheBlockedWindow(window);
  else if (event->type() == QEvent::Hide)
    GiveTheKeyboardBack(window);
}

bool BlockedByPassiveModal(QObject* receiver, const QEvent* event) {
  // Widgets get their events on the GUI thread only, where the list is kept.
  if (!receiver->isWidgetType() || !IsInput(event) || passiveModal.empty()) return false;
  const QWidget* target = static_cast<QWidget*>(receiver)->window();
  if (std::none_of(passiveModal.begin(), passiveModal.end(),
                   [&](const PassiveModal& modal) { return modal.window && Blocks(modal, target); }))
    return false;
  // The innermost comes up, also when only an outer one blocks the target: it blocks every passive
  // modal window open before it, so it is the one the operator can answer.
  if (TurnsToTheProgram(event)) BringUp(Innermost());
  return true;
}

}  // namespace vcl

void VclTest::SetWithdrawalWait(std::chrono::milliseconds bound) { withdrawalWait = bound; }
