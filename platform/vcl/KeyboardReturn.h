// When a modal window that holds the keyboard ends, the keyboard goes back to the window it blocked
// (KeyboardReturn.cpp). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>

namespace vcl {

// The keyboard goes back to the window a modal window blocked as the modal window hides: with no window
// manager the X server leaves it on the root. One rule for every top-level window of the process that
// is modal as it shows, whoever made it (a form shown modal, a box, a dialog, the boxes a dialog of the
// toolkit raises itself), seen on the application's way for every event: as it shows, the window that
// holds the keyboard is noted, or, while none that shows holds it, the window an earlier modal window
// gave it back to (a box right after a dialog comes before that return has taken effect); a passive
// modal window (BeginPassiveModal first) blocks the window it stays above. As it hides, that window
// takes the keyboard if it still shows and the modal window held the keyboard as it hid (asked of the
// X server before the unmap and kept with the window: TakeTheHide, ProgramWindows.h): never while
// another program holds it. Nested modal windows give it back in turn as each hides (a box over a
// dialog to the dialog, the dialog then to the main window).
void ReturnTheKeyboardFromModalWindows(QObject* receiver, const QEvent* event);
// The window the keyboard was given back to is forgotten once Qt names a window active; connected once,
// as the application starts (ConnectWindowRules).
void ForgetTheReturnOnceAWindowIsActive();

}  // namespace vcl
