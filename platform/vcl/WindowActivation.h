// Which shown window takes the keyboard: a window shown in answer to the operator is activated, one
// the program shows on its own while the operator works elsewhere asks for attention instead
// (WindowActivation.cpp). The rules beside it: a modal one shown so blocks the program's windows under it
// by the program's own input rule (PassiveModal.h), a modal window gives the keyboard back as it hides
// (KeyboardReturn.h), a window asks for attention (Attention.h), and one that took the keyboard on its
// own is watched for the operator's turn away (TurnWatch.h). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QWidget>

namespace vcl {

// How a window shown now takes the keyboard. Taken: at the start (until the main form has shown),
// while one of the program's windows holds it (the X server is asked at the call), or while the
// program answers the operator's own click or key. TakenUnlessTurned: once the program has hidden a
// window that held the keyboard (the exit screen shown in place of the main window), until it next
// waits for events, unless the operator has turned to another program meanwhile: given the keyboard
// elsewhere where no window manager runs, or clicked where one does (a window manager moves the
// keyboard on its own as the window hides, and keys typed on go where it put it; on an X server without
// XInput 2.2, whose clicks the program cannot hear, the operator counts as turned). The turn can still
// come after the show: the window takes the keyboard only once exposed, unless the operator has turned
// away by then (TakeKeyboardOnceExposed); without the time of the hide on the X server's clock (offscreen,
// the clock lost), Taken instead. Left: the keyboard stays with the program the operator works in.
enum class ShownKeyboard { Left, Taken, TakenUnlessTurned };
ShownKeyboard KeyboardAtShow();
// The window shown now takes the keyboard: KeyboardAtShow() is not Left.
bool OperatorIsAtProgram();
// For a window just shown without activating (Qt then tells the window manager not to focus it as it
// takes it on) after KeyboardAtShow() said TakenUnlessTurned: once the window is exposed it takes the
// keyboard by a focus request the X server ignores when the operator has turned elsewhere after the hide
// (with no window manager: anyone moved the focus since; under one: the operator clicked since, or
// clicks after the request's time and the window manager's focus on the click comes later); without the
// keyboard it asks for attention. Should the keyboard, once taken, leave it for another program before
// the operator's first click or key to the program, it asks for attention then, also while the program
// is busy; a window that holds the keyboard asks for none.
void TakeKeyboardOnceExposed(QWidget* window);
void StartShown();  // the main form has shown at the start
// Marks the delivery of an operator's click or key (a spontaneous input event, a release too: a click
// fires on it) while it lives. As a press (of a key or button, or a wheel's turn) begins, the operator
// acts on the program: the watches for a turn after a take end (TurnWatch.h). A release does not end
// them: its key or button may have been pressed before the window took the keyboard.
class OperatorInputScope {
 public:
  explicit OperatorInputScope(const QEvent* event);
  ~OperatorInputScope();
  OperatorInputScope(const OperatorInputScope&) = delete;
  OperatorInputScope& operator=(const OperatorInputScope&) = delete;

 private:
  bool counts_;
};
// A window of the program that holds the keyboard hides (WatchTheHide, before the X server unmaps it):
// the keyboard leaves on the program's own account, and until the program next waits for events a window
// shown (in its place) may take it. The time of the hide is taken on the X server's clock.
void KeyboardLeftWithTheHide();
// Connects the window rules, once as the application starts, to what they hear of beside the events:
// each wait of the program for events (the hold of a hide of the keyboard's window ends there) and each
// change of Qt's focus window (the hold of a return of the keyboard ends there, and with no window
// manager a window that gets the keyboard takes its request for attention back).
void ConnectWindowRules();

}  // namespace vcl
