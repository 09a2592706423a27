// A box or form the program raises on its own while the operator works in another program is modal by
// the program's own input rule, not Qt's: Qt activates a modal window as it maps it, and with no window
// manager that takes the X input focus from the other program for good. Qt writes the modal state only
// for its own modal windows, so on X the window's _NET_WM_STATE gets it here, on the unmapped window,
// where Qt keeps what it finds as it maps the window.
#include "platform/vcl/PassiveModal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/ProgramWindows.h"
#include "platform/vcl/XWindowState.h"

namespace {

using vcl::ShowsOnScreen;
using Windows = std::vector<QPointer<QWidget>>;

struct PassiveModal {
  QPointer<QWidget> window;
  QPointer<QWindow> formerTransientParent;
  Qt::WindowFlags formerFlags;
  Windows shownAfter;    // shown after it came: they keep their input
  Windows shownInPlace;  // shown in place of a window it blocks, latest last: blocked as that one
};
std::vector<PassiveModal> passiveModal;  // modal windows shown without the keyboard, innermost last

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

void SetModalState(QWidget* window, bool modal) {
  vcl::x11::SetStateOfUnmappedWindow(vcl::x11::StateLock(), window, "_NET_WM_STATE_MODAL", modal);
}

// ---- What a passive modal window blocks ----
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

}  // namespace

namespace vcl {

bool IsPassiveModal(const QWidget* window) {
  return std::any_of(passiveModal.begin(), passiveModal.end(),
                     [&](const PassiveModal& modal) { return modal.window == window; });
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
  QWidget* shown = TopLevelWindowShown(receiver, event);
  if (!shown) return;
  for (size_t index = 0; index < passiveModal.size(); ++index)
    if (passiveModal[index].window) ShownWhilePassiveModal(index, shown);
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
