// The program's own requests to the X server for the window rules (WindowActivation.cpp), through
// Qt's X connection. Without X (offscreen) the questions have no answer and the requests do nothing.
// Only platform/vcl includes this.
#pragma once
#include <QWidget>

#include <chrono>
#include <optional>

namespace vcl::x11 {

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
// How long ago the operator last gave any input (a key, a click, a move of the pointer) on this X
// server, by its screen saver extension; nothing without X or the extension.
std::optional<std::chrono::milliseconds> TimeSinceOperatorInput();
// Whether a window manager still holds the window: its WM_STATE names a state other than withdrawn
// (the window manager removes it, or sets it to withdrawn, once it has withdrawn the window).
bool HeldByWindowManager(QWidget* window);
// Puts the state named into the window's _NET_WM_STATE or takes it out, keeping the other states.
// Only for an unmapped window: the window manager owns the property of a mapped one.
void SetStateOfUnmappedWindow(QWidget* window, const char* name, bool on);
// Asks the window manager to add the states named (the second may be null) to the window it takes on
// or holds, by the _NET_WM_STATE client message.
void AskStatesOfMappedWindow(QWidget* window, const char* first, const char* second);
// Names the window's transient parent (WM_TRANSIENT_FOR) now; Qt names it only as it maps the window.
// Before the map the window manager reads it as it takes the window on; while the window is mapped,
// the window manager restacks the window above its new parent.
void NameTransientParent(QWidget* window, QWidget* parent);

}  // namespace vcl::x11
