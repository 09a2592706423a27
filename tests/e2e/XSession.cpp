/*
 * Gives the end-to-end tests their view of an X display. Output and Installed run shell commands,
 * and LaunchProgramOn starts the program under test with its own display and config folder.
 * XQueries keeps one Xlib connection for direct queries and for the focus and property watches,
 * whose events it reads off that connection's queue only when asked. WindowRecord opens two more
 * connections: a background thread reads the events connection and appends entries under a mutex,
 * while the caller's requests connection writes a mark property. CaughtUp waits for that mark to
 * come back, which orders the record against the caller's actions. InputWatch counts raw key and
 * button presses through XInput 2 over xcb.
 */
#include "tests/e2e/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

int LaunchProgramOn(const std::string& display, const std::filesystem::path& program,
                    const std::filesystem::path& config, const std::filesystem::path& errPath) {
  const int pid = fork();
  // The parent gets the child's pid, or -1 when fork fails.
  if (pid != 0) return pid;
  freopen(errPath.c_str(), "w", stderr);
  freopen("/dev/null", "w", stdout);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DISPLAY", display.c_str(), 1);
  // XDG_CONFIG_HOME points the program at the given config folder rather than the user's.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("XAUTHORITY");
  unsetenv("USB2SIM_SCENARIO");
  const std::string exe = (program / "RT7731_IV").string();
  // The executable is looked for in program under a fixed name; _exit(127) ends a child whose exec
  // failed without running the parent's exit handlers.
  execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

bool Installed(const std::string& program) {
  // command -v exits with status 0 only when the shell finds the program.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

namespace {
Display* Dpy(void* display) { return static_cast<Display*>(display); }

// Errors for windows that have gone meanwhile are expected: the reading gives false.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Where a window lies in the window tree.
struct TreePlace {
  Window root = None, parent = None;
  std::vector<unsigned long> children;  // bottom first
};

// False when the window has gone.
bool QueryTree(Display* d, Window window, TreePlace& place) {
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that has gone makes XQueryTree fail, and the error is swallowed by IgnoreErrors.
  if (!XQueryTree(d, window, &place.root, &place.parent, &children, &count)) return false;
  if (children) {
    place.children.assign(children, children + count);
    XFree(children);
  }
  return true;
}
}  // namespace

XQueries::XQueries(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_) XSetErrorHandler(IgnoreErrors);
}

XQueries::~XQueries() {
  if (display_) XCloseDisplay(Dpy(display_));
}

void XQueries::TurnOffKeyRepeat() const {
  // Auto-repeat is a server-wide setting; the sync puts it in force before any key is typed.
  XAutoRepeatOff(Dpy(display_));
  XSync(Dpy(display_), False);
}

bool XQueries::WindowManagerRuns() const {
  Display* d = Dpy(display_);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Only the root's property is read; the window it names is not checked. Exactly one window value
  // counts as set.
  const bool set = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                      &count, &after, &data) == Success &&
                   data && count == 1;
  if (data) XFree(data);
  return set;
}

unsigned long XQueries::Focus() const {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(Dpy(display_), &focus, &revert);
  return focus;
}

bool XQueries::FocusWithin(unsigned long window) const {
  Window w = Focus();
  // Walks up from the focus through the parents. Focus on a child of the window, or on the window
  // inside its openbox frame, makes both the window and the frame count. The walk stops at None,
  // PointerRoot, the root or a window that has gone.
  while (w != None && w != PointerRoot) {
    if (w == window) return true;
    TreePlace place;
    if (!QueryTree(Dpy(display_), w, place) || w == place.root) return false;
    w = place.parent;
  }
  return false;
}

void XQueries::WatchKeyboard(unsigned long window) const {
  // XSelectInput replaces this connection's whole event mask on the window, so on one window only
  // the later of WatchKeyboard and WatchProperties stays in force.
  XSelectInput(Dpy(display_), window, FocusChangeMask);
  XSync(Dpy(display_), False);  // the watch is in place before the caller goes on
  // A second watch of the same window adds an entry that the lookups below never reach.
  keyboardLeft_.emplace_back(window, 0);
}

int XQueries::KeyboardLeft(unsigned long window) const {
  const auto watch = std::find_if(keyboardLeft_.begin(), keyboardLeft_.end(),
                                  [&](const std::pair<unsigned long, int>& w) { return w.first == window; });
  if (watch == keyboardLeft_.end()) return 0;
  Display* d = Dpy(display_);
  XSync(d, False);  // every event made before this call is in the queue
  XEvent event;
  // XCheckWindowEvent takes only this window's focus events off the queue; other events stay
  // there.
  while (XCheckWindowEvent(d, window, FocusChangeMask, &event)) {
    const XFocusChangeEvent& change = event.xfocus;
    // Example: focus moving normally from the window to the xterm counts once; focus moving into
    // one of the window's children counts nothing. FocusOut events caused by a grab or an ungrab
    // are never counted.
    const bool moved = change.mode == NotifyNormal || change.mode == NotifyWhileGrabbed;
    // Into a window inside it, or the pointer's window while the focus is PointerRoot: still held.
    const bool away = change.detail != NotifyInferior && change.detail != NotifyPointer;
    if (change.type == FocusOut && moved && away) ++watch->second;
  }
  // The count adds up from the moment the watch began.
  return watch->second;
}

void XQueries::WatchProperties(unsigned long window) const {
  XSelectInput(Dpy(display_), window, PropertyChangeMask);
  XSync(Dpy(display_), False);  // the watch is in place before the caller goes on
  propertiesChanged_.emplace_back(window, std::vector<std::string>());
}

std::vector<std::string> XQueries::PropertiesChanged(unsigned long window) const {
  const auto watch = std::find_if(
      propertiesChanged_.begin(), propertiesChanged_.end(),
      [&](const std::pair<unsigned long, std::vector<std::string>>& w) { return w.first == window; });
  if (watch == propertiesChanged_.end()) return {};
  Display* d = Dpy(display_);
  XSync(d, False);  // every event made before this call is in the queue
  XEvent event;
  while (XCheckWindowEvent(d, window, PropertyChangeMask, &event)) {
    char* name = XGetAtomName(d, event.xproperty.atom);
    // Names are appended in arrival order, duplicates kept, so two changes of _NET_WM_STATE give
    // two entries.
    watch->second.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  return watch->second;
}

void XQueries::DeleteProperty(unsigned long window, const char* name) const {
  // The atom is created if missing; deleting a property the window lacks has no effect.
  XDeleteProperty(Dpy(display_), window, XInternAtom(Dpy(display_), name, False));
  XSync(Dpy(display_), False);
}

bool XQueries::HeldByWindowManager(unsigned long window) const {
  constexpr unsigned long Withdrawn = 0;
  const std::vector<unsigned long> state =
      Property(window, "WM_STATE", XInternAtom(Dpy(display_), "WM_STATE", False));
  // The first item of WM_STATE is the state, and 0 is the withdrawn state. A window without the
  // property counts as not held.
  return !state.empty() && state.front() != Withdrawn;
}

bool XQueries::DemandsAttention(unsigned long window) const {
  return HasState(window, "_NET_WM_STATE_DEMANDS_ATTENTION");
}

bool XQueries::HasState(unsigned long window, const char* stateName) const {
  Display* d = Dpy(display_);
  const Atom wanted = XInternAtom(d, stateName, False);
  bool found = false;
  for (unsigned long atom : Property(window, "_NET_WM_STATE", XA_ATOM)) found = found || atom == wanted;
  return found;
}

bool XQueries::HasWindowType(unsigned long window, const char* type) const {
  const std::vector<unsigned long> types = Property(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  // Only the first type listed is compared.
  return !types.empty() && types.front() == XInternAtom(Dpy(display_), type, False);
}

unsigned long XQueries::TransientFor(unsigned long window) const {
  Window parent = None;
  return XGetTransientForHint(Dpy(display_), window, &parent) ? parent : 0;
}

bool XQueries::StackedAbove(unsigned long upper, unsigned long lower) const {
  Display* d = Dpy(display_);
  std::vector<unsigned long> order;  // bottom first
  if (WindowManagerRuns()) {
    // With a window manager, its client stacking list gives client windows bottom first. Without
    // one, the root's children from XQueryTree are used in the same order. A window missing from
    // the list gives false.
    order = Property(DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  } else {
    TreePlace place;
    QueryTree(d, DefaultRootWindow(d), place);
    order = place.children;
  }
  const auto upperAt = std::find(order.begin(), order.end(), upper);
  const auto lowerAt = std::find(order.begin(), order.end(), lower);
  return upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
}

void XQueries::AskToClose(unsigned long window) const {
  Display* d = Dpy(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that made the window. XFlush sends it
  // without waiting for the server.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

std::vector<unsigned long> XQueries::Property(unsigned long window, const char* name,
                                              unsigned long type) const {
  Display* d = Dpy(display_);
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Up to 1024 items are read. A read that fails, or a property that is missing or not 32-bit,
  // gives an empty vector.
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1024, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

bool XQueries::MinimumSize(unsigned long window, int& width, int& height) const {
  XSizeHints hints{};
  long supplied = 0;
  // False when the window has no size hints or they carry no minimum size.
  if (!XGetWMNormalHints(Dpy(display_), window, &hints, &supplied) || !(hints.flags & PMinSize)) return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

bool XQueries::Viewable(unsigned long window) const {
  XWindowAttributes attributes{};
  // IsViewable also needs every ancestor mapped, so a client inside an unmapped frame reads false.
  return XGetWindowAttributes(Dpy(display_), window, &attributes) && attributes.map_state == IsViewable;
}

bool XQueries::Size(unsigned long window, int& width, int& height) const {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(Dpy(display_), window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

unsigned long XQueries::Root() const { return DefaultRootWindow(Dpy(display_)); }

unsigned long XQueries::Parent(unsigned long window) const {
  TreePlace place;
  return QueryTree(Dpy(display_), window, place) ? place.parent : 0;
}

std::vector<unsigned long> XQueries::Children(unsigned long window) const {
  TreePlace place;
  // A window that has gone gives no children.
  QueryTree(Dpy(display_), window, place);
  return place.children;
}

void XQueries::SetFocus(unsigned long window) const {
  // If the window later goes away, the focus reverts to PointerRoot.
  XSetInputFocus(Dpy(display_), window, RevertToPointerRoot, CurrentTime);
  XSync(Dpy(display_), False);
}

void XQueries::DestroyWindow(unsigned long window) const {
  XDestroyWindow(Dpy(display_), window);
  XSync(Dpy(display_), False);
}

void XQueries::KillClientOf(unsigned long window) const {
  // This closes the connection of the client that made the window, which takes away that client's
  // windows too.
  XKillClient(Dpy(display_), window);
  XSync(Dpy(display_), False);
}

unsigned long XQueries::ShowUnmanagedWindow(int x, int y, int width, int height) const {
  Display* display = Dpy(display_);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps a window manager from taking the window on, and keeps WindowRecord
  // from recording it as shown.
  attributes.override_redirect = True;
  const Window window =
      XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  return window;
}

// Two connections: the thread reads only events_, while the caller's calls use requests_. The two
// threads never share a Display.
WindowRecord::WindowRecord(const std::string& display) {
  Display* events = XOpenDisplay(display.c_str());
  Display* requests = XOpenDisplay(display.c_str());
  // On any failure events_ stays null, so the destructor does nothing and no thread is started.
  if (!events || !requests || pipe(stopPipe_) != 0) {
    if (events) XCloseDisplay(events);
    if (requests) XCloseDisplay(requests);
    return;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(requests);
  // The marks go to a window of the record's own that never shows, made before the watch begins.
  XSetWindowAttributes attributes{};
  // An InputOnly 1x1 window that is never mapped. It is made before the root is watched, so its
  // creation is not recorded.
  markWindow_ = XCreateWindow(requests, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
  markAtom_ = XInternAtom(requests, "RT_TEST_RECORD_MARK", False);
  stateAtom_ = XInternAtom(requests, "_NET_WM_STATE", False);
  activeAtom_ = XInternAtom(requests, "_NET_ACTIVE_WINDOW", False);
  // The window and atoms exist on the server before the events connection selects on markWindow_.
  XSync(requests, False);
  // The root's structure brings the requests to activate a window, its substructure each top-level
  // window made, mapped or taken on by a window manager.
  XSelectInput(events, root, StructureNotifyMask | SubstructureNotifyMask);
  XSelectInput(events, markWindow_, PropertyChangeMask);
  // Both selections are in force before the thread starts and the constructor returns.
  XSync(events, False);
  events_ = events;
  requests_ = requests;
  // Started last, once events_ and requests_ are set, because Run and Handle read them.
  thread_ = std::thread([this] { Run(); });
}

WindowRecord::~WindowRecord() {
  if (!events_) return;
  const char stop = 's';
  if (write(stopPipe_[1], &stop, 1) != 1) std::abort();  // the thread would never end
  thread_.join();
  XCloseDisplay(Dpy(events_));
  XCloseDisplay(Dpy(requests_));
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

long WindowRecord::CaughtUp(std::chrono::seconds limit) {
  Display* d = Dpy(requests_);
  // The server delivers the PropertyNotify for this change after any event it made earlier. So
  // once the thread has counted this mark, every earlier event is in entries_. The entry count
  // returned is the index to give Since for what happens next; -1 means the mark did not come back
  // within the limit.
  const long mark = ++marksAsked_;
  XChangeProperty(d, markWindow_, markAtom_, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&mark), 1);
  XFlush(d);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!marked_.wait_for(lock, limit, [&] { return marksSeen_ >= mark; })) return -1;
  return static_cast<long>(entries_.size());
}

std::vector<WindowRecord::Entry> WindowRecord::Since(long first) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative index, or one at or past the end, gives nothing: Since(size) is empty.
  if (first < 0 || first >= static_cast<long>(entries_.size())) return {};
  return {entries_.begin() + first, entries_.end()};
}

std::vector<unsigned long> WindowRecord::WindowsSince(long first, Kind kind, unsigned long excluded) const {
  std::vector<unsigned long> windows;
  // Each window appears once, in the order first seen, and excluded never appears.
  for (const Entry& entry : Since(first))
    if (entry.kind == kind && entry.window != excluded &&
        std::find(windows.begin(), windows.end(), entry.window) == windows.end())
      windows.push_back(entry.window);
  return windows;
}

bool WindowRecord::HeldStateSince(long first, unsigned long window, const char* state) const {
  return StateSince(Kind::StateHeld, first, window, state);
}

bool WindowRecord::StateSince(Kind kind, long first, unsigned long window, const char* state) const {
  // Atoms are server-wide, so one interned on requests_ matches those the thread recorded through
  // events_.
  const Atom wanted = XInternAtom(Dpy(requests_), state, False);
  const std::vector<Entry> entries = Since(first);
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.kind == kind && entry.window == window && entry.atom == wanted;
  });
}

void WindowRecord::Run() {
  Display* d = Dpy(events_);
  for (;;) {
    // Events Xlib has already read into its buffer would not wake poll on the socket, so the queue
    // is drained before each wait.
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      Handle(&event);
    }
    pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // EINTR just loops again; any other poll error ends the thread.
    if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
    // The stop byte ends the thread even with X events still pending.
    if (waits[1].revents != 0) return;
  }
}

void WindowRecord::Handle(void* anyEvent) {
  const XEvent& event = *static_cast<const XEvent*>(anyEvent);
  const Window root = DefaultRootWindow(Dpy(events_));
  const auto isFrame = [&](Window w) {
    return std::find(frames_.begin(), frames_.end(), w) != frames_.end();
  };
  switch (event.type) {
    case CreateNotify:
      // Each child of the root that is made without override-redirect is watched from its
      // creation.
      if (!event.xcreatewindow.override_redirect) WatchWindow(event.xcreatewindow.window);
      break;
    case MapNotify:  // a top-level window mapped where no window manager takes it on
      // event == root means the window is a direct child of the root. Maps of windows noted as
      // frames are not recorded.
      if (event.xmap.event == root && !event.xmap.override_redirect && !isFrame(event.xmap.window))
        Add(Kind::Shown, event.xmap.window);
      break;
    case ReparentNotify:  // a window manager takes the window on into a frame as it asks to be mapped
      // A window moving from the root into another parent is taken as framed by a window manager.
      // The new parent goes into frames_ so its own map is not recorded, and the client counts as
      // shown from the reparent on.
      if (event.xreparent.event == root && event.xreparent.parent != root) {
        frames_.push_back(event.xreparent.parent);
        Add(Kind::Shown, event.xreparent.window);
      }
      break;
    case PropertyNotify:
      if (event.xproperty.window == markWindow_ && event.xproperty.atom == markAtom_) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++marksSeen_;
        marked_.notify_all();
      } else if (event.xproperty.atom == stateAtom_ && event.xproperty.state == PropertyNewValue) {
        NoteState(event.xproperty.window);
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type == activeAtom_) Add(Kind::ActivationAsked, event.xclient.window);
      // l[0] == 1 is _NET_WM_STATE_ADD. Zero slots are skipped, so a request adding only one state
      // gives one entry.
      if (event.xclient.message_type == stateAtom_ && event.xclient.format == 32 &&
          event.xclient.data.l[0] == 1)
        for (int i : {1, 2})  // _NET_WM_STATE_ADD of one state or two
          if (event.xclient.data.l[i] != 0)
            Add(Kind::StateAsked, event.xclient.window, static_cast<unsigned long>(event.xclient.data.l[i]));
      break;
    case FocusIn: {
      const XFocusChangeEvent& change = event.xfocus;
      const bool moved = change.mode == NotifyNormal || change.mode == NotifyWhileGrabbed;
      // Focus landing on the window itself or on its path counts. Pointer and no-detail moves, and
      // moves caused by a grab, do not.
      const bool ontoIt = change.detail != NotifyPointer && change.detail != NotifyPointerRoot &&
                          change.detail != NotifyDetailNone;
      if (moved && ontoIt) Add(Kind::KeyboardTaken, change.window);
      break;
    }
    default:
      break;
  }
}

// Watches the window's properties and keyboard from now on and takes what happened before from the
// window as it is.
void WindowRecord::WatchWindow(unsigned long window) {
  Display* d = Dpy(events_);
  // The state and focus read right after selecting catch what happened before the watch. A state
  // caught both here and by its event is recorded twice, which the any_of lookups ignore.
  XSelectInput(d, window, PropertyChangeMask | FocusChangeMask);
  NoteState(window);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == window) Add(Kind::KeyboardTaken, window);
}

void WindowRecord::NoteState(unsigned long window) {
  Display* d = Dpy(events_);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, stateAtom_, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    // One entry per atom the window holds.
    for (unsigned long i = 0; i < count; ++i) Add(Kind::StateHeld, window, atoms[i]);
  }
  if (data) XFree(data);
}

void WindowRecord::Add(Kind kind, unsigned long window, unsigned long atom) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({kind, window, atom});
}

std::vector<unsigned long> WindowsOf(const std::string& display, int pid, bool visibleOnly) {
  // xdotool prints one id per line, and no match gives an empty vector.
  std::istringstream ids(Output("DISPLAY=" + display + " xdotool search " +
                                (visibleOnly ? "--onlyvisible " : "") + "--pid " + std::to_string(pid) +
                                " 2>/dev/null"));
  std::vector<unsigned long> windows;
  for (unsigned long id = 0; ids >> id;) windows.push_back(id);
  return windows;
}

InputWatch::InputWatch(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const xcb_query_extension_reply_t* extension =
      xcb_connection_has_error(connection) ? nullptr : xcb_get_extension_data(connection, &xcb_input_id);
  xcb_input_xi_query_version_reply_t* version =
      extension && extension->present ? xcb_input_xi_query_version_reply(
                                            connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
                                      : nullptr;
  // Without XInput 2.2, connection_ stays null and every count stays 0.
  if (!version) {
    xcb_disconnect(connection);
    return;
  }
  std::free(version);
  xinput_ = extension->major_opcode;
  // The mask is a header followed by one 32-bit word, as mask_len 1 in the header says.
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_input_xi_select_events(connection, root, 1, &mask.head);
  connection_ = connection;
  // Read does a round trip, so the server has applied the selection before the constructor
  // returns.
  Read();  // the selection is in force from here on
}

InputWatch::~InputWatch() {
  if (connection_) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

void InputWatch::Read() {
  auto* connection = static_cast<xcb_connection_t*>(connection_);
  if (!connection) return;
  // The reply to this round trip comes after every event the server sent before it, so the loop
  // below sees all of them.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    // 0x7f drops the sent-event bit; only generic events of the XInput extension are counted.
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == xinput_) {
      if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) ++clicks_;
      if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) ++keys_;
    }
    std::free(event);
  }
}

// The counts add up from construction on.
int InputWatch::Clicks() {
  Read();
  return clicks_;
}

int InputWatch::Keys() {
  Read();
  return keys_;
}
