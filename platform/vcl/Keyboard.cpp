// The keyboard rule: keys reach only a control the operator sees, shown and enabled. When the control
// that holds a window's keyboard (or a parent of it) is hidden, disabled, re-parented or freed, the
// keyboard moves at once to the next control in the form's tab order that can take it, wrapping
// round, else to the form itself. Every path that takes a control out of reach comes here; a key that
// still finds a control out of reach (one the toolkit hid on its own) is dropped and the keyboard
// moves on by the same rule.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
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

// The control after `from` in the form's tab order, wrapping round, that can take the keyboard;
// controls inside `leaving` do not count. Null when there is none.
TWinControl* NextTakingKeys(TControl* root, TControl* from, const TControl* leaving) {
  auto* rootWin = dynamic_cast<TWinControl*>(root);
  if (!rootWin) return nullptr;
  std::vector<TWinControl*> order;
  AppendInTabOrder(rootWin, order);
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

// Drops a key that reaches a control out of reach, and moves that window's keyboard on.
class KeyGate : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    if (!receiver->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(receiver);
    if ((widget->isVisible() && widget->isEnabled()) || !ControlOfWidget(widget)) return false;
    event->accept();  // and goes no further up the parents
    QWidget* holder = vcl::KeyboardHolderWithin(widget);
    vcl::Guarded([holder] { vcl::KeyboardMovesOnFrom(holder); });
    return true;
  }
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
