// The keyboard rule: keys reach only a control the operator sees, shown and enabled. When the control
// that holds a window's keyboard (or a parent of it) is hidden, disabled, re-parented or freed, the
// keyboard moves at once to the next tab stop in the form's tab order, wrapping round, else to the
// form itself. Every path that takes a control out of reach comes here; a key that still finds a
// control out of reach (one the toolkit hid on its own) is dropped and the keyboard moves on by the
// same rule. Tab, Backtab, the arrow keys on a push button or check box and a window's first control
// follow the same tab stops, of which a radio group has one, its checked button; the arrow keys on a
// radio button move the keyboard and the check within its group. An edit the keyboard reaches other
// than by a click has its text selected, to be typed over.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/vcl/Internal.h"
#include "platform/vcl/Native.h"

namespace {

TControl* RootOf(TControl* control) {
  while (control->Parent()) control = control->Parent();
  return control;
}

bool Inside(const TControl* control, const TControl* ancestor) {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

// The windowed children of `parent` in the order of their TabOrder (those with equal numbers as they
// were placed).
std::vector<TWinControl*> ChildrenInTabOrder(const TWinControl* parent) {
  std::vector<TWinControl*> children;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* child = dynamic_cast<TWinControl*>(parent->Controls(i))) children.push_back(child);
  std::stable_sort(children.begin(), children.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  return children;
}

// The windowed controls under `parent` in tab order: each child, followed by its own children.
void AppendInTabOrder(const TWinControl* parent, std::vector<TWinControl*>& order) {
  for (TWinControl* child : ChildrenInTabOrder(parent)) {
    order.push_back(child);
    AppendInTabOrder(child, order);
  }
}

// Shown within its window (a hidden window's controls count as they would show with it) and enabled.
bool InReach(const QWidget* widget, const QWidget* window) {
  if (!widget->isEnabled()) return false;
  return window->isVisible() ? widget->isVisible() : widget->isVisibleTo(window);
}

// The form's widget of the window that `control` is in.
QWidget* FormWidgetOf(TControl* control) { return NativeWidget(RootOf(control)); }

// The windowed controls of the form that `root` is, in tab order.
std::vector<TWinControl*> TabOrderOf(TControl* root) {
  std::vector<TWinControl*> order;
  if (auto* rootWin = dynamic_cast<TWinControl*>(root)) AppendInTabOrder(rootWin, order);
  return order;
}

// ---- Radio groups ----
// The radio buttons with the same parent make a group: the keyboard reaches it by Tab once, at one
// button, and the arrow keys move it, and the check with it, within the group.

// The radio buttons of `radio`'s group in tab order, `radio` among them.
std::vector<TRadioButton*> RadioGroupOf(TRadioButton* radio) {
  if (!radio->Parent()) return {radio};
  std::vector<TRadioButton*> group;
  for (TWinControl* sibling : ChildrenInTabOrder(radio->Parent()))
    if (auto* button = dynamic_cast<TRadioButton*>(sibling)) group.push_back(button);
  return group;
}

bool InOneRadioGroup(const TControl* a, const TControl* b) {
  return a != b && a->Parent() && a->Parent() == b->Parent() && dynamic_cast<const TRadioButton*>(a) &&
         dynamic_cast<const TRadioButton*>(b);
}

// The button of `radio`'s group that Tab reaches: its checked button; with none checked (or the
// checked one out of reach) the first of the group in tab order that is in reach.
TRadioButton* TabStopOfGroup(TRadioButton* radio, const QWidget* window) {
  TRadioButton* first = nullptr;
  for (TRadioButton* button : RadioGroupOf(radio)) {
    if (!button->TabStop() || !InReach(NativeWidget(button), window)) continue;
    if (button->Checked()) return button;
    if (!first) first = button;
  }
  return first;
}

// The one tab-stop rule that Tab, Backtab, the arrows on a push button or check box, a window's first
// control and the keyboard passing on all follow: a control in reach that is a tab stop, and of a
// radio group only the group's tab stop.
bool IsTabStop(TWinControl* control, const QWidget* window) {
  if (!control->TabStop() || !InReach(NativeWidget(control), window)) return false;
  auto* radio = dynamic_cast<TRadioButton*>(control);
  return !radio || TabStopOfGroup(radio, window) == radio;
}

// The first of `items` after `from` (before it, going backwards), wrapping round, that `accepts`;
// `from` itself never. From a `from` not among them: the first (last) that does. Null when none does.
template <class Item, class Accepts>
Item* NextAround(std::vector<Item*> items, const TControl* from, bool forward, Accepts accepts) {
  if (!forward) std::reverse(items.begin(), items.end());
  const auto at = std::find(items.begin(), items.end(), from);
  const size_t start = at == items.end() ? items.size() : size_t(at - items.begin());
  for (size_t step = 1; step <= items.size(); ++step) {
    Item* item = items[(start + step) % items.size()];
    if (item != from && accepts(item)) return item;
  }
  return nullptr;
}

// The tab stop after `from` (before it, going backwards) in the form's tab order, wrapping round;
// controls inside `leaving`, and the rest of `from`'s radio group, do not count. From the form
// itself: its first (last) tab stop. Null when there is none.
TWinControl* NextTabStop(TControl* root, TControl* from, const TControl* leaving, bool forward = true) {
  const QWidget* window = NativeWidget(root);
  return NextAround(TabOrderOf(root), from, forward, [&](TWinControl* c) {
    return !InOneRadioGroup(c, from) && !(leaving && Inside(c, leaving)) && IsTabStop(c, window);
  });
}

// The button next to `radio` (before it, going backwards) in its group's tab order, wrapping round,
// that is in reach; null when there is none.
TRadioButton* NextInRadioGroup(TRadioButton* radio, bool forward) {
  const QWidget* window = FormWidgetOf(radio);
  return NextAround(RadioGroupOf(radio), radio, forward,
                    [&](TRadioButton* button) { return InReach(NativeWidget(button), window); });
}

// Gives the keyboard of the window that `holder` is in to the next tab stop after it, else to the form.
void PassOn(QWidget* holder, const TControl* leaving) {
  TControl* holding = ControlOfWidget(holder);
  if (!holding) return;
  TControl* root = RootOf(holding);
  QWidget* form = NativeWidget(root);
  if (root == leaving || !form) return;  // a window on its way out takes its keyboard with it
  TWinControl* next = NextTabStop(root, holding, leaving);
  QWidget* target = next ? NativeWidget(next) : form;
  target->setFocus(Qt::TabFocusReason);  // as Tab moves it: an edit's text is selected, to be typed over
  // A disabled form takes no keyboard: then no control of the window holds it.
  if (form->focusWidget() == holder) holder->clearFocus();
}

}  // namespace

namespace vcl {

QWidget* KeyboardHolderWithin(QWidget* widget) {
  if (!widget) return nullptr;
  QWidget* holder = widget->window()->focusWidget();
  return holder && (holder == widget || widget->isAncestorOf(holder)) ? holder : nullptr;
}

void KeyboardMovesOnFrom(QWidget* holder) {
  if (!holder) return;
  QWidget* window = holder->window();
  if (InReach(holder, window)) return;
  PassOn(holder, nullptr);
}

void KeyboardLeaves(TControl* control) {
  QWidget* holder = KeyboardHolderWithin(NativeWidget(control));
  if (holder) PassOn(holder, control);
}

KeyboardGuard::KeyboardGuard(TControl* changing) : holder_(KeyboardHolderWithin(NativeWidget(changing))) {}

KeyboardGuard::~KeyboardGuard() {
  if (holder_) Guarded([this] { KeyboardMovesOnFrom(holder_); });
}

}  // namespace vcl

namespace {

// The widgets that held their window's keyboard when the window went inactive: the keyboard comes
// back to them when it is active again.
std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> parkedHolders;

// Notes (or, with null, forgets) the widget that holds `window`'s keyboard while it is inactive.
void Park(QWidget* window, QWidget* holder) {
  std::erase_if(parkedHolders, [window](const auto& entry) { return !entry.first || entry.first == window; });
  if (holder) parkedHolders.emplace_back(window, holder);
}

bool Parked(const QWidget* window, const QWidget* holder) {
  return std::any_of(parkedHolders.begin(), parkedHolders.end(),
                     [&](const auto& entry) { return entry.first == window && entry.second == holder; });
}

// The one-line edit of a widget that takes typed text: an edit, or an editable combo box.
QLineEdit* LineEditOf(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit;
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->lineEdit();
  return nullptr;
}

// Ways the keyboard arrives that hand a control to the operator anew (not a click, which places the
// caret where it falls, nor the return from a popup or from another window).
bool HandsOver(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::ActiveWindowFocusReason:  // the window's first control, or one given it while inactive
    case Qt::OtherFocusReason:         // the program's SetFocus, the keyboard rule passing it on
      return true;
    case Qt::PopupFocusReason:  // back from the control's own popup (a combo box's list): the caret stays
    default:
      return false;
  }
}

}  // namespace

void vcl::KeyboardArrives(QWidget* widget, Qt::FocusReason reason) {
  QWidget* window = widget->window();
  const bool returning = reason == Qt::ActiveWindowFocusReason && Parked(window, widget);
  Park(window, nullptr);
  if (returning || !HandsOver(reason)) return;
  if (QLineEdit* edit = LineEditOf(widget)) edit->selectAll();
}

void vcl::KeyboardDeparts(QWidget* widget, Qt::FocusReason reason) {
  if (reason == Qt::ActiveWindowFocusReason) Park(widget->window(), widget);
}

namespace {

bool IsKeyEvent(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// The control's widget that a key reaches, or null when it reaches no control.
QWidget* ControlWidgetOf(QObject* receiver, const QEvent* event) {
  if (!IsKeyEvent(event->type()) || !receiver->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(receiver);
  return ControlOfWidget(widget) ? widget : nullptr;
}

// Takes a key event from the window system's way: it goes no further, to the widget or its parents.
bool Swallow(QEvent* event) {
  event->accept();
  return true;
}

// Drops a key that reaches a control out of reach (one the toolkit hid on its own), and moves that
// window's keyboard on. A key comes as a shortcut override, then a press, then a release, each to the
// control holding the keyboard as it arrives: once the key's first event is dropped, the rest of it
// is dropped too, although it reaches the control that took the keyboard over.
class OutOfReachKeyDrop : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    QWidget* widget = ControlWidgetOf(receiver, event);
    if (!widget) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (RestOfADroppedKey(widget->window(), key) || DroppedOutOfReach(widget, key)) return Swallow(event);
    return false;
  }

 private:
  struct DroppedKey {
    QPointer<QWidget> window;
    int key = 0;
    bool pressDue = false;  // dropped at its shortcut override: its press is still to come
  };

  // The events that follow a dropped key's first event: its press (with the override that the
  // toolkit sends again ahead of a press it did not get from the window system) and its release.
  // Once its press has passed, an override for the same key starts a new key.
  bool RestOfADroppedKey(QWidget* window, const QKeyEvent* key) {
    std::erase_if(dropped_, [](const DroppedKey& d) { return !d.window; });
    const auto it = std::find_if(dropped_.begin(), dropped_.end(), [&](const DroppedKey& d) {
      return d.window == window && d.key == key->key();
    });
    if (it == dropped_.end()) return false;
    switch (key->type()) {
      case QEvent::ShortcutOverride:
        if (it->pressDue) return true;
        break;
      case QEvent::KeyPress:
        if (!it->pressDue) break;
        it->pressDue = false;
        return true;
      default:  // the release ends the key
        dropped_.erase(it);
        return true;
    }
    dropped_.erase(it);
    return false;
  }

  bool DroppedOutOfReach(QWidget* widget, const QKeyEvent* key) {
    if (widget->isVisible() && widget->isEnabled()) return false;
    if (key->type() != QEvent::KeyRelease)
      dropped_.push_back({widget->window(), key->key(), key->type() == QEvent::ShortcutOverride});
    QWidget* holder = vcl::KeyboardHolderWithin(widget);
    vcl::Guarded([holder] { vcl::KeyboardMovesOnFrom(holder); });
    return true;
  }

  std::vector<DroppedKey> dropped_;
};

// In the window of the form that its control is on, not in a popup of the control.
bool InItsFormsWindow(QWidget* widget) {
  return FormWidgetOf(ControlOfWidget(widget))->window() == widget->window();
}

// The press of a key without Ctrl or Alt, else null.
const QKeyEvent* PlainKeyPress(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return nullptr;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return key->modifiers() & (Qt::ControlModifier | Qt::AltModifier) ? nullptr : key;
}

// Gives the keyboard of `widget`'s window to the next (previous) tab stop after the control holding it.
void MoveToNextTabStop(QWidget* widget, bool forward) {
  QWidget* holder = widget->window()->focusWidget();
  TControl* holding = ControlOfWidget(holder ? holder : widget);
  if (!holding) return;
  if (TWinControl* next = NextTabStop(RootOf(holding), holding, nullptr, forward))
    NativeWidget(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Gives the keyboard to the next (previous) button of `from`'s radio group in reach, wrapping round,
// and checks it as a click does, firing its OnClick.
void MoveTheCheck(TRadioButton* from, bool forward) {
  TRadioButton* next = NextInRadioGroup(from, forward);
  if (!next) return;
  NativeWidget(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  next->SetChecked(true);
}

// Tab (Backtab, Shift+Tab) in a form's window gives the keyboard to the next (previous) tab stop in
// the form's tab order. A control's popup (a combo box's open list) keeps its Tab, which it ignores:
// the popup stays open with the keyboard, and the form's keyboard stays on the control.
class TabMover : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    QWidget* widget = ControlWidgetOf(receiver, event);
    const QKeyEvent* key = PlainKeyPress(event);
    if (!widget || !key || !InItsFormsWindow(widget)) return false;
    const bool backtab = key->key() == Qt::Key_Backtab ||
                         (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (key->key() != Qt::Key_Tab && !backtab) return false;
    vcl::Guarded([widget, backtab] { MoveToNextTabStop(widget, !backtab); });
    return Swallow(event);
  }
};

// The arrow keys on a button, which the toolkit would take to move the keyboard in an order of its
// own. Up and Left (Down and Right) on a radio button move the keyboard and the check to the previous
// (next) button of its group; on a push button or a check box they move the keyboard as Backtab (Tab)
// does.
class ButtonArrows : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    QWidget* widget = ControlWidgetOf(receiver, event);
    const QKeyEvent* key = PlainKeyPress(event);
    if (!widget || !key || !qobject_cast<QAbstractButton*>(widget)) return false;
    TControl* button = ControlOfWidget(widget);
    if (NativeWidget(button) != widget) return false;
    bool forward = true;
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left:
        forward = false;
        break;
      case Qt::Key_Down:
      case Qt::Key_Right:
        break;
      default:
        return false;
    }
    auto* radio = dynamic_cast<TRadioButton*>(button);
    vcl::Guarded([widget, radio, forward] {
      if (radio)
        MoveTheCheck(radio, forward);
      else
        MoveToNextTabStop(widget, forward);
    });
    return Swallow(event);
  }
};

// A form's window that activates with no control holding its keyboard gives it to its first tab stop;
// one whose holder is out of reach by now passes it on.
class FirstControlOnActivation : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::WindowActivate || !receiver->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(receiver);
    if (widget->isWindow()) vcl::Guarded([widget] { Activated(widget); });
    return false;
  }

 private:
  static void Activated(QWidget* window) {
    TControl* form = ControlOfWidget(window);
    if (!form || NativeWidget(form) != window) return;
    if (QWidget* holder = window->focusWidget()) {
      vcl::KeyboardMovesOnFrom(holder);
    } else if (TWinControl* first = NextTabStop(form, form, nullptr)) {
      NativeWidget(first)->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
};

}  // namespace

void vcl::InstallKeyboardRules() {
  static const bool installed = [] {
    // They live as long as the program. The one installed last sees an event first: a key that
    // reaches a control out of reach is dropped before Tab or an arrow could move the keyboard.
    for (QObject* rule : std::initializer_list<QObject*>{new FirstControlOnActivation, new ButtonArrows,
                                                         new TabMover, new OutOfReachKeyDrop})
      QCoreApplication::instance()->installEventFilter(rule);
    return true;
  }();
  (void)installed;
}
