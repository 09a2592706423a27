// Which shown window takes the keyboard. A window shown in answer to the operator (at the start,
// while one of the program's windows holds the keyboard, or while the program answers the
// operator's own click or key) is activated; one the program shows on its own while the operator
// works in another program (the exit screen, a box raised by the device, a timer or the link
// supervision) leaves the keyboard where it is and asks the window manager for attention instead.
// Who holds the keyboard is asked of the X server as the window shows, not read from the focus
// events the program has processed so far.
// Such a box is modal by the program's own input rule, not Qt's: Qt activates a modal window as it
// maps it, and with no window manager that takes the X input focus from the other program for good.
// Qt writes the modal state only for its own modal windows, so on X the box's _NET_WM_STATE gets it
// here, on the unmapped window, where Qt keeps what it finds as it maps the window.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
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

// ---- The X connection ----
xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Interned once per connection and kept: an atom stays valid as long as the X server runs.
xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name) {
  static xcb_connection_t* internedOn = nullptr;
  static std::map<std::string, xcb_atom_t> interned;
  if (connection != internedOn) {
    interned.clear();
    internedOn = connection;
  }
  if (const auto known = interned.find(name); known != interned.end()) return known->second;
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  interned.emplace(name, atom);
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

// ---- Who holds the keyboard, asked of the X server ----
// Qt knows of a focus change only from the events it has read; under load the operator's turn to
// another program can still be queued when the program shows a window. So the X server is asked at
// that moment, one round trip (the tree walks below only when the focus is on a window not ours).

// The window and the windows it lies in (a window manager's frame), without the root; none when the
// window is gone.
std::vector<xcb_window_t> WindowAndAncestors(xcb_connection_t* connection, xcb_window_t window) {
  std::vector<xcb_window_t> chain;
  for (int depth = 0; window != XCB_NONE && depth < 64; ++depth) {
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!reply) break;
    const xcb_window_t root = reply->root, parent = reply->parent;
    std::free(reply);
    if (window == root) break;
    chain.push_back(window);
    window = parent;
  }
  return chain;
}

bool Contains(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The X input focus is on one of the windows, inside one (a child), or on a frame one of them lies in.
// None, PointerRoot, the root and another client's window are not theirs. Nothing when the server
// gives no answer.
std::optional<bool> FocusWithin(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows) {
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (!reply) return std::nullopt;
  const xcb_window_t focus = reply->focus;
  std::free(reply);
  if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
  if (Contains(windows, focus)) return true;
  for (xcb_window_t around : WindowAndAncestors(connection, focus))
    if (Contains(windows, around)) return true;
  for (xcb_window_t window : windows)
    if (Contains(WindowAndAncestors(connection, window), focus)) return true;
  return false;
}

// The X windows of the program's top-level windows that have one.
std::vector<xcb_window_t> ProgramWindows() {
  std::vector<xcb_window_t> windows;
  for (const QWindow* window : QGuiApplication::topLevelWindows())
    if (window->handle()) windows.push_back(static_cast<xcb_window_t>(window->winId()));
  return windows;
}

// One of the program's windows holds the keyboard. Without X (offscreen) Qt's focus window decides;
// it must show, as the offscreen platform keeps a hidden window as the focus window.
bool KeyboardWithTheProgram() {
  if (xcb_connection_t* connection = XConnection())
    if (const std::optional<bool> within = FocusWithin(connection, ProgramWindows())) return *within;
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus->isVisible();
}

// The window holds the keyboard, as the X server has it; without X, as Qt has it.
bool HoldsTheKeyboard(QWidget* window) {
  if (xcb_connection_t* connection = XConnection(); connection && window->windowHandle())
    if (const std::optional<bool> within =
            FocusWithin(connection, {static_cast<xcb_window_t>(window->winId())}))
      return *within;
  return window->isActiveWindow();
}

// ---- The modal state on X ----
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
  return KeyboardWithTheProgram();
}

void StartShown() {
  startShown = true;
  hiddenWithTheKeyboard = false;  // a hide before the start does not carry over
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
  // Asked of the X server: Qt can still name the window active once the operator has turned away.
  if (!HoldsTheKeyboard(window)) return;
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
