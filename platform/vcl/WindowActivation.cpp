// Which shown window takes the keyboard. A window shown in answer to the operator (at the start,
// while one of the program's windows holds the keyboard, or while the program answers the
// operator's own click or key) is activated; one the program shows on its own while the operator
// works in another program (the exit screen, a box raised by the device, a timer or the link
// supervision) leaves the keyboard where it is and asks the window manager for attention instead.
// Such a box is modal by the program's own input rule, not Qt's: Qt activates a modal window as it
// maps it, and with no window manager that takes the X input focus from the other program for good.
// Qt writes the modal state only for its own modal windows, so on X the box's _NET_WM_STATE gets it
// here, on the unmapped window, where Qt keeps what it finds as it maps the window.
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Internal.h"

namespace {

bool startShown = false;                      // the main form has shown at the start
int operatorInputDepth = 0;                   // inside the delivery of the operator's click or key
std::vector<QPointer<QWidget>> attentionDue;  // shown without the keyboard, not yet on the screen
bool hiddenWithTheKeyboard =
    false;  // the program hid the window holding the keyboard, and has not waited since

struct PassiveModal {
  QPointer<QWidget> window;
  QPointer<QWindow> formerTransientParent;
  Qt::WindowFlags formerFlags;
};
std::vector<PassiveModal> passiveModal;  // modal windows shown without the keyboard, innermost last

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
  // Until a focus event says otherwise, Qt's focus window decides.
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

// ---- The modal state on X ----
xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

std::vector<xcb_atom_t> AtomsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  std::vector<xcb_atom_t> atoms;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  if (!reply) return atoms;
  if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
  }
  std::free(reply);
  return atoms;
}

// Puts _NET_WM_STATE_MODAL into the window's _NET_WM_STATE or takes it out, keeping the other
// states. Only for an unmapped window: the window manager owns the property of a mapped one. Without
// X (offscreen) there is nothing to tell.
void SetModalState(QWidget* window, bool modal) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !window->windowHandle()) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = AtomNamed(connection, "_NET_WM_STATE");
  const xcb_atom_t modalState = AtomNamed(connection, "_NET_WM_STATE_MODAL");
  if (state == XCB_ATOM_NONE || modalState == XCB_ATOM_NONE) return;
  std::vector<xcb_atom_t> atoms = AtomsOf(connection, id, state);
  atoms.erase(std::remove(atoms.begin(), atoms.end(), modalState), atoms.end());
  if (modal) atoms.push_back(modalState);
  if (atoms.empty())
    xcb_delete_property(connection, id, state);
  else
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  xcb_flush(connection);
}

// ---- The window a passive modal window blocks ----
bool ShowsOnScreen(const QWidget* widget) { return widget && widget->isVisible() && widget->windowHandle(); }

// The window the new modal window is to stay above: the innermost modal window open (it is above
// the others), else the main form's.
QWindow* BlockedWindow(const QWidget* modal) {
  for (auto it = passiveModal.rbegin(); it != passiveModal.rend(); ++it)
    if (it->window != modal && ShowsOnScreen(it->window)) return it->window->windowHandle();
  if (QWindow* qtModal = QGuiApplication::modalWindow(); qtModal && qtModal->isVisible()) return qtModal;
  const QWidget* main = VclInternals::Widget(Application->MainForm());
  return ShowsOnScreen(main) && main != modal ? main->windowHandle() : nullptr;
}

// The operator's click or key on a window the modal one blocks: the operator has turned to the
// program, so the modal window comes up and takes the keyboard, as one of Qt's would.
bool TurnsToTheProgram(const QEvent* event) {
  return event->spontaneous() &&
         (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress);
}

void BringUp(QWidget* window) {
  window->raise();
  window->activateWindow();
}

// Ends the hold of HidingTheKeyboardWindow once the program waits for events again.
void ForgetTheHideWhenWaiting() {
  static bool connected = false;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  if (connected || !dispatcher) return;
  connected = true;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                   [] { hiddenWithTheKeyboard = false; });
}

}  // namespace

namespace vcl {

bool OperatorIsAtProgram() {
  if (!startShown || operatorInputDepth > 0 || hiddenWithTheKeyboard) return true;
  if (focusWatch && !focusWatch->keyboardWithUs) return false;
  // Qt's focus window, not its application state: the state stays active after the window that
  // held the keyboard was destroyed where the window system reports no change (offscreen).
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus->isVisible();
}

void StartShown() {
  startShown = true;
  hiddenWithTheKeyboard = false;  // a hide before the start does not carry over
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

void HidingTheKeyboardWindow(QWidget* window) {
  // Qt can still name the window active once the operator has turned to another program.
  const bool holdsTheKeyboard = window->isActiveWindow() && (!focusWatch || focusWatch->keyboardWithUs);
  if (!holdsTheKeyboard) return;
  ForgetTheHideWhenWaiting();
  hiddenWithTheKeyboard = true;
}

void BeginPassiveModal(QWidget* window) {
  const Qt::WindowFlags flags = window->windowFlags();
  // Qt names a window's transient parent to the window manager only for a dialog's type of window.
  if ((flags & Qt::WindowType_Mask) == Qt::Window)
    window->setWindowFlags((flags & ~Qt::WindowType_Mask) | Qt::Dialog);
  window->winId();  // the native window, unmapped, for the window manager's hints
  QWindow* handle = window->windowHandle();
  PassiveModal entry{window, handle ? handle->transientParent() : nullptr, flags};
  if (handle)
    if (QWindow* blocked = BlockedWindow(window)) handle->setTransientParent(blocked);
  SetModalState(window, true);
  passiveModal.push_back(entry);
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

bool BlockedByPassiveModal(QObject* receiver, const QEvent* event) {
  // Widgets get their events on the GUI thread only, where the list is kept.
  if (!receiver->isWidgetType() || !IsInput(event) || passiveModal.empty()) return false;
  QWidget* innermost = passiveModal.back().window;
  if (!innermost) return false;
  const QWidget* target = static_cast<QWidget*>(receiver)->window();
  // The modal window keeps its input, and so do the windows it opens and a modal one over it.
  if (target->isModal()) return false;
  for (const QWidget* w = target; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w == innermost) return false;
  if (TurnsToTheProgram(event)) BringUp(innermost);
  return true;
}

}  // namespace vcl
