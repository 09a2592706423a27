// What the whole-program tests on a display of their own share: a virtual X server, the programs
// they find on the path, the output of a command, and what the X server says about a window.
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ProgramProcess.h"
#include "tests/support/VirtualDisplay.h"

bool Installed(const std::string& program);

// The standard output of a shell command, without its trailing blanks and newlines.
std::string Output(const std::string& command);

// Starts the program of the program folder on the display, its registry under config and its
// standard error in errPath, with no scenario of the caller's; the child's pid, or -1.
int LaunchProgramOn(const std::string& display, const std::filesystem::path& program,
                    const std::filesystem::path& config, const std::filesystem::path& errPath);

// A connection to a display for reading the state of its windows (ids as xdotool prints them).
class XQueries {
 public:
  explicit XQueries(const std::string& display);
  ~XQueries();
  XQueries(const XQueries&) = delete;
  XQueries& operator=(const XQueries&) = delete;
  bool Open() const { return display_ != nullptr; }

  // Keys held down do not repeat on the display: on a loaded machine a key's release typed by xdotool
  // can come later than the repeat's delay.
  void TurnOffKeyRepeat() const;
  // A window manager that keeps the extended window manager hints (EWMH) runs on the display.
  bool WindowManagerRuns() const;
  // The X input focus, as a window id (0 for None, 1 for PointerRoot).
  unsigned long Focus() const;
  // The focus is on the window or inside it.
  bool FocusWithin(unsigned long window) const;
  // From now on the focus changes of the window are kept as the X server reports them, so that
  // KeyboardLeft misses none between two looks.
  void WatchKeyboard(unsigned long window) const;
  // How often the keyboard has left the watched window (or a window inside it) since the watch began,
  // counting every change the X server made before the call. A keyboard grab (a window manager's
  // key binding) moves no focus and does not count.
  int KeyboardLeft(unsigned long window) const;
  // From now on the changes of the window's properties are kept as the X server reports them.
  void WatchProperties(unsigned long window) const;
  // The names of the watched window's properties changed since the watch began, in the order the X
  // server changed them (a name once for each change), counting every change made before the call.
  std::vector<std::string> PropertiesChanged(unsigned long window) const;
  // Removes the window's property named, as a window manager does with _NET_WM_STATE as it withdraws it.
  void DeleteProperty(unsigned long window, const char* name) const;
  // A window manager holds the window: its WM_STATE names a state other than withdrawn.
  bool HeldByWindowManager(unsigned long window) const;
  // The window's _NET_WM_STATE holds _NET_WM_STATE_DEMANDS_ATTENTION.
  bool DemandsAttention(unsigned long window) const;
  // The window's _NET_WM_STATE holds the state named (such as "_NET_WM_STATE_MODAL").
  bool HasState(unsigned long window, const char* state) const;
  // The window's _NET_WM_WINDOW_TYPE names the type (such as "_NET_WM_WINDOW_TYPE_DIALOG") first.
  bool HasWindowType(unsigned long window, const char* type) const;
  // The window its WM_TRANSIENT_FOR names; 0 when it names none.
  unsigned long TransientFor(unsigned long window) const;
  // upper lies above lower: in the window manager's stacking order of its clients
  // (_NET_CLIENT_LIST_STACKING), or without one in the X server's order of the top-level windows.
  bool StackedAbove(unsigned long upper, unsigned long lower) const;
  // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
  void AskToClose(unsigned long window) const;
  // The minimum size in the window's WM_NORMAL_HINTS; false when it gives none.
  bool MinimumSize(unsigned long window, int& width, int& height) const;
  // The window is viewable: mapped, and so is every window it lies in (a window manager's frame).
  bool Viewable(unsigned long window) const;
  // The window's size as the X server has it; false when the window is gone.
  bool Size(unsigned long window, int& width, int& height) const;
  // The root window of the display's screen.
  unsigned long Root() const;
  // The window the window lies in (a window manager's frame, or the root); 0 when the window is gone.
  unsigned long Parent(unsigned long window) const;
  // The windows that lie in the window, bottom first.
  std::vector<unsigned long> Children(unsigned long window) const;
  // Puts the X input focus on the window (None: 0, PointerRoot: 1) as a window manager does; should
  // the window go, the focus reverts to PointerRoot.
  void SetFocus(unsigned long window) const;
  // Destroys another client's window, as core X lets any client do.
  void DestroyWindow(unsigned long window) const;
  // Kills the client that made the window (XKillClient): the X server closes its connection.
  void KillClientOf(unsigned long window) const;
  // Shows a window of this connection that no window manager takes on (override-redirect, as a panel or
  // a notification is) at the place given: a click on it moves no focus.
  unsigned long ShowUnmanagedWindow(int x, int y, int width, int height) const;

 private:
  // The 32-bit items of the window's property of that type (atoms, windows); none when it is unset.
  std::vector<unsigned long> Property(unsigned long window, const char* name, unsigned long type) const;

  void* display_ = nullptr;  // Display*
  // Each watched window with the times the keyboard has left it.
  mutable std::vector<std::pair<unsigned long, int>> keyboardLeft_;
  // Each window whose properties are watched with the names of those changed.
  mutable std::vector<std::pair<unsigned long, std::vector<std::string>>> propertiesChanged_;
};

// What the X server reports about the display's top-level windows, kept as it happens from the
// record's start on by a thread with a connection of its own, so that a window that is up only
// briefly is not missed between two looks: each window shown (mapped by its program, or taken on by a
// window manager), each state its _NET_WM_STATE held, each request to activate a window
// (_NET_ACTIVE_WINDOW), each time a window got the keyboard, and each state asked of the window manager
// for a window (the _NET_WM_STATE client message adding it). A window's properties and keyboard
// are watched from its creation on; a state written or a keyboard taken before the thread has read
// the creation is taken from the window as it then is. Entries are numbered in the order the X server
// reported them.
class WindowRecord {
 public:
  enum class Kind { Shown, StateHeld, ActivationAsked, KeyboardTaken, StateAsked };
  struct Entry {
    Kind kind;
    unsigned long window;
    unsigned long atom;  // the state held or asked (StateHeld, StateAsked)
  };

  explicit WindowRecord(const std::string& display);
  ~WindowRecord();
  WindowRecord(const WindowRecord&) = delete;
  WindowRecord& operator=(const WindowRecord&) = delete;
  bool Open() const { return events_ != nullptr; }

  // Waits until the record holds everything the X server did before the call (a property change of
  // the record's own, read back by its thread); the number of entries then, or -1 after the limit.
  long CaughtUp(std::chrono::seconds limit);
  // The entries from the one numbered first on.
  std::vector<Entry> Since(long first) const;
  // The entries from first on that are of the kind and not about the window excluded.
  std::vector<unsigned long> WindowsSince(long first, Kind kind, unsigned long excluded = 0) const;
  // The window's _NET_WM_STATE held the state named at some time from the entry first on.
  bool HeldStateSince(long first, unsigned long window, const char* state) const;
  // The state named was held (StateHeld) or asked (StateAsked) for the window from the entry first on.
  bool StateSince(Kind kind, long first, unsigned long window, const char* state) const;

 private:
  void Run();
  void Handle(void* event);
  void WatchWindow(unsigned long window);
  void NoteState(unsigned long window);
  void Add(Kind kind, unsigned long window, unsigned long atom = 0);

  void* events_ = nullptr;    // Display* read by the thread only
  void* requests_ = nullptr;  // Display* for the marks, used by the caller's thread only
  unsigned long markWindow_ = 0, markAtom_ = 0, stateAtom_ = 0, activeAtom_ = 0;
  long marksAsked_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::vector<unsigned long> frames_;  // windows a window manager reparented a window into
  mutable std::mutex mutex_;
  std::condition_variable marked_;
  long marksSeen_ = 0;
  std::vector<Entry> entries_;
  std::thread thread_;
};

// The presses of buttons and keys on the display from the watch's start on, as the X server reports
// them (XInput2 raw presses, delivered whatever grab is active), read by a connection of its own: a
// press counted has reached every client that listens for it.
class InputWatch {
 public:
  explicit InputWatch(const std::string& display);
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;
  bool Open() const { return connection_ != nullptr; }

  // The presses counted, with all the server reported before the call (a round trip).
  int Clicks();
  int Keys();

 private:
  void Read();

  void* connection_ = nullptr;  // xcb_connection_t*
  unsigned char xinput_ = 0;    // the extension's major opcode
  int clicks_ = 0, keys_ = 0;
};

// The ids of the windows of a process that xdotool finds (visible only, if asked).
std::vector<unsigned long> WindowsOf(const std::string& display, int pid, bool visibleOnly);
