// The program's windows as the window rules see them (ProgramWindows.h).
#include "platform/vcl/ProgramWindows.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <optional>

#include "platform/vcl/KeyboardReturn.h"
#include "platform/vcl/WindowActivation.h"
#include "platform/vcl/XWindowState.h"

namespace {

// A native window of the program watched for its hide, kept with it.
class HideWatch : public QObject {
 public:
  explicit HideWatch(QWidget* shown) : QObject(shown->windowHandle()) {
    connect(shown->windowHandle(), &QWindow::visibleChanged, this, [shown](bool visible) {
      if (!visible) Hiding(shown);
    });
  }

  // The window's native window is watched.
  static bool Watches(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle) return false;
    const QObjectList& children = handle->children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject* child) { return dynamic_cast<const HideWatch*>(child); });
  }

 private:
  // The window hides, before the X server unmaps it. For a modal window the time is taken on the X
  // server's clock before the question of who holds the keyboard: another program that takes the focus
  // after that time keeps it (GiveTheKeyboardBack).
  static void Hiding(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    QWidget* backTo = vcl::WindowTheKeyboardGoesBackTo(
        window, vcl::WidgetOfWindow(handle ? handle->transientParent() : nullptr));
    const std::optional<vcl::x11::ServerTime> askedAt = backTo ? vcl::x11::ServerTimeNow() : std::nullopt;
    if (!vcl::HoldsTheKeyboard(window)) return;
    if (backTo) vcl::GiveTheKeyboardBack(window, backTo, askedAt);
    vcl::KeyboardLeftWithTheHide();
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
  if (shown && shown->windowHandle() && !HideWatch::Watches(shown)) new HideWatch(shown);
}

}  // namespace vcl
