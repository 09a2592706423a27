// The program's windows as the window rules see them (ProgramWindows.cpp): which windows are the
// program's, whether one of them holds the keyboard, and what follows as a window hides. One function for
// each meaning, shared by the rules; the X ids of the program's windows, for a thread that cannot ask
// Qt, are x11::ProgramsWindowIds (XWindowState.h). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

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

// ---- A window's hide ----
// Watches the top-level window that shows with the event (from every event) for its hide, once for each of
// its native windows. As it hides, before the X server unmaps it, the X server is asked whether it holds
// the keyboard (Qt can still name the window active once the operator has turned away). When it does,
// the keyboard leaves on the program's own account: a modal window gives it back at once, before the unmap
// (GiveTheKeyboardBack, KeyboardReturn.h), and the show decision hears of it (KeyboardLeftWithTheHide).
void WatchTheHide(QObject* receiver, const QEvent* event);

}  // namespace vcl
