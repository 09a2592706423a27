// Which shown window takes the keyboard: a window shown in answer to the operator is activated, one
// the program shows on its own while the operator works elsewhere asks for attention instead, and a
// modal one blocks the program's windows under it by the program's own input rule
// (WindowActivation.cpp). Only platform/vcl includes this.
#pragma once
#include <QEvent>
#include <QObject>
#include <QPointer>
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
// Before a window hidden earlier shows again: a window manager that still holds it from its last show
// is given the time to withdraw it, up to a bound. A window mapped again before that can be lost to
// the window manager, and the withdrawal erases the states written on it for the new show.
void AwaitWithdrawal(QWidget* window);
// Before the window shows: shown without the keyboard, it asks the window manager for the
// operator's attention as the window manager takes it on, on whichever desktop it puts it; shown
// with the keyboard, it asks for none (a request left from an earlier show is taken back). With no
// window manager a window of the program takes its request back once it gets the keyboard.
void SetAttentionWhenShown(QWidget* window, bool asks);
// Once a window shown without the keyboard is mapped: the states it was given before the map (the
// request for attention, the modal state of a passive modal window) are asked again of the window
// manager. A window hidden and shown again at once can still be in the window manager's hands from its
// last show (AwaitWithdrawal has a bound), and the withdrawal then erases what was written before the map.
void AskStatesOnceMapped(QWidget* window);
// The keyboard goes back to the window a modal window blocked as the modal window hides: with no window
// manager the X server leaves it on the root. One rule for every top-level window of the process that
// is modal as it shows, whoever made it (a form shown modal, a box, a dialog, the boxes a dialog of the
// toolkit raises itself), seen on the application's way for every event: as it shows, the window that
// holds the keyboard is noted, or, while none that shows holds it, the window an earlier modal window
// gave it back to (a box right after a dialog comes before that return has taken effect); a passive
// modal window (BeginPassiveModal first) blocks the window it stays above. As it hides, that window
// takes the keyboard if it still shows and the modal window held the keyboard as it hid (asked of the
// X server before the unmap): never while another program holds it. Nested modal windows give it back
// in turn as each hides (a box over a dialog to the dialog, the dialog then to the main window).
void ReturnTheKeyboardFromModalWindows(QObject* receiver, const QEvent* event);
// A modal window shown without the keyboard blocks the windows that were open under it when it came
// (the main window, a modal window) and any window shown later in place of one of them: their input
// is dropped (BlockedByPassiveModal, from every event), as Qt's modality would, and the operator's
// click or key on one of them brings the innermost such window up with the keyboard. The modal
// window, the windows it opens and the windows shown after it keep their input. Begin, before the
// window shows, makes it transient for the topmost window it blocks and tells the window manager it
// is modal, so that it stays above that window; a window shown in place of that one takes over
// (NoteShownWindow, from every event). End, once it is hidden, takes back the window's type,
// transient parent and modal state. NoteShownWindow also watches every window shown for its hide, to
// tell whether it held the keyboard as it hid (OperatorIsAtProgram, ReturnTheKeyboardFromModalWindows).
void BeginPassiveModal(QWidget* window);
void EndPassiveModal(QWidget* window);
void NoteShownWindow(QObject* receiver, const QEvent* event);
bool BlockedByPassiveModal(QObject* receiver, const QEvent* event);

}  // namespace vcl
