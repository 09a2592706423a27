// A window shown in place takes the keyboard on its own and is watched for the operator's turn away
// until he acts on the program, on an X connection and a thread of their own (TurnWatch.cpp). Only
// platform/vcl includes this.
#pragma once
#include <QWidget>

#include "platform/vcl/XWindowState.h"

namespace vcl {

// A window shown in place (mapped and exposed) takes the keyboard by a focus request with the time
// `moment`, which the X server ignores when anyone has moved the focus after the moment, and is watched
// from then until the operator's first click or key to the program. Without the keyboard once its watch
// has begun (the request ignored, or a turn since), or should the keyboard leave it for another program
// later, the operator turned away around its show (a click just before the take whose focus the window
// manager sets after it, or a turn made before the operator could have seen the window), and it asks for
// attention as a window shown without the keyboard; a window that holds the keyboard asks for none.
// Under a window manager a click after the moment, up to the look, is a turn too: the window gives the
// keyboard back to where it was before the take. The focus request, the watch's events and its look at
// the focus go through the watch's own connection in that order: the look, made once the events are
// selected, tells a turn made before. The watch runs off the program's thread, as the program may be
// busy (the whole program is while its exit screen shows), and ends as the window hides. Once the X
// input focus moves from the window to a window of another client, the window asks for attention (the
// window manager's client message, which it takes only for a window it does not see focused, so the
// request goes out after the move; with none, its _NET_WM_STATE), once, and the X server has the request
// before the watch may close its connection. A move to a window of the program, to none, to PointerRoot,
// to the root or to a frame the window lies in is not a turn to another program. Nothing without X;
// without a connection of its own the window takes the keyboard through the program's own connection and
// is not watched.
void TakeTheKeyboardAndWatchTheTurn(QWidget* window, x11::ServerTime moment);
// The operator acts on the program: a window that took the keyboard on its own has been seen, and every
// watch ends before this returns.
void EndTheTurnWatches();

}  // namespace vcl
