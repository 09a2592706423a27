// The program's own requests to the X server for the window rules (WindowActivation.cpp), through
// Qt's X connection. Without X (offscreen) the questions have no answer and the requests do nothing.
// Only platform/vcl includes this.
#pragma once
#include <QWidget>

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
// Puts the state named into the window's _NET_WM_STATE or takes it out, keeping the other states.
// Only for an unmapped window: the window manager owns the property of a mapped one.
void SetStateOfUnmappedWindow(QWidget* window, const char* name, bool on);
// Names the window's transient parent to the window manager while the window is mapped (Qt names
// it only as it maps the window); the window manager restacks the window above its new parent.
void NameTransientParent(QWidget* window, QWidget* parent);

}  // namespace vcl::x11
