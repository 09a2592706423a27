// Which shown window takes the keyboard: a window shown in answer to the operator is activated, one
// the program shows on its own while the operator works elsewhere asks for attention instead and
// blocks the program's other windows by the program's own input rule (WindowActivation.cpp). Only
// platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace vcl {

// True while a window shown now may take the keyboard: at the start (until the main form has
// shown), while one of the program's windows holds it (the X server is asked at the call), or while
// the program answers the operator's own click or key. Otherwise the keyboard stays with the program
// the operator works in.
bool OperatorIsAtProgram();
void StartShown();  // the main form has shown at the start
// Marks the delivery of an operator's click or key (a spontaneous input event) while it lives.
class OperatorInputScope {
 public:
  explicit OperatorInputScope(const QEvent* event);
  ~OperatorInputScope();
  OperatorInputScope(const OperatorInputScope&) = delete;
  OperatorInputScope& operator=(const OperatorInputScope&) = delete;

 private:
  bool counts_;
};
// The window, shown without the keyboard, asks the window manager for the operator's attention
// once it is on the screen (WindowExposedForAttention, from every expose).
void AskForAttentionWhenShown(QWidget* window);
void WindowExposedForAttention(QObject* receiver);
// The program hides the window that holds the keyboard: the keyboard leaves on the program's own
// account, so until the program next waits for events the operator still counts as at the program
// (the exit screen shown in place of the main window takes the keyboard).
void HidingTheKeyboardWindow(QWidget* window);
// A modal window shown without the keyboard: while it is open, input to the program's other
// windows is dropped (BlockedByPassiveModal, from every event), as Qt's modality would, and the
// operator's click or key on one of them brings the modal window up with the keyboard. Begin, before
// the window shows, makes it transient for the window it blocks and tells the window manager it is
// modal, so that it stays above that window; End, once it is hidden, takes both back.
void BeginPassiveModal(QWidget* window);
void EndPassiveModal(QWidget* window);
bool BlockedByPassiveModal(QObject* receiver, const QEvent* event);

}  // namespace vcl
