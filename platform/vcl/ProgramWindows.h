// The program's windows as the window rules see them (ProgramWindows.cpp): which windows are the
// program's, whether one of them holds the keyboard, and what a window told as it hid. One function for
// each meaning, shared by the rules; the X ids of the program's windows, for a thread that cannot ask
// Qt, are x11::ProgramsWindowIds (XWindowState.h). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <vector>

namespace vcl {

// The program's top-level windows that show, its popups among them: a hidden one holds no focus and
// lies in no frame.
std::vector<const QWindow*> ShownTopLevelWindows();
// The program's top-level widget whose window this is; null for none.
QWidget* WidgetOfWindow(const QWindow* window);
// A window, dialog or tool window: a popup or tooltip belongs to the window it opens over.
bool IsTopLevelWindow(const QWidget* widget);
// The window, dialog or tool window that shows with the event; null for any other event.
QWidget* TopLevelWindowShown(QObject* receiver, const QEvent* event);
// The window shows: visible, with its native window.
bool ShowsOnScreen(const QWidget* widget);

// ---- Who holds the keyboard ----
// Qt knows of a focus change only from the events it has read; under load the operator's turn to
// another program can still be queued when the program shows a window. So the X server is asked at
// that moment.

// One of the program's windows holds the keyboard. Without X (offscreen) Qt's focus window decides;
// it must show, as the offscreen platform keeps a hidden window as the focus window.
bool KeyboardWithTheProgram();
// The window holds the keyboard, as the X server has it; without X, as Qt's focus window has it
// (a window that hides is no longer Qt's active window by then).
bool HoldsTheKeyboard(QWidget* window);

// ---- What a window told as it hid ----
// Asked as the window hides, before the X server unmaps it: whether it held the keyboard (of the X
// server: Qt can still name the window active once the operator has turned away), and the window it
// was transient for then (the one a passive modal window stayed above).
struct WindowHide {
  bool heldTheKeyboard = false;
  QPointer<QWidget> above;
};
// Watches the top-level window that shows with the event (from every event) for its hide, once for each
// of its native windows, and keeps what the hide tells with that native window. When the window held
// the keyboard, the keyboard leaves on the program's own account: the show decision hears of it at once
// (KeyboardLeftWithTheHide), and the window's own hide event, which comes after the unmap, finds what
// the hide told with the window (TakeTheHide: a modal window gives the keyboard back).
void WatchTheHide(QObject* receiver, const QEvent* event);
// What the window told as it last hid, taken from it: nothing when it has not hidden since it last
// showed, or once taken.
std::optional<WindowHide> TakeTheHide(QWidget* window);

}  // namespace vcl
