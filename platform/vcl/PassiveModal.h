// A modal window the program shows without the keyboard (a box or form raised on its own while the
// operator works elsewhere) blocks the program's windows under it by the program's own input rule
// (PassiveModal.cpp). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace vcl {

// A modal window shown without the keyboard blocks the windows that were open under it when it came
// (the main window, a modal window) and any window shown later in place of one of them: their input
// is dropped (BlockedByPassiveModal, from every event), as Qt's modality would, and the operator's
// click or key on one of them brings the innermost such window up with the keyboard. The modal
// window, the windows it opens and the windows shown after it keep their input. Begin, before the
// window shows, makes it transient for the topmost window it blocks and tells the window manager it
// is modal, so that it stays above that window; a window shown in place of that one takes over
// (NoteShownWindow, from every event). End, once it is hidden, takes back the window's type,
// transient parent and modal state.
void BeginPassiveModal(QWidget* window);
void EndPassiveModal(QWidget* window);
void NoteShownWindow(QObject* receiver, const QEvent* event);
bool BlockedByPassiveModal(QObject* receiver, const QEvent* event);
// The window is modal by the program's own rule: between BeginPassiveModal and EndPassiveModal.
bool IsPassiveModal(const QWidget* window);

}  // namespace vcl
