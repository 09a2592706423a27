// The watch for the operator's turn away from a window that took the keyboard on its own. Its X
// connection is read by a thread of its own: the program's thread can be busy for seconds after the
// window took the keyboard (the whole program sleeps while its exit screen shows), and a turn in that
// time must still leave the window asking for attention. The thread uses only its own connection and
// the values set before it starts; the program's thread ends it through a pipe and waits for it. The
// watch lives with the window's native window, and ends as the window hides or the operator acts on the
// program.
#include "platform/vcl/TurnWatch.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/vcl/Attention.h"
#include "platform/vcl/XRequests.h"
#include "platform/vcl/XWindowState.h"

namespace {

using vcl::x11::AskStates;
using vcl::x11::FocusedWindow;
using vcl::x11::FocusIsWithin;
using vcl::x11::InternAtom;
using vcl::x11::ProgramsWindowIds;
using vcl::x11::PutState;
using vcl::x11::RequestCost;
using vcl::x11::WindowIds;
using vcl::x11::WindowManagerRuns;

// The watch on its own connection and thread, from its start until its end (it ends before its
// destructor returns), or until the window is unmapped.
struct AttentionOnTurnAway {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = XCB_NONE;
  WindowIds programs;  // the X ids of the program's windows
  bool windowManager = false;
  xcb_atom_t state = XCB_ATOM_NONE, attention = XCB_ATOM_NONE;
  int stop[2] = {-1, -1};  // a byte written ends the thread
  std::thread thread;

  ~AttentionOnTurnAway() {
    if (thread.joinable()) {
      const char end = 0;
      [[maybe_unused]] const ssize_t written = write(stop[1], &end, 1);
      thread.join();
    }
    for (int end : stop)
      if (end >= 0) close(end);
    if (connection) xcb_disconnect(connection);
  }

  // The window shows, and the focus is on a window of another client that is not within the window (on
  // it, inside it, or on a frame it lies in).
  bool TurnedAway() const {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return false;
    const std::optional<xcb_window_t> focus = FocusedWindow(connection);  // none on None, PointerRoot, a root
    if (!focus || *focus == XCB_NONE) return false;
    if (programs.Holds(*focus)) return false;
    RequestCost cost;  // nobody counts the watch's requests
    return !FocusIsWithin(connection, *focus, {window}, cost);
  }

  void AskForAttention() const {
    if (windowManager)
      AskStates(connection, window, state, attention, XCB_ATOM_NONE);
    else
      PutState(connection, window, state, attention, true);
  }

  // Handles an event; true when the watch has ended: the window turned away from and asking for
  // attention, or no longer shown. A move of the focus inside the window or by a keyboard grab (a window
  // manager's key binding) is no turn.
  bool Ends(const xcb_generic_event_t* event) const {
    switch (event->response_type & 0x7f) {
      case XCB_FOCUS_OUT: {
        const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (out->event != window || out->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
            out->mode == XCB_NOTIFY_MODE_GRAB || out->mode == XCB_NOTIFY_MODE_UNGRAB || !TurnedAway())
          return false;
        AskForAttention();
        return true;
      }
      case XCB_UNMAP_NOTIFY:
        return reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == window;
      case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window;
      default:
        return false;
    }
  }

  void Run() const {
    pollfd wait[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {stop[0], POLLIN, 0}};
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const bool ends = Ends(event);
        std::free(event);
        if (ends) return;
      }
      if (xcb_connection_has_error(connection)) return;
      if (poll(wait, 2, -1) < 0 && errno != EINTR) return;
      if (wait[1].revents) return;
    }
  }
};

// Starts the watch of the window: null when there is nothing to watch (no X, no connection of its own),
// or the window, already turned away from, has asked for attention.
std::unique_ptr<AttentionOnTurnAway> WatchTheTurnAway(QWidget* window) {
  const std::optional<WindowIds> programs = ProgramsWindowIds();
  if (!programs || !window->windowHandle()) return nullptr;
  auto watch = std::make_unique<AttentionOnTurnAway>();
  watch->connection = xcb_connect(nullptr, nullptr);  // the display Qt uses (DISPLAY)
  if (xcb_connection_has_error(watch->connection)) return nullptr;
  watch->programs = *programs;
  watch->window = static_cast<xcb_window_t>(window->winId());
  watch->windowManager = WindowManagerRuns();
  watch->state = InternAtom(watch->connection, "_NET_WM_STATE");
  watch->attention = InternAtom(watch->connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
  const uint32_t events = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(watch->connection, watch->window, XCB_CW_EVENT_MASK, &events);
  // A turn before the events were selected is told by the focus now (asked after the selection).
  if (watch->TurnedAway()) {
    watch->AskForAttention();
    return nullptr;
  }
  if (pipe(watch->stop) != 0) return nullptr;
  const AttentionOnTurnAway* running = watch.get();
  watch->thread = std::thread([running] { running->Run(); });
  return watch;
}

// The watch of one window, kept with its native window until the window hides or the operator acts on
// the program.
class TurnAwayAfterTheTake : public QObject {
 public:
  explicit TurnAwayAfterTheTake(QWidget* window)
      : QObject(window->windowHandle()), watch_(WatchTheTurnAway(window)) {
    connect(window->windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) return;
      watch_.reset();  // at once: a request for attention would outlive the hide
      deleteLater();
    });
  }

 private:
  std::unique_ptr<AttentionOnTurnAway> watch_;
};

std::vector<QPointer<TurnAwayAfterTheTake>> turnWatches;

}  // namespace

namespace vcl {

void WatchTheTurnAfterTheTake(QWidget* window) {
  AttentionMayBeAsked();
  std::erase_if(turnWatches, [](const QPointer<TurnAwayAfterTheTake>& watch) { return watch.isNull(); });
  turnWatches.emplace_back(new TurnAwayAfterTheTake(window));
}

void EndTheTurnWatches() {
  for (QPointer<TurnAwayAfterTheTake>& watch : turnWatches) delete watch.data();
  turnWatches.clear();
}

}  // namespace vcl
