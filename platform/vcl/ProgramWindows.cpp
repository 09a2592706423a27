// The program's windows as the window rules see them (ProgramWindows.h).
#include "platform/vcl/ProgramWindows.h"

#include <QApplication>
#include <QGuiApplication>

#include <utility>

#include "platform/vcl/WindowActivation.h"
#include "platform/vcl/XWindowState.h"

namespace {

// A native window of the program watched for its hide, kept with it: what it told as it last hid,
// since it last showed.
class HideRecord : public QObject {
 public:
  explicit HideRecord(QWidget* shown) : QObject(shown->windowHandle()) {
    connect(shown->windowHandle(), &QWindow::visibleChanged, this, [this, shown](bool visible) {
      if (!visible) Hiding(shown);
    });
  }

  // The record kept with the window's native window; null for none.
  static HideRecord* Of(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle) return nullptr;
    for (QObject* child : handle->children())
      if (auto* record = dynamic_cast<HideRecord*>(child)) return record;
    return nullptr;
  }

  std::optional<vcl::WindowHide> hide;

 private:
  // The window hides, before the X server unmaps it.
  void Hiding(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    hide = vcl::WindowHide{vcl::HoldsTheKeyboard(window),
                           vcl::WidgetOfWindow(handle ? handle->transientParent() : nullptr)};
    if (hide->heldTheKeyboard) vcl::KeyboardLeftWithTheHide();
  }
};

}  // namespace

namespace vcl {

std::vector<const QWindow*> ShownTopLevelWindows() {
  std::vector<const QWindow*> windows;
  for (const QWindow* window : QGuiApplication::topLevelWindows())
    if (window->handle() && window->isVisible()) windows.push_back(window);
  return windows;
}

QWidget* WidgetOfWindow(const QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

bool IsTopLevelWindow(const QWidget* widget) {
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

QWidget* TopLevelWindowShown(QObject* receiver, const QEvent* event) {
  if (event->type() != QEvent::Show || !receiver->isWidgetType()) return nullptr;
  auto* shown = static_cast<QWidget*>(receiver);
  return IsTopLevelWindow(shown) ? shown : nullptr;
}

bool ShowsOnScreen(const QWidget* widget) { return widget && widget->isVisible() && widget->windowHandle(); }

bool KeyboardWithTheProgram() {
  if (const std::optional<bool> within = x11::FocusWithinProgram()) return *within;
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus->isVisible();
}

bool HoldsTheKeyboard(QWidget* window) {
  if (const std::optional<bool> within = x11::FocusWithin(window)) return *within;
  return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
}

void WatchTheHide(QObject* receiver, const QEvent* event) {
  QWidget* shown = TopLevelWindowShown(receiver, event);
  if (!shown || !shown->windowHandle()) return;
  HideRecord* record = HideRecord::Of(shown);
  if (!record) record = new HideRecord(shown);
  record->hide.reset();
}

std::optional<WindowHide> TakeTheHide(QWidget* window) {
  HideRecord* record = HideRecord::Of(window);
  if (!record) return std::nullopt;
  return std::exchange(record->hide, std::nullopt);
}

}  // namespace vcl
