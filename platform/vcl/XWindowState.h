// The program's own requests to the X server for the window rules (WindowActivation.cpp and the rules
// beside it), through Qt's X connection, and for the server's clock through a connection of the
// program's own. Without X (offscreen) the questions have no answer and the requests do nothing. Only
// platform/vcl includes this.
#pragma once
#include <QWidget>

#include <cstdint>
#include <optional>

#include "platform/vcl/XRequests.h"

namespace vcl::x11 {

// The X ids of the windows the program makes (on Qt's connection): any window of the program has one,
// wherever it lies. They hold for the whole run, so a thread may keep them. Nothing without X.
std::optional<WindowIds> ProgramsWindowIds();

// Whether the X input focus is now within one of the program's top-level windows that show (on it,
// on a child of it, or on a window manager's frame it lies in). One round trip when the focus is on
// one of them, on none or on the root; else one more for each level of windows, below the root, that
// the deeper of the focus and those windows lies in (a level's queries go out together). Nothing
// without X or an answer.
std::optional<bool> FocusWithinProgram();
// The same for the one window.
std::optional<bool> FocusWithin(QWidget* window);
// Whether the X input focus is on a window at all: not None, PointerRoot or a root window.
std::optional<bool> FocusOnAWindow();
// Whether a window manager that keeps the extended window manager hints (EWMH) runs: its check
// window names itself.
bool WindowManagerRuns();
// The X server's clock, the operator's clicks and a focus given with a time go through a connection of
// the program's own, opened at the first call. The clock and the timed focus need only that connection;
// the clicks need the XInput extension (2.2) on the server as well: the connection then hears of every
// click on the display, which it reads as they come while the program waits for events. Any client may
// destroy the window the connection reads the clock by, or kill the connection (core X allows both): a
// look at the clock then tells nothing, and a new window serves the next look; a broken connection is
// closed for good, and the calls below tell nothing from then on. None of them waits for more than a
// reply the server sends whatever other clients do.
// A moment on the X server's clock: its timestamps, milliseconds that wrap around.
using ServerTime = uint32_t;
// The X server's time now, by a property change on the own connection and a round trip after it; the
// clicks the server reported before the change are read on the way. Nothing without X, once the
// connection has broken, or when its clock window was destroyed meanwhile.
std::optional<ServerTime> ServerTimeNow();
// The X server's time now (as ServerTimeNow), where no button (not a wheel) was pressed anywhere on the
// display after the moment, among the clicks read by then; nothing after a click, or where the time or
// the clicks cannot be told (without XInput 2.2): what cannot be told counts as a click.
std::optional<ServerTime> NowWithNoClickSince(ServerTime moment);
// Gives the window the X input focus, with the moment as the request's time: the X server ignores it
// when anyone has moved the focus after the moment (a focus that reverts as its window unmaps does not
// count). The window must be mapped. Whether the window holds the focus just after (one round trip);
// false without the own connection.
bool FocusUnlessMovedAfter(QWidget* window, ServerTime moment);
// Whether a window manager still holds the window: its WM_STATE names a state other than withdrawn
// (the window manager removes it, or sets it to withdrawn, once it has withdrawn the window).
bool HeldByWindowManager(QWidget* window);
// Puts the state named into the window's _NET_WM_STATE or takes it out, keeping the other states; a
// state already so is not written again. The caller holds the lock on the states (StateLock,
// XRequests.h) across this and its decision to call it.
// Only for an unmapped window, or where no window manager runs: a window manager owns the property of
// a window it holds.
void SetStateOfUnmappedWindow(const StateLock& held, QWidget* window, const char* name, bool on);
// Asks the window manager to add the states named (the second may be null) to the window it takes on
// or holds, by the _NET_WM_STATE client message.
void AskStatesOfMappedWindow(QWidget* window, const char* first, const char* second);
// Names the window's transient parent (WM_TRANSIENT_FOR) now; Qt names it only as it maps the window.
// Before the map the window manager reads it as it takes the window on; while the window is mapped,
// the window manager restacks the window above its new parent.
void NameTransientParent(QWidget* window, QWidget* parent);

}  // namespace vcl::x11
