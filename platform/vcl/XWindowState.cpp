// The program's own requests to the X server, where Qt has no call for what the window rules need:
// who holds the input focus now, whether a window manager runs, a window's _NET_WM_STATE before it maps
// and after, and its transient parent, through Qt's own connection; the server's time, the operator's
// clicks and a focus given with a timestamp, through a connection of the program's own. Without X
// (offscreen) nothing is asked or told.
#include "platform/vcl/XWindowState.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/ProgramWindows.h"
#include "platform/vcl/TestHooks.h"
#include "platform/vcl/XRequests.h"

namespace {

using vcl::x11::FocusedWindow;
using vcl::x11::RootWindow;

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
  const xcb_atom_t atom = vcl::x11::InternAtom(connection, name);
  if (atom != XCB_ATOM_NONE) interned.emplace(name, atom);
  return atom;
}

// The window a property of type WINDOW names; nothing when the property or the window is gone.
std::optional<xcb_window_t> WindowNamedBy(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  if (!reply) return std::nullopt;
  std::optional<xcb_window_t> named;
  if (reply->format == 32 && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
    named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return named;
}

// What the last question of who holds the keyboard cost (a test hook).
vcl::x11::RequestCost lastQuestionCost;

// The X input focus is on one of the windows, inside one (a child), or on a frame one of them lies in.
// None, PointerRoot, a root and another client's window are not theirs. Nothing when the server
// gives no answer.
std::optional<bool> FocusWithinWindows(xcb_connection_t* connection,
                                       const std::vector<xcb_window_t>& windows) {
  lastQuestionCost = {1, 1};
  const std::optional<xcb_window_t> focus = FocusedWindow(connection);
  if (!focus) return std::nullopt;
  if (*focus == XCB_NONE) return false;
  return vcl::x11::FocusIsWithin(connection, *focus, windows, lastQuestionCost);
}

// ---- The program's own connection ----
// Beside Qt's: its event queue is the program's to read, where Qt's reader thread owns the queue of
// Qt's connection. It takes the server's time by a property change on a window of its own (the clock),
// which the server reports with its timestamp, and gives a window the focus with a time of its choice;
// where the server has XInput 2.2, it also hears of every button pressed on the display (raw presses,
// selected on the root, delivered whatever grab is active). Any client may destroy the clock or kill the
// connection (core X allows both): a look at the clock then tells nothing and a new clock serves the next
// one; a broken connection is closed for good.
struct OwnConnection {
  xcb_connection_t* connection = nullptr;
  QSocketNotifier* arrivals = nullptr;  // data on its socket: clicks have come
  xcb_window_t clock = XCB_NONE;        // the window whose property changes tell the time
  bool hearsClicks = false;
  uint8_t xinput = 0;  // the XInput extension's major opcode: its events carry it
  std::optional<xcb_timestamp_t> lastClick;
  int wakeups = 0;      // how often data on its socket has woken the program (a test hook)
  int descriptor = -1;  // its socket's, kept once closed (a test hook)
};
OwnConnection own;
bool ownOpened = false;     // opened once at most: a broken connection is not opened again
bool clicksHidden = false;  // test hook: HearNoClicks

// The server's timestamps are milliseconds that wrap around.
bool Later(xcb_timestamp_t time, xcb_timestamp_t than) { return static_cast<int32_t>(time - than) > 0; }

// Raw button presses of all master pointers (XInput 2.2, which delivers them during grabs too); false
// where the server lacks it.
bool SelectClicks(xcb_connection_t* connection, uint8_t& xinput) {
  const xcb_query_extension_reply_t* extension =
      clicksHidden ? nullptr : xcb_get_extension_data(connection, &xcb_input_id);
  if (!extension || !extension->present) return false;
  xinput = extension->major_opcode;
  xcb_input_xi_query_version_reply_t* version =
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
  const bool recent =
      version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
  std::free(version);
  if (!recent) return false;
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
  xcb_input_xi_select_events(connection, RootWindow(connection), 1, &mask.head);
  return true;
}

// A 1 x 1 input-only window off the screen whose property changes the connection hears of.
xcb_window_t MakeClock(xcb_connection_t* connection) {
  const xcb_window_t clock = xcb_generate_id(connection);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, clock, RootWindow(connection), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  return clock;
}

// A button pressed, not a wheel turned (buttons 4 to 7).
bool IsClick(const xcb_input_raw_button_press_event_t* press) {
  return press->detail < 4 || press->detail > 7;
}

// Notes a click the own connection reads; the time of a property change of its clock window.
std::optional<xcb_timestamp_t> Note(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY) {
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window == own.clock) return change->time;
  } else if (type == XCB_GE_GENERIC && own.hearsClicks) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    if (generic->extension == own.xinput && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS &&
        IsClick(press))
      own.lastClick = press->time;
  }
  return std::nullopt;  // errors (of a focus refused, of a clock destroyed) are dropped
}

// Reads the events the connection has taken from its socket so far (with a reply, or as they came);
// the time of a property change of the clock among them.
std::optional<xcb_timestamp_t> ReadTaken() {
  std::optional<xcb_timestamp_t> clock;
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(own.connection)) {
    if (const std::optional<xcb_timestamp_t> time = Note(event)) clock = time;
    std::free(event);
  }
  return clock;
}

// A connection that has broken (its client killed, the server gone) is closed: its socket, readable for
// good, is no longer watched. True when it was.
bool ClosedIfBroken() {
  if (!xcb_connection_has_error(own.connection)) return false;
  own.arrivals->setEnabled(false);
  own.arrivals->deleteLater();  // it may be delivering its signal now
  xcb_disconnect(own.connection);
  own.connection = nullptr;
  own.arrivals = nullptr;
  own.clock = XCB_NONE;
  own.hearsClicks = false;
  return true;
}

// Reads the clicks that have come, as they come while the program waits for events, so that they do
// not pile up between two looks at the clock.
void ReadWhatCame() {
  ++own.wakeups;
  while (xcb_generic_event_t* event = xcb_poll_for_event(own.connection)) {
    Note(event);
    std::free(event);
  }
  ClosedIfBroken();
}

// The own connection is open: opened at the first use on the display Qt uses (DISPLAY); not without X,
// nor once it has broken.
bool OwnConnectionOpen() {
  if (!ownOpened && XConnection()) {
    ownOpened = true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
      xcb_disconnect(connection);
      return false;
    }
    own.connection = connection;
    own.descriptor = xcb_get_file_descriptor(connection);
    own.hearsClicks = SelectClicks(connection, own.xinput);
    own.clock = MakeClock(connection);
    own.arrivals = new QSocketNotifier(own.descriptor, QSocketNotifier::Read, qGuiApp);
    QObject::connect(own.arrivals, &QSocketNotifier::activated, [] { ReadWhatCame(); });
  }
  return own.connection != nullptr;
}

// A look at the clock: a property change of the clock window and, after it, a request with a reply.
// The server reports the change before it answers, so the change is among the events taken with the
// reply, and the clicks before it with it. No change came when another client destroyed the clock: a
// new one serves the next look.
std::optional<xcb_timestamp_t> LookAtTheClock() {
  xcb_change_property(own.connection, XCB_PROP_MODE_APPEND, own.clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      0, nullptr);
  std::free(xcb_get_input_focus_reply(own.connection, xcb_get_input_focus(own.connection), nullptr));
  if (ClosedIfBroken()) return std::nullopt;
  const std::optional<xcb_timestamp_t> time = ReadTaken();
  if (!time) {
    xcb_destroy_window(own.connection, own.clock);
    own.clock = MakeClock(own.connection);
    xcb_flush(own.connection);
  }
  return time;
}

}  // namespace

namespace vcl::x11 {

std::optional<WindowIds> ProgramsWindowIds() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return std::nullopt;
  return WindowIdsOf(connection);
}

std::optional<bool> FocusWithinProgram() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return std::nullopt;
  std::vector<xcb_window_t> windows;
  for (const QWindow* window : ShownTopLevelWindows())
    windows.push_back(static_cast<xcb_window_t>(window->winId()));
  return FocusWithinWindows(connection, windows);
}

std::optional<bool> FocusWithin(QWidget* window) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !window->windowHandle()) return std::nullopt;
  return FocusWithinWindows(connection, {static_cast<xcb_window_t>(window->winId())});
}

std::optional<bool> FocusOnAWindow() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return std::nullopt;
  const std::optional<xcb_window_t> focus = FocusedWindow(connection);
  if (!focus) return std::nullopt;
  return *focus != XCB_NONE;
}

bool WindowManagerRuns() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return false;
  const xcb_atom_t check = AtomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  // A window manager that has ended leaves the root's property naming a window that is gone.
  const std::optional<xcb_window_t> named = WindowNamedBy(connection, RootWindow(connection), check);
  return named && WindowNamedBy(connection, *named, check) == named;
}

std::optional<ServerTime> ServerTimeNow() {
  if (!OwnConnectionOpen()) return std::nullopt;
  return LookAtTheClock();
}

std::optional<ServerTime> NowWithNoClickSince(ServerTime moment) {
  const std::optional<ServerTime> now = ServerTimeNow();
  if (!now || !own.hearsClicks || (own.lastClick && Later(*own.lastClick, moment))) return std::nullopt;
  return now;
}

bool FocusUnlessMovedAfter(QWidget* window, ServerTime moment) {
  if (!OwnConnectionOpen() || !window->windowHandle()) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_set_input_focus(own.connection, XCB_INPUT_FOCUS_PARENT, id, moment);
  const std::optional<xcb_window_t> focus = FocusedWindow(own.connection);
  if (ClosedIfBroken()) return false;
  ReadTaken();  // the clicks taken with the reply
  return focus == id;
}

bool HeldByWindowManager(QWidget* window) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !window->windowHandle()) return false;
  const xcb_atom_t wmState = AtomNamed(connection, "WM_STATE");
  if (wmState == XCB_ATOM_NONE) return false;
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      connection, 0, static_cast<xcb_window_t>(window->winId()), wmState, XCB_ATOM_ANY, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  if (!reply) return false;
  // The first item is the state; a window manager may leave WithdrawnState (0) instead of no property.
  const bool held = reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
                    *static_cast<const uint32_t*>(xcb_get_property_value(reply)) != 0;
  std::free(reply);
  return held;
}

void SetStateOfUnmappedWindow(const StateLock& held, QWidget* window, const char* name, bool on) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !window->windowHandle()) return;
  PutState(held, connection, static_cast<xcb_window_t>(window->winId()),
           AtomNamed(connection, "_NET_WM_STATE"), AtomNamed(connection, name), on);
}

void AskStatesOfMappedWindow(QWidget* window, const char* first, const char* second) {
  xcb_connection_t* connection = XConnection();
  if (!connection || !window->windowHandle()) return;
  AskStates(connection, static_cast<xcb_window_t>(window->winId()), AtomNamed(connection, "_NET_WM_STATE"),
            AtomNamed(connection, first), second ? AtomNamed(connection, second) : xcb_atom_t{XCB_ATOM_NONE});
}

void NameTransientParent(QWidget* window, QWidget* parent) {
  xcb_connection_t* connection = XConnection();
  if (!connection) return;
  const auto parentId = static_cast<xcb_window_t>(parent->winId());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &parentId);
  xcb_flush(connection);
}

}  // namespace vcl::x11

VclTest::KeyboardQuestionCost VclTest::LastKeyboardQuestionCost() {
  return {lastQuestionCost.roundTrips, lastQuestionCost.requests};
}

VclTest::OwnXConnection VclTest::OwnXConnectionState() {
  return {own.clock, own.wakeups, own.connection && !xcb_connection_has_error(own.connection),
          own.hearsClicks, own.descriptor};
}

void VclTest::HearNoClicks() { clicksHidden = true; }
