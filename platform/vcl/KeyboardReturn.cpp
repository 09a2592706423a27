// When a modal window that holds the keyboard ends, the keyboard goes back to the window it blocked,
// as the class library the program was written for does; with no window manager the X server
// would leave it on the root. The rule holds for every modal window the process shows, the toolkit's
// own boxes too, from the application's way for every event, so that no window sets it up itself. The
// keyboard goes back before the modal window's unmap: the unmap has the X server put the focus on the root
// (or PointerRoot, as a window manager asks), and keys typed then reach the window under the pointer until
// the program's request, or the window manager's own move, comes, which a loaded machine can hold up.
#include "platform/vcl/KeyboardReturn.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vcl/PassiveModal.h"
#include "platform/vcl/ProgramWindows.h"
#include "platform/vcl/TestHooks.h"

namespace {

using vcl::IsPassiveModal;
using vcl::ShowsOnScreen;

// The window a modal window gave the keyboard back to as it ended, until Qt names a window active.
// The activation is asynchronous: a modal window shown at once after (a box after a dialog) still
// finds no active window, or the hidden modal window, and blocks the window given the keyboard.
QPointer<QWidget> keyboardGivenBack;

// A modal window that shows, and the window it blocks: the one that held the keyboard as it showed
// (none for a passive modal window, which shows without it and blocks the window it stays above); once
// it has hidden with the keyboard, the window given the keyboard, until its hide event.
struct ModalShown {
  QPointer<QWidget> modal, blocked, givenTo;
};
std::vector<ModalShown> modalShown;  // the modal windows that show, nested ones last

std::function<void()> watchModalHides;  // test hook

// Modal as it shows: by Qt's rule (a dialog or box run by exec, the toolkit's own boxes among them, a
// form shown modal at the operator's request) or by the program's own (a passive modal window).
bool IsModal(const QWidget* window) { return window->isModal() || IsPassiveModal(window); }

ModalShown* Shown(const QWidget* modal) {
  const auto shown = std::find_if(modalShown.begin(), modalShown.end(),
                                  [&](const ModalShown& m) { return m.modal == modal; });
  return shown == modalShown.end() ? nullptr : &*shown;
}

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
  modalShown.push_back({modal, blocked, nullptr});
}

// The modal window's hide event: its unmap has gone to the X server. The window it gave the keyboard to
// as it hid is activated now, by Qt: an activation before the unmap could find it still blocked by the
// modal window (a window manager would put the keyboard back on the modal window).
void ActivateTheWindowGivenTheKeyboard(QWidget* modal) {
  ModalShown* shown = Shown(modal);
  if (!shown) return;
  const QPointer<QWidget> given = shown->givenTo;
  std::erase_if(modalShown, [&](const ModalShown& m) { return m.modal == modal; });
  if (!given) return;
  given->activateWindow();
  keyboardGivenBack = given;
}

}  // namespace

namespace vcl {

void ReturnTheKeyboardFromModalWindows(QObject* receiver, const QEvent* event) {
  // A window minimized or restored gets a spontaneous hide or show event: it neither ends nor shows anew.
  if (!receiver->isWidgetType() || event->spontaneous()) return;
  auto* window = static_cast<QWidget*>(receiver);
  if (event->type() == QEvent::Show && IsTopLevelWindow(window) && IsModal(window)) {
    NoteTheBlockedWindow(window);
  } else if (event->type() == QEvent::Hide) {
    if (watchModalHides && IsTopLevelWindow(window) && IsModal(window)) watchModalHides();
    ActivateTheWindowGivenTheKeyboard(window);
  }
}

QWidget* WindowTheKeyboardGoesBackTo(const QWidget* window, QWidget* above) {
  const ModalShown* shown = Shown(window);
  if (!shown) return nullptr;
  QWidget* to = shown->blocked ? shown->blocked.data() : above;
  if (!ShowsOnScreen(to) || to == window || to->isMinimized()) return nullptr;
  return to;
}

void GiveTheKeyboardBack(QWidget* modal, QWidget* to, std::optional<x11::ServerTime> askedAt) {
  ModalShown* shown = Shown(modal);
  if (!shown) return;
  // A window not exposed yet may not be mapped, and the X server takes no focus request for it.
  const bool focusNow = askedAt && to->windowHandle()->isExposed();
  if (focusNow && !x11::FocusUnlessMovedAfter(to, *askedAt)) return;
  shown->givenTo = to;
}

void ForgetTheReturnOnceAWindowIsActive() {
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
    if (focus) keyboardGivenBack = nullptr;
  });
}

}  // namespace vcl

void VclTest::WatchModalWindowsHidden(std::function<void()> watch) { watchModalHides = std::move(watch); }
