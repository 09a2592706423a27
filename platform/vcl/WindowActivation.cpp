// Which shown window takes the keyboard. A window shown in answer to the operator (at the start,
// while one of the program's windows holds the keyboard, or while the program answers the
// operator's own click or key) is activated; one the program shows on its own while the operator
// works in another program (the exit screen, a box raised by the device, a timer or the link
// supervision) leaves the keyboard where it is and asks the window manager for attention instead.
// Such a box is modal by the program's own input rule, not Qt's: Qt activates a modal window as it
// maps it, and with no window manager that takes the X input focus from the other program for good.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vcl/Internal.h"

namespace {

bool startShown = false;      // the main form has shown at the start
int operatorInputDepth = 0;   // inside the delivery of the operator's click or key
std::vector<QPointer<QWidget>> attentionDue;  // shown without the keyboard, not yet on the screen
std::vector<QPointer<QWidget>> passiveModal;  // modal windows shown without the keyboard, innermost last

// The X server tells a window at once when the keyboard leaves it; Qt reports the application
// inactive only some 400 ms later (it waits for the focus to come back to another of its windows),
// and a window shown meanwhile would take the keyboard back from the program the operator turned
// to. So the X focus events are read as they arrive: their first byte is the event's code
// (FocusIn 9, FocusOut 10; the top bit marks a sent event), the second how the focus moved.
class KeyboardFocusWatch : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* bytes = static_cast<const uint8_t*>(message);
    const uint8_t code = bytes[0] & 0x7F, detail = bytes[1];
    constexpr uint8_t FocusIn = 9, FocusOut = 10;
    constexpr uint8_t NotifyInferior = 2, NotifyPointer = 5;  // into a child window; the pointer's window
    if (code == FocusIn && detail < NotifyPointer) keyboardWithUs = true;
    if (code == FocusOut && detail != NotifyInferior && detail != NotifyPointer) keyboardWithUs = false;
    return false;
  }
  // Until a focus event says otherwise, Qt's application state decides.
  bool keyboardWithUs = true;
};

KeyboardFocusWatch* focusWatch = nullptr;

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

}  // namespace

namespace vcl {

bool OperatorIsAtProgram() {
  if (!startShown || operatorInputDepth > 0) return true;
  if (focusWatch && !focusWatch->keyboardWithUs) return false;
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void StartShown() {
  startShown = true;
  if (focusWatch || !QCoreApplication::instance()) return;
  focusWatch = new KeyboardFocusWatch;  // lives as long as the program
  QCoreApplication::instance()->installNativeEventFilter(focusWatch);
}

OperatorInputScope::OperatorInputScope(const QEvent* event) : counts_(IsOperatorInput(event)) {
  if (counts_) ++operatorInputDepth;
}

OperatorInputScope::~OperatorInputScope() {
  if (counts_) --operatorInputDepth;
}

void AskForAttentionWhenShown(QWidget* window) {
  attentionDue.erase(std::remove_if(attentionDue.begin(), attentionDue.end(),
                                    [](const QPointer<QWidget>& w) { return w.isNull(); }),
                     attentionDue.end());
  attentionDue.emplace_back(window);
}

// The window manager takes a request for attention only for a window it has taken on, so it is
// made once the window is exposed.
void WindowExposedForAttention(QObject* receiver) {
  auto* window = qobject_cast<QWindow*>(receiver);
  if (!window || !window->isExposed()) return;
  for (auto it = attentionDue.begin(); it != attentionDue.end(); ++it) {
    if (!*it || (*it)->windowHandle() != window) continue;
    QWidget* widget = *it;
    attentionDue.erase(it);
    QApplication::alert(widget);  // nothing when the window has taken the keyboard meanwhile
    return;
  }
}

void BeginPassiveModal(QWidget* window) { passiveModal.emplace_back(window); }

void EndPassiveModal(QWidget* window) {
  passiveModal.erase(std::remove_if(passiveModal.begin(), passiveModal.end(),
                                    [window](const QPointer<QWidget>& w) { return !w || w == window; }),
                     passiveModal.end());
}

bool BlockedByPassiveModal(QObject* receiver, const QEvent* event) {
  // Widgets get their events on the GUI thread only, where the list is kept.
  if (!receiver->isWidgetType() || !IsInput(event) || passiveModal.empty()) return false;
  const QWidget* innermost = passiveModal.back();
  if (!innermost) return false;
  const QWidget* target = static_cast<QWidget*>(receiver)->window();
  // The modal window keeps its input, and so do the windows it opens and a modal one over it.
  if (target->isModal()) return false;
  for (const QWidget* w = target; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w == innermost) return false;
  return true;
}

}  // namespace vcl
