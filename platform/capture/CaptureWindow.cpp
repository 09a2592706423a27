// Capture drivers and capture windows over the synthetic camera. A window keeps its state here; while a
// GUI application runs it also has a child widget that shows the preview frames.
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "platform/capture/Capture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"

namespace capture {
namespace {

std::vector<DriverInfo>& Drivers() {
  static std::vector<DriverInfo> drivers = {
      {"Test pattern camera", "1.0", PatternWidth, PatternHeight, true}};
  return drivers;
}

}  // namespace

// The index is checked before either output is written, so on failure name and version keep what
// the caller had in them.
bool GetDriverDescription(int index, std::string& name, std::string& version) {
  if (index < 0 || index >= int(Drivers().size())) return false;
  name = Drivers()[size_t(index)].name;
  version = Drivers()[size_t(index)].version;
  return true;
}

// Replaces the whole driver list with a copy. InstalledDrivers also returns a copy, so a caller
// cannot change the live list through it.
void SetInstalledDrivers(const std::vector<DriverInfo>& drivers) { Drivers() = drivers; }
std::vector<DriverInfo> InstalledDrivers() { return Drivers(); }

int MenuBarHeight() { return 20; }
int CaptionHeight() { return 23; }

// ---------------------------------------------------------------------------------------------------------

class CaptureWindow {
 public:
  // status.connectedDriver is the index into Drivers() while a driver is connected and -1 after
  // DriverDisconnect. frames is the pattern phase handed to RenderTestPattern, and it is not reset
  // by reconnecting. widget is a QPointer, so it reads null once the widget is gone, and the
  // checks before update() and resize() still hold.
  std::string title;
  int id = 0;
  int width = 0, height = 0;
  CaptureStatus status;
  unsigned frames = 0;
  QImage frame;  // the frame shown last
  QPointer<QWidget> widget;
  QTimer* timer = nullptr;  // owned by the widget
};

namespace {

// Every window from CreateCaptureWindow that DestroyCaptureWindow has not yet removed. Callers are
// checked by pointer value against this set, so a stale or foreign pointer is refused without
// being dereferenced.
std::set<const CaptureWindow*>& LiveWindows() {
  static std::set<const CaptureWindow*> windows;
  return windows;
}

// The cast is null under a plain QCoreApplication or with no application at all. In either case no
// widget or timer is made, and frames advance only through direct AdvancePreview calls.
bool HasGuiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The preview widget: the last frame, stretched to the widget when scaling is on, else at its size.
class PreviewWidget : public QWidget {
 public:
  // The attribute is needed because paintEvent always fills the whole rect with black before
  // drawing, so Qt need not clear the background first.
  PreviewWidget(CaptureWindow* window, QWidget* parent) : QWidget(parent), window_(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The widget stays black while there is no frame (no driver connected) or while preview is
    // off.
    if (window_->frame.isNull() || !window_->status.previewing) return;
    // When scaled, the frame is stretched over the whole widget. Otherwise it is drawn at its own
    // size at the top left, and the rest stays black.
    if (window_->status.scaled)
      painter.drawImage(rect(), window_->frame);
    else
      painter.drawImage(0, 0, window_->frame);
  }

 private:
  CaptureWindow* window_;
};

void UpdateTimer(CaptureWindow* window) {
  if (!window->timer) return;
  // The timer runs only while previewing and connected. Its interval is previewRateMs, or 33 ms
  // when that is not positive. Calling start on a running QTimer restarts it, so a new rate takes
  // effect at once.
  const bool run = window->status.previewing && window->status.connectedDriver >= 0;
  if (run) {
    window->timer->start(window->status.previewRateMs > 0 ? window->status.previewRateMs : 33);
  } else {
    window->timer->stop();
  }
  // The repaint is needed so that switching preview or driver shows the frame or the black fill at
  // once.
  if (window->widget) window->widget->update();
}

CaptureWindow* Live(CaptureWindow* window) { return IsCaptureWindow(window) ? window : nullptr; }

}  // namespace

// A negative width or height is stored as 0. With a parent, the preview widget lives inside the
// parent's native widget; without one it becomes a top-level window. The window joins LiveWindows
// last, and each timer tick goes through AdvancePreview, which checks liveness again.
CaptureWindow* CreateCaptureWindow(const std::string& title, TWinControl* parent, int x, int y, int w, int h,
                                   int id) {
  auto* window = new CaptureWindow();
  window->title = title;
  window->id = id;
  window->width = w > 0 ? w : 0;
  window->height = h > 0 ? h : 0;
  if (HasGuiApplication()) {
    QWidget* host = parent ? NativeWidget(parent) : nullptr;
    auto* widget = new PreviewWidget(window, host);
    widget->setWindowTitle(QString::fromStdString(title));
    widget->setGeometry(x, y, window->width, window->height);
    window->widget = widget;
    window->timer = new QTimer(widget);
    QObject::connect(window->timer, &QTimer::timeout, widget, [window] { AdvancePreview(window); });
    widget->show();
  }
  LiveWindows().insert(window);
  return window;
}

bool IsCaptureWindow(const CaptureWindow* window) { return window && LiveWindows().count(window) != 0; }

bool DriverConnect(CaptureWindow* window, int index) {
  if (!Live(window)) return false;
  const std::vector<DriverInfo>& drivers = Drivers();
  if (index < 0 || index >= int(drivers.size())) return false;
  // The old driver is dropped before the new one is checked. A refused driver (accepts false)
  // therefore leaves the window disconnected rather than on its old driver.
  if (window->status.connectedDriver >= 0) DriverDisconnect(window);
  const DriverInfo& driver = drivers[size_t(index)];
  if (!driver.accepts) return false;
  window->status.connectedDriver = index;
  window->status.imageWidth = driver.frameWidth;
  window->status.imageHeight = driver.frameHeight;
  // The frame gets the driver's size in RGBA8888, and the first pattern is drawn at once with the
  // current frame count. A reconnect therefore continues the pattern rather than restarting it.
  window->frame = QImage(driver.frameWidth, driver.frameHeight, QImage::Format_RGBA8888);
  RenderTestPattern(window->frame.bits(), driver.frameWidth, driver.frameHeight,
                    int(window->frame.bytesPerLine()), window->frames);
  UpdateTimer(window);
  return true;
}

bool DriverDisconnect(CaptureWindow* window) {
  // Returns false when nothing is connected. Clearing the frame makes the widget paint black.
  if (!Live(window) || window->status.connectedDriver < 0) return false;
  window->status.connectedDriver = -1;
  window->status.imageWidth = window->status.imageHeight = 0;
  window->frame = QImage();
  UpdateTimer(window);
  return true;
}

bool SetPreview(CaptureWindow* window, bool on) {
  if (!Live(window)) return false;
  // Preview can be switched on before a driver is connected. UpdateTimer starts the timer only
  // once both conditions hold.
  window->status.previewing = on;
  UpdateTimer(window);
  return true;
}

bool SetPreviewRate(CaptureWindow* window, int milliseconds) {
  // A non-positive rate is refused and the old rate stays.
  if (!Live(window) || milliseconds <= 0) return false;
  window->status.previewRateMs = milliseconds;
  UpdateTimer(window);
  return true;
}

bool SetScale(CaptureWindow* window, bool on) {
  if (!Live(window)) return false;
  window->status.scaled = on;
  // Only a repaint is needed; scaling does not affect the timer.
  if (window->widget) window->widget->update();
  return true;
}

bool GetStatus(const CaptureWindow* window, CaptureStatus& status) {
  if (!IsCaptureWindow(window)) return false;
  status = window->status;
  return true;
}

bool SetWindowSize(CaptureWindow* window, int width, int height) {
  // Zero sizes are accepted. The size is stored even without a widget, so GetWindowSize reports it
  // either way.
  if (!Live(window) || width < 0 || height < 0) return false;
  window->width = width;
  window->height = height;
  if (window->widget) window->widget->resize(width, height);
  return true;
}

bool GetWindowSize(const CaptureWindow* window, int& width, int& height) {
  if (!IsCaptureWindow(window)) return false;
  width = window->width;
  height = window->height;
  return true;
}

unsigned PreviewFrameCount(const CaptureWindow* window) {
  return IsCaptureWindow(window) ? window->frames : 0;
}

bool AdvancePreview(CaptureWindow* window) {
  if (!Live(window) || !window->status.previewing || window->status.connectedDriver < 0 ||
      window->frame.isNull())
    return false;
  // The counter is raised before rendering, so a frame connected at count n shows n and the next
  // tick renders n+1.
  ++window->frames;
  RenderTestPattern(window->frame.bits(), window->frame.width(), window->frame.height(),
                    int(window->frame.bytesPerLine()), window->frames);
  if (window->widget) window->widget->update();
  return true;
}

void DestroyCaptureWindow(CaptureWindow* window) {
  if (!IsCaptureWindow(window)) return;
  // The window leaves the live set before deletion, so any call made during teardown already finds
  // it dead. delete on a null QPointer (no GUI, or widget already gone) does nothing.
  LiveWindows().erase(window);
  delete window->widget.data();  // also deletes the timer
  delete window;
}

// Shows a modal box with the connected driver's name, version and frame size. Returns false when
// no driver is connected.
bool ShowSourceDialog(CaptureWindow* window) {
  if (!IsCaptureWindow(window) || window->status.connectedDriver < 0) return false;
  const DriverInfo& driver = Drivers()[size_t(window->status.connectedDriver)];
  MessageBox("Video source: " + driver.name + ", " + driver.version + " (" + std::to_string(driver.frameWidth) +
                 " x " + std::to_string(driver.frameHeight) + ")",
             driver.name, MB_OK);
  return true;
}

}  // namespace capture
