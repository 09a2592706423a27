#include "tests/e2e/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

int LaunchProgramOn(const std::string& display, const std::filesystem::path& program,
                    const std::filesystem::path& config, const std::filesystem::path& errPath) {
  const int pid = fork();
  if (pid != 0) return pid;
  freopen(errPath.c_str(), "w", stderr);
  freopen("/dev/null", "w", stdout);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("XAUTHORITY");
  unsetenv("USB2SIM_SCENARIO");
  const std::string exe = (program / "RT7731_IV").string();
  execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

bool Installed(const std::string& program) {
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

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  server_.pid = fork();
  if (server_.pid == 0) {
    close(fds[0]);
    freopen("/dev/null", "w", stderr);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

namespace {
Display* Dpy(void* display) { return static_cast<Display*>(display); }

// Errors for windows that have gone meanwhile are expected: the reading gives false.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

XQueries::XQueries(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_) XSetErrorHandler(IgnoreErrors);
}

XQueries::~XQueries() {
  if (display_) XCloseDisplay(Dpy(display_));
}

bool XQueries::WindowManagerRuns() const {
  Display* d = Dpy(display_);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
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
  while (w != None && w != PointerRoot) {
    if (w == window) return true;
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Dpy(display_), w, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (w == root) return false;
    w = parent;
  }
  return false;
}

void XQueries::WatchKeyboard(unsigned long window) const {
  XSelectInput(Dpy(display_), window, FocusChangeMask);
  XSync(Dpy(display_), False);  // the watch is in place before the caller goes on
  keyboardLeft_.emplace_back(window, 0);
}

int XQueries::KeyboardLeft(unsigned long window) const {
  const auto watch = std::find_if(keyboardLeft_.begin(), keyboardLeft_.end(),
                                  [&](const std::pair<unsigned long, int>& w) { return w.first == window; });
  if (watch == keyboardLeft_.end()) return 0;
  Display* d = Dpy(display_);
  XSync(d, False);  // every event made before this call is in the queue
  XEvent event;
  while (XCheckWindowEvent(d, window, FocusChangeMask, &event)) {
    const XFocusChangeEvent& change = event.xfocus;
    const bool moved = change.mode == NotifyNormal || change.mode == NotifyWhileGrabbed;
    // Into a window inside it, or the pointer's window while the focus is PointerRoot: still held.
    const bool away = change.detail != NotifyInferior && change.detail != NotifyPointer;
    if (change.type == FocusOut && moved && away) ++watch->second;
  }
  return watch->second;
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
    order = Property(DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  } else {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) && children)
      order.assign(children, children + count);
    if (children) XFree(children);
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
  if (!XGetWMNormalHints(Dpy(display_), window, &hints, &supplied) || !(hints.flags & PMinSize)) return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

bool XQueries::Size(unsigned long window, int& width, int& height) const {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(Dpy(display_), window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

std::vector<unsigned long> WindowsOf(const std::string& display, int pid, bool visibleOnly) {
  std::istringstream ids(Output("DISPLAY=" + display + " xdotool search " +
                                (visibleOnly ? "--onlyvisible " : "") + "--pid " + std::to_string(pid) +
                                " 2>/dev/null"));
  std::vector<unsigned long> windows;
  for (unsigned long id = 0; ids >> id;) windows.push_back(id);
  return windows;
}
