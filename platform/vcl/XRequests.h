// Requests to the X server on a given connection, shared by the window rules on Qt's connection
// (XWindowState.cpp) and the watch for the operator's turn on a connection of its own (TurnWatch.cpp).
// They keep no state, so that any thread may make them on the connection it owns; the one exception is
// the lock that lets one thread at a time change a window's _NET_WM_STATE. Only platform/vcl includes
// this.
#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vcl::x11 {

// The X ids the server gave a connection for the windows it makes: every window the connection made
// has one, wherever it lies. Read from the connection's setup (nothing is asked).
struct WindowIds {
  uint32_t base = 0, mask = 0;
  bool Holds(xcb_window_t window) const { return (window & ~mask) == base; }
};
WindowIds WindowIdsOf(xcb_connection_t* connection);
// What questions to the X server cost: their round trips (the requests sent together count once) and
// their requests.
struct RequestCost {
  int roundTrips = 0;
  int requests = 0;
};

// The atom of that name; XCB_ATOM_NONE without an answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);
// The atoms a property of type ATOM holds; none when it is unset.
std::vector<xcb_atom_t> AtomsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);
// The root window of the display's first screen: the one Qt's windows lie on.
xcb_window_t RootWindow(xcb_connection_t* connection);
// The window the X input focus is on: XCB_NONE when it is on no window (None, PointerRoot or a
// root); nothing when the server gives no answer.
std::optional<xcb_window_t> FocusedWindow(xcb_connection_t* connection);
// Whether the focus (a window, not XCB_NONE) is within one of the windows: on it, inside it (on a child)
// or on a frame it lies in (a window manager's). Climbs from the focus and from each window towards the
// root, all climbs a level at a time: the queries of a level go out together, one round trip a level,
// added to `cost`. A climb ends at the window whose parent is the root, so the root is never asked about
// nor taken for a frame around every window. Nothing is asked when the focus is one of the windows.
bool FocusIsWithin(xcb_connection_t* connection, xcb_window_t focus, const std::vector<xcb_window_t>& windows,
                   RequestCost& cost);
// Held while a thread decides whether to change a window's _NET_WM_STATE and changes it: the program's
// thread on Qt's connection and a turn watch on its own both read, change and write the property, and
// an update made by one between another's read and write would be lost. One lock for the process, so
// that it holds whatever connection each thread uses: PutState has the X server make the change before
// it returns, so the next holder reads it.
class StateLock {
 public:
  StateLock();

 private:
  std::unique_lock<std::mutex> held_;
};
// Puts the state into the window's _NET_WM_STATE (the property `state`) or takes it out, keeping the
// other states, under the lock; nothing is written when nothing changes, and a change is made by the X
// server before this returns (a round trip). Only for an unmapped window, or where no window manager
// runs: a window manager owns the property of a window it holds.
void PutState(const StateLock& held, xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
              xcb_atom_t named, bool on);
// A request for which the X server sends a reply, waited for: the requests sent before it on the
// connection have been carried out.
void RoundTrip(xcb_connection_t* connection);
// Asks the window manager to add the states (the second may be XCB_ATOM_NONE) to the window it takes
// on or holds, by the _NET_WM_STATE client message.
void AskStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, xcb_atom_t first,
               xcb_atom_t second);

}  // namespace vcl::x11
