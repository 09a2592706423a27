// When a modal window that holds the keyboard ends, the keyboard goes back to the window it blocked,
// as the class library the program was written for does; with no window manager the X server
// would leave it on the root. The rule holds for every modal window the process shows, the toolkit's
// own boxes too, from the application's way for every event, so that no window sets it up itself.
#include "platform/vcl/KeyboardReturn.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/vcl/PassiveModal.h"
#include "platform/vcl/ProgramWindows.h"

namespace {

using vcl::IsPassiveModal;
using vcl::ShowsOnScreen;

// The window a modal window gave the keyboard back to as it ended, until Qt names a window active.
// The activation is asynchronous: a modal window shown at once after (a box after a dialog) still
// finds no active window, or the hidden modal window, and blocks the window given the keyboard.
QPointer<QWidget> keyboardGivenBack;

// A modal window that shows, and the window it blocks: the one that held the keyboard as it showed
// (none for a passive modal window, which shows without it and blocks the window it stays above).
struct ModalShown {
  QPointer<QWidget> modal, blocked;
};
std::vector<ModalShown> modalShown;  // the modal windows that show, nested ones last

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

// The modal window has hidden (its unmap has gone to the X server). What it told as it hid is kept with
// it: Qt hides its native window, ahead of the unmap, before it sends the window its hide event
// (WatchTheHide). When it held the keyboard as it hid, the window it blocked, or else the window it
// stayed above, takes the keyboard if it still shows: never while another program holds it. With no window
// manager Qt gives the focus by a request it waits on, so a modal window under it that hides next (the dialog
// a box's Yes closes) holds the keyboard in turn, as the X server tells, and gives it back to the window it
// blocked.
void GiveTheKeyboardBack(QWidget* modal) {
  const auto shown = std::find_if(modalShown.begin(), modalShown.end(),
                                  [&](const ModalShown& m) { return m.modal == modal; });
  if (shown == modalShown.end()) return;
  const QPointer<QWidget> noted = shown->blocked;
  modalShown.erase(shown);
  const std::optional<vcl::WindowHide> hide = vcl::TakeTheHide(modal);  // given back once
  if (!hide || !hide->heldTheKeyboard) return;
  QWidget* blocked = noted ? noted.data() : hide->above.data();
  if (!ShowsOnScreen(blocked) || blocked == modal || blocked->isMinimized()) return;
  blocked->activateWindow();
  keyboardGivenBack = blocked;
}

}  // namespace

namespace vcl {

void ReturnTheKeyboardFromModalWindows(QObject* receiver, const QEvent* event) {
  if (!receiver->isWidgetType() || event->spontaneous()) return;
  auto* window = static_cast<QWidget*>(receiver);
  if (event->type() == QEvent::Show && IsTopLevelWindow(window) && IsModal(window))
    NoteTheBlockedWindow(window);
  else if (event->type() == QEvent::Hide)
    GiveTheKeyboardBack(window);
}

void ForgetTheReturnOnceAWindowIsActive() {
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
    if (focus) keyboardGivenBack = nullptr;
  });
}

}  // namespace vcl
