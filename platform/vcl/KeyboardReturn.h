// When a modal window that holds the keyboard ends, the keyboard goes back to the window it blocked
// (KeyboardReturn.cpp). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <optional>

#include "platform/vcl/XWindowState.h"

namespace vcl {

// The keyboard goes back to the window a modal window blocked as the modal window hides: with no window
// manager the X server leaves it on the root, and a window manager moves it only once it has heard of the
// unmap. One rule for every top-level window of the process that is modal as it shows, whoever made it (a
// form shown modal, a box, a dialog, the boxes a dialog of the toolkit raises itself), seen on the
// application's way for every event: as it shows, the window that holds the keyboard is noted, or, while
// none that shows holds it, the window an earlier modal window gave it back to (a box right after a dialog
// comes before that return has taken effect); a passive modal window (BeginPassiveModal first) blocks the
// window it stays above. As it hides, before the X server unmaps it (WatchTheHide, ProgramWindows.h), that
// window takes the keyboard if it still shows, is not minimized, and the modal window holds the keyboard
// then, as the X server tells: never while another program holds it. Nested modal windows give it back in
// turn as each hides (a box over a dialog to the dialog, the dialog then to the main window).
void ReturnTheKeyboardFromModalWindows(QObject* receiver, const QEvent* event);
// The window the keyboard goes back to as the window hides, should the window hold it then: null for a
// window that is not modal, and where the window it would go back to does not show, is minimized or is
// the window itself. `above` is the window's transient parent as it hides.
QWidget* WindowTheKeyboardGoesBackTo(const QWidget* window, QWidget* above);
// The modal window hides with the keyboard, before the X server unmaps it: the window it goes back to
// (WindowTheKeyboardGoesBackTo) takes the X input focus at once, by a request timed at `askedAt`, taken on
// the X server's clock before the question of who holds the keyboard: should another program have moved
// the focus since, the X server ignores it, and the window is not activated either. Keys typed from then
// on reach that window, however late the program goes on; Qt activates it once the modal window's unmap
// has gone out (its hide event). Without the time (offscreen, the clock lost) or to a window not mapped
// yet, that activation alone gives the keyboard back.
void GiveTheKeyboardBack(QWidget* modal, QWidget* to, std::optional<x11::ServerTime> askedAt);
// The window the keyboard was given back to is forgotten once Qt names a window active; connected once,
// as the application starts (ConnectWindowRules).
void ForgetTheReturnOnceAWindowIsActive();

}  // namespace vcl
