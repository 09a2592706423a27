// The keyboard rule: keys reach only a control that is shown and enabled. The one tab-stop rule
// (of a radio group only its checked button), where the keyboard goes when its holder leaves reach,
// the rules that drop keys to a control out of reach, move the keyboard by Tab and by the arrows on a
// button and give an activated window's keyboard to its first control, and the edit's text
// selected as the keyboard arrives (Keyboard.cpp). Only platform/vcl includes this.
#pragma once
#include <QPointer>
#include <QWidget>

class TControl;

namespace vcl {

// The widget holding the keyboard of `widget`'s window when it is `widget` or inside it, else null.
QWidget* KeyboardHolderWithin(QWidget* widget);
// After a change that may have put `holder` out of reach (hidden, disabled): when it can no longer
// take keys, the keyboard moves at once to the next tab stop after it in the form's tab order
// (wrapping round; past the rest of its radio group), else to the form itself.
void KeyboardMovesOnFrom(QWidget* holder);
// Before `control` leaves its window (freed, re-parented): when it or a control inside it holds the
// keyboard, the keyboard moves on by the same rule to a control outside it.
void KeyboardLeaves(TControl* control);
// Installs, once, with the first control, the rules on keys and windows: a key that reaches a control
// out of reach (one the toolkit hid on its own) is dropped and that window's keyboard moves on; Tab
// and Backtab move the keyboard from tab stop to tab stop in the form's tab order, and so do the
// arrow keys on a push button or check box; on a radio button they move the keyboard, and the check,
// within its group; a form's window that activates with no control holding its keyboard gives it to
// its first tab stop.
void InstallKeyboardRules();
// The keyboard arrives at a control's widget (its focus-in) for `reason`: an edit (an editable combo
// box too) that gets it other than by a click, and other than back from a popup or from its window
// having been inactive, selects its whole text, so that what the operator types replaces it.
void KeyboardArrives(QWidget* widget, Qt::FocusReason reason);
// The keyboard leaves a control's widget (its focus-out) for `reason`.
void KeyboardDeparts(QWidget* widget, Qt::FocusReason reason);
// Holds a change to `changing` that may take it out of reach; when the change is done, the control
// that held the keyboard inside it, if it can no longer take keys, passes the keyboard on.
class KeyboardGuard {
 public:
  explicit KeyboardGuard(TControl* changing);
  ~KeyboardGuard();
  KeyboardGuard(const KeyboardGuard&) = delete;
  KeyboardGuard& operator=(const KeyboardGuard&) = delete;

 private:
  QPointer<QWidget> holder_;
};

}  // namespace vcl
