// A window shown in place that took the keyboard on its own is watched for the operator's turn away
// until he acts on the program, on an X connection and a thread of their own (TurnWatch.cpp). Only
// platform/vcl includes this.
#pragma once
#include <QWidget>

namespace vcl {

// A window shown in place that took the keyboard as it was exposed, until the operator's first click or
// key to the program: should the keyboard leave it for another program meanwhile, the operator turned
// away around its show (a click just before the take whose focus the window manager sets after it, or
// a turn made before the operator could have seen the window), and it asks for attention as a window
// shown without the keyboard. Watched off the program's thread, as the program may be busy (the whole
// program is while its exit screen shows); the watch ends as the window hides. Once the X input focus
// moves from the window to a window of another client, the window asks for attention (the window
// manager's client message, which it takes only for a window it does not see focused, so the request
// goes out after the move; with none, its _NET_WM_STATE), once. A move to a window of the program, to
// none, to PointerRoot or to the root is not a turn to another program. Nothing without X.
void WatchTheTurnAfterTheTake(QWidget* window);
// The operator acts on the program: a window that took the keyboard on its own has been seen, and every
// watch ends before this returns.
void EndTheTurnWatches();

}  // namespace vcl
