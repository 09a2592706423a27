// The watch for the operator's turn away from a window that holds the keyboard. Its X connection is read
// by a thread of its own: the program's thread can be busy for seconds after the window took the keyboard
// (the whole program sleeps while its exit screen shows), and a turn in that time must still leave the
// window asking for attention. The thread uses only its own connection and the values set before it
// starts; the program's thread ends it through a pipe and waits for it.
#include "platform/vcl/XAttentionWatch.h"

#include <QGuiApplication>
#include <QWindow>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/vcl/XRequests.h"
#include "platform/vcl/XWindowState.h"

namespace {

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

namespace vcl::x11 {

struct AttentionOnTurnAway::Watch {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = XCB_NONE, root = XCB_NONE;
  uint32_t programBase = 0, programMask = 0;  // the X ids of the program's windows (Qt's connection)
  bool windowManager = false;
  xcb_atom_t state = XCB_ATOM_NONE, attention = XCB_ATOM_NONE;
  int stop[2] = {-1, -1};  // a byte written ends the thread
  std::thread thread;

  ~Watch() {
    if (thread.joinable()) {
      const char end = 0;
      [[maybe_unused]] const ssize_t written = write(stop[1], &end, 1);
      thread.join();
    }
    for (int end : stop)
      if (end >= 0) close(end);
    if (connection) xcb_disconnect(connection);
  }

  bool ProgramsWindow(xcb_window_t id) const { return (id & ~programMask) == programBase; }

  // The window and the windows it lies in below the root (a window manager's frame).
  std::vector<xcb_window_t> WindowAndFrames() const {
    std::vector<xcb_window_t> windows{window};
    constexpr int kDeepest = 64;  // a bound against a tree that changes under the climb
    for (int level = 0; level < kDeepest; ++level) {
      xcb_query_tree_reply_t* reply =
          xcb_query_tree_reply(connection, xcb_query_tree(connection, windows.back()), nullptr);
      if (!reply) break;
      const xcb_window_t parent = reply->parent;
      std::free(reply);
      if (parent == root || parent == XCB_NONE) break;
      windows.push_back(parent);
    }
    return windows;
  }

  // The window shows, and the focus is on a window of another client that is not a frame around it.
  bool TurnedAway() const {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return false;
    const std::optional<xcb_window_t> focus = FocusedWindow(connection);  // none on None, PointerRoot, a root
    if (!focus || *focus == XCB_NONE) return false;
    if (ProgramsWindow(*focus)) return false;
    const std::vector<xcb_window_t> around = WindowAndFrames();
    return std::find(around.begin(), around.end(), *focus) == around.end();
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

AttentionOnTurnAway::AttentionOnTurnAway(QWidget* window) {
  xcb_connection_t* qt = QtConnection();
  if (!qt || !window->windowHandle()) return;
  auto watch = std::make_unique<Watch>();
  watch->connection = xcb_connect(nullptr, nullptr);  // the display Qt uses (DISPLAY)
  if (xcb_connection_has_error(watch->connection)) return;
  const xcb_setup_t* programs = xcb_get_setup(qt);
  watch->programBase = programs->resource_id_base;
  watch->programMask = programs->resource_id_mask;
  watch->window = static_cast<xcb_window_t>(window->winId());
  watch->root = RootWindow(watch->connection);
  watch->windowManager = WindowManagerRuns();
  watch->state = InternAtom(watch->connection, "_NET_WM_STATE");
  watch->attention = InternAtom(watch->connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
  const uint32_t events = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(watch->connection, watch->window, XCB_CW_EVENT_MASK, &events);
  // A turn before the events were selected is told by the focus now (asked after the selection).
  if (watch->TurnedAway()) {
    watch->AskForAttention();
    return;
  }
  if (pipe(watch->stop) != 0) return;
  const Watch* running = watch.get();
  watch->thread = std::thread([running] { running->Run(); });
  watch_ = std::move(watch);
}

AttentionOnTurnAway::~AttentionOnTurnAway() = default;

}  // namespace vcl::x11
