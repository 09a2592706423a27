// The keyboard rule: keys reach only a control the operator sees, shown and enabled. When the control
// that holds a window's keyboard (or a parent of it) is hidden, disabled, re-parented or freed, the
// keyboard moves at once to the next control in the form's tab order that can take it, wrapping
// round, else to the form itself. Every path that takes a control out of reach comes here; a key that
// still finds a control out of reach (one the toolkit hid on its own) is dropped and the keyboard
// moves on by the same rule. Tab, Backtab and a window's first control follow the same tab order,
// and an edit the keyboard reaches other than by a click has its text selected, to be typed over.
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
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

// The windowed controls under `parent` in tab order: each child in the order of its TabOrder (those
// with equal numbers as they were placed), followed by its own children.
void AppendInTabOrder(const TWinControl* parent, std::vector<TWinControl*>& order) {
  std::vector<TWinControl*> children;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* child = dynamic_cast<TWinControl*>(parent->Controls(i))) children.push_back(child);
  std::stable_sort(children.begin(), children.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TWinControl* child : children) {
    order.push_back(child);
    AppendInTabOrder(child, order);
  }
}

// Shown within its window (a hidden window's controls count as they would show with it) and enabled.
bool InReach(const QWidget* widget, const QWidget* window) {
  if (!widget->isEnabled()) return false;
  return window->isVisible() ? widget->isVisible() : widget->isVisibleTo(window);
}

// The windowed controls of the form that `root` is, in tab order.
std::vector<TWinControl*> TabOrderOf(TControl* root) {
  std::vector<TWinControl*> order;
  if (auto* rootWin = dynamic_cast<TWinControl*>(root)) AppendInTabOrder(rootWin, order);
  return order;
}

// The control after `from` (before it, going backwards) in the form's tab order, wrapping round,
// that can take the keyboard; controls inside `leaving` do not count. From the form itself: its
// first (last) control. Null when there is none.
TWinControl* NextTakingKeys(TControl* root, TControl* from, const TControl* leaving, bool forward = true) {
  std::vector<TWinControl*> order = TabOrderOf(root);
  if (!forward) std::reverse(order.begin(), order.end());
  const auto at = std::find(order.begin(), order.end(), from);
  const size_t start = at == order.end() ? order.size() : size_t(at - order.begin());
  const QWidget* window = NativeWidget(root);
  for (size_t step = 1; step <= order.size(); ++step) {
    TWinControl* c = order[(start + step) % order.size()];
    if (c == from || !c->TabStop() || (leaving && Inside(c, leaving))) continue;
    if (InReach(NativeWidget(c), window)) return c;
  }
  return nullptr;
}

// Gives the keyboard of the window that `holder` is in to the next control after it, else to the form.
void PassOn(QWidget* holder, const TControl* leaving) {
  TControl* holding = ControlOfWidget(holder);
  if (!holding) return;
  TControl* root = RootOf(holding);
  QWidget* form = NativeWidget(root);
  if (root == leaving || !form) return;  // a window on its way out takes its keyboard with it
  TWinControl* next = NextTakingKeys(root, holding, leaving);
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

// Drops a key that reaches a control out of reach, and moves that window's keyboard on. A key comes
// as a shortcut override, then a press, then a release, each to the control holding the keyboard as
// it arrives: once the key's first event is dropped, the rest of it is dropped too, although it
// reaches the control that took the keyboard over. Tab and Backtab move the keyboard in the form's
// tab order. When a form's window activates with no control holding its keyboard, its first
// control in tab order takes it.
class KeyGate : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!receiver->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(receiver);
    if (event->type() == QEvent::WindowActivate) {
      if (widget->isWindow()) vcl::Guarded([widget] { FirstControlTakesTheKeyboard(widget); });
      return false;
    }
    if (!IsKeyEvent(event->type()) || !ControlOfWidget(widget)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (RestOfADroppedKey(widget->window(), key) || DroppedOutOfReach(widget, key) || MovedByTab(widget, key)) {
      event->accept();  // and goes no further up the parents
      return true;
    }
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
    const auto it = std::find_if(dropped_.begin(), dropped_.end(),
                                 [&](const DroppedKey& d) { return d.window == window && d.key == key->key(); });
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

  // Tab (Backtab, Shift+Tab) gives the keyboard to the next (previous) control in tab order.
  static bool MovedByTab(QWidget* widget, const QKeyEvent* key) {
    if (key->type() != QEvent::KeyPress || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return false;
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (key->key() != Qt::Key_Tab && !backtab) return false;
    vcl::Guarded([widget, backtab] { MoveByTab(widget, !backtab); });
    return true;
  }

  static void MoveByTab(QWidget* widget, bool forward) {
    QWidget* holder = widget->window()->focusWidget();
    TControl* holding = ControlOfWidget(holder ? holder : widget);
    if (!holding) return;
    TControl* root = RootOf(holding);
    if (NativeWidget(root)->window() != widget->window()) return;  // a popup of the control keeps its Tab
    if (TWinControl* next = NextTakingKeys(root, holding, nullptr, forward))
      NativeWidget(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }

  static void FirstControlTakesTheKeyboard(QWidget* window) {
    TControl* form = ControlOfWidget(window);
    if (!form || NativeWidget(form) != window) return;
    if (QWidget* holder = window->focusWidget()) {
      vcl::KeyboardMovesOnFrom(holder);
    } else if (TWinControl* first = NextTakingKeys(form, form, nullptr)) {
      NativeWidget(first)->setFocus(Qt::ActiveWindowFocusReason);
    }
  }

  std::vector<DroppedKey> dropped_;
};

}  // namespace

void vcl::InstallKeyGate() {
  static KeyGate* gate = [] {
    auto* g = new KeyGate;  // lives as long as the program
    QCoreApplication::instance()->installEventFilter(g);
    return g;
  }();
  (void)gate;
}
