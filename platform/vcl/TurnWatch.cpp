// The take of the keyboard by a window shown in place, and the watch for the operator's turn away from
// it. Its X connection is read by a thread of its own: the program's thread can be busy for seconds
// after the window took the keyboard (the whole program sleeps while its exit screen shows), and a turn
// in that time must still leave the window asking for attention. The take goes through the watch's
// connection too, ahead of its event selection and its look at the focus, so that the X server carries
// them out in that order and no turn falls between the take and the watch. The thread uses only its own
// connection and the values set before it starts; the program's thread ends it through a pipe and waits
// for it. The watch lives with the window's native window, and ends as the window hides or the operator
// acts on the program.
#include "platform/vcl/TurnWatch.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vcl/Attention.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"
#include "platform/vcl/TestHooks.h"
#include "platform/vcl/XRequests.h"

namespace {

using vcl::x11::AskStates;
using vcl::x11::FocusedWindow;
using vcl::x11::FocusIsWithin;
using vcl::x11::InternAtom;
using vcl::x11::ProgramsWindowIds;
using vcl::x11::PutState;
using vcl::x11::RequestCost;
using vcl::x11::RoundTrip;
using vcl::x11::StateLock;
using vcl::x11::WindowIds;
using vcl::x11::WindowManagerRuns;

std::function<void(const TForm*, VclTest::TakeStage)> watchTakes;  // test hook
std::atomic<int> movesJudged{0};                                   // test hook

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

  // The focus is within the window: on it, inside it, or on a frame it lies in.
  bool HoldsTheKeyboard() const {
    const std::optional<xcb_window_t> focus = FocusedWindow(connection);  // none on None, PointerRoot, a root
    RequestCost cost;  // nobody counts the watch's requests
    return focus && *focus != XCB_NONE && FocusIsWithin(connection, *focus, {window}, cost);
  }

  // The window shows, and the focus is on a window of another client that is not within the window.
  bool TurnedAway() const {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return false;
    const std::optional<xcb_window_t> focus = FocusedWindow(connection);
    if (!focus || *focus == XCB_NONE) return false;
    if (programs.Holds(*focus)) return false;
    RequestCost cost;
    return !FocusIsWithin(connection, *focus, {window}, cost);
  }

  // The X input focus as it is now (a window, None or PointerRoot) with its revert-to; nothing when the
  // X server does not answer.
  std::optional<xcb_get_input_focus_reply_t> Focus() const {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply) return std::nullopt;
    const xcb_get_input_focus_reply_t focus = *reply;
    std::free(reply);
    return focus;
  }

  // Puts the focus back where it was before the window's take at the moment, unless anyone has moved it
  // since the take; whether the window holds the keyboard after.
  bool GiveTheKeyboardBack(const xcb_get_input_focus_reply_t& before, vcl::x11::ServerTime moment) const {
    xcb_set_input_focus(connection, before.revert_to, before.focus, moment);
    return HoldsTheKeyboard();
  }

  // Asks for attention; the X server has carried the request out before this returns, so that a close
  // of the connection right after cannot drop it.
  void AskForAttention(const StateLock& held) const {
    if (windowManager) {
      AskStates(connection, window, state, attention, XCB_ATOM_NONE);
      RoundTrip(connection);
    } else {
      PutState(held, connection, window, state, attention, true);
    }
  }

  // Handles an event; true when the watch has ended: the window turned away from and asking for
  // attention, or no longer shown. A move of the focus inside the window or by a keyboard grab (a window
  // manager's key binding) is no turn.
  bool Ends(const xcb_generic_event_t* event) const {
    switch (event->response_type & 0x7f) {
      case XCB_FOCUS_OUT: {
        const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (out->event != window || out->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
            out->mode == XCB_NOTIFY_MODE_GRAB || out->mode == XCB_NOTIFY_MODE_UNGRAB)
          return false;
        const bool turned = AskedOnATurn();
        ++movesJudged;
        return turned;
      }
      case XCB_UNMAP_NOTIFY:
        return reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == window;
      case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window;
      default:
        return false;
    }
  }

  // The keyboard has moved from the window: it asks for attention when that was a turn away.
  bool AskedOnATurn() const {
    const StateLock held;
    if (!TurnedAway()) return false;
    AskForAttention(held);
    return true;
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

// The form of the window, for the test hook.
const TForm* FormOf(QWidget* window) { return dynamic_cast<const TForm*>(ControlOfWidget(window)); }

// Under a window manager a click tells the operator's turn, and the take is timed by the X server's
// clock once no click had come since the hide. A click after that time that came before the take, on
// the window that held the keyboard (the window manager gave it the keyboard at the hide), moves no
// focus that the take's time would lose to, nor does one in the same millisecond as the reading that the
// X server took after it, or one on a window no window manager takes on (a panel): it is told by the
// clicks since. (A click before the reading had stopped the take.) Clicks that cannot be told count as
// one.
bool ClickedSince(vcl::x11::ServerTime moment) { return !vcl::x11::NowWithNoClickSince(moment - 1); }

// The window takes the keyboard, and its watch starts: null when there is nothing to watch (no native
// window; no X connection of its own: the window took the keyboard through the program's own), or the
// window, without the keyboard once the watch had begun, has asked for attention. Under a window
// manager a click at the take gives the keyboard back to where it was before.
std::unique_ptr<AttentionOnTurnAway> TakeAndWatch(QWidget* window, vcl::x11::ServerTime moment) {
  if (!window->windowHandle()) return nullptr;
  const std::optional<WindowIds> programs = ProgramsWindowIds();
  auto watch = std::make_unique<AttentionOnTurnAway>();
  if (programs) watch->connection = xcb_connect(nullptr, nullptr);  // the display Qt uses (DISPLAY)
  if (!programs || xcb_connection_has_error(watch->connection)) {
    if (!vcl::x11::FocusUnlessMovedAfter(window, moment)) vcl::AskForAttention(window);
    return nullptr;
  }
  watch->programs = *programs;
  watch->window = static_cast<xcb_window_t>(window->winId());
  watch->windowManager = WindowManagerRuns();
  watch->state = InternAtom(watch->connection, "_NET_WM_STATE");
  watch->attention = InternAtom(watch->connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
  if (watchTakes) watchTakes(FormOf(window), VclTest::TakeStage::Timed);
  const std::optional<xcb_get_input_focus_reply_t> before = watch->Focus();
  xcb_set_input_focus(watch->connection, XCB_INPUT_FOCUS_PARENT, watch->window, moment);
  xcb_flush(watch->connection);
  if (watchTakes) watchTakes(FormOf(window), VclTest::TakeStage::Asked);
  const uint32_t events = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(watch->connection, watch->window, XCB_CW_EVENT_MASK, &events);
  xcb_flush(watch->connection);
  // The look after the selection: the take ignored, or a turn since it, leave the window without the
  // keyboard; a turn after the look is a move the watch hears of.
  {
    const StateLock held;
    bool holds = watch->HoldsTheKeyboard();
    if (holds && before && watch->windowManager && ClickedSince(moment))
      holds = watch->GiveTheKeyboardBack(*before, moment);
    if (!holds) {
      watch->AskForAttention(held);
      return nullptr;
    }
  }
  if (pipe2(watch->stop, O_CLOEXEC) != 0) return nullptr;
  const AttentionOnTurnAway* running = watch.get();
  watch->thread = std::thread([running] { running->Run(); });
  return watch;
}

// The watch of one window, kept with its native window until the window hides or the operator acts on
// the program.
class TurnAwayAfterTheTake : public QObject {
 public:
  TurnAwayAfterTheTake(QWidget* window, vcl::x11::ServerTime moment)
      : QObject(window->windowHandle()), watch_(TakeAndWatch(window, moment)) {
    connect(window->windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) return;
      watch_.reset();  // at once: a request for attention would outlive the hide
      deleteLater();
    });
  }

  // The descriptors the watch holds while its thread runs.
  std::vector<int> Descriptors() const {
    if (!watch_ || !watch_->thread.joinable()) return {};
    return {xcb_get_file_descriptor(watch_->connection), watch_->stop[0], watch_->stop[1]};
  }

 private:
  std::unique_ptr<AttentionOnTurnAway> watch_;
};

std::vector<QPointer<TurnAwayAfterTheTake>> turnWatches;

}  // namespace

namespace vcl {

void TakeTheKeyboardAndWatchTheTurn(QWidget* window, x11::ServerTime moment) {
  AttentionMayBeAsked();
  std::erase_if(turnWatches, [](const QPointer<TurnAwayAfterTheTake>& watch) { return watch.isNull(); });
  turnWatches.emplace_back(new TurnAwayAfterTheTake(window, moment));
}

void EndTheTurnWatches() {
  for (QPointer<TurnAwayAfterTheTake>& watch : turnWatches) delete watch.data();
  turnWatches.clear();
}

}  // namespace vcl

void VclTest::WatchKeyboardTakes(std::function<void(const TForm*, TakeStage)> watch) {
  watchTakes = std::move(watch);
}

int VclTest::TurnMovesJudged() { return movesJudged; }

std::vector<int> VclTest::TurnWatchDescriptors() {
  std::vector<int> descriptors;
  for (const QPointer<TurnAwayAfterTheTake>& watch : turnWatches)
    if (watch)
      for (int descriptor : watch->Descriptors()) descriptors.push_back(descriptor);
  return descriptors;
}
