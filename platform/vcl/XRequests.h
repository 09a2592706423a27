// Requests to the X server on a given connection, shared by the window rules on Qt's connection
// (XWindowState.cpp) and the watches on connections of their own (XAttentionWatch.cpp). They keep no
// state, so that any thread may make them on the connection it owns. Only platform/vcl includes this.
#pragma once
#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace vcl::x11 {

// The atom of that name; XCB_ATOM_NONE without an answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);
// The atoms a property of type ATOM holds; none when it is unset.
std::vector<xcb_atom_t> AtomsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);
// The root window of the display's first screen: the one Qt's windows lie on.
xcb_window_t RootWindow(xcb_connection_t* connection);
// The window the X input focus is on: XCB_NONE when it is on no window (None, PointerRoot or a
// root); nothing when the server gives no answer.
std::optional<xcb_window_t> FocusedWindow(xcb_connection_t* connection);
// Puts the state into the window's _NET_WM_STATE (the property `state`) or takes it out, keeping the
// other states; nothing is written when nothing changes. Only for an unmapped window, or where no
// window manager runs: a window manager owns the property of a window it holds.
void PutState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, xcb_atom_t named, bool on);
// Asks the window manager to add the states (the second may be XCB_ATOM_NONE) to the window it takes
// on or holds, by the _NET_WM_STATE client message.
void AskStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, xcb_atom_t first,
               xcb_atom_t second);

}  // namespace vcl::x11
