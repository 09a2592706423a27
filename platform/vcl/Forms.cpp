// Forms, frames and scroll boxes.
#include <QCoreApplication>
#include <QExposeEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Attention.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/PassiveModal.h"
#include "platform/vcl/TestHooks.h"
#include "platform/vcl/WindowActivation.h"

namespace {
std::function<void(const TForm*)> watchShowDecisions;  // test hook
}  // namespace

// ---- Form ----
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisible(false);
  auto* widget = new vcl::ControlWidget(this);
  widget->resize(320, 240);
  widget->setAttribute(Qt::WA_OpaquePaintEvent);  // paints its whole area itself
  SetWidget(widget);
  vcl::RegisterForm(this);
  ApplyWindowFlags();
}

TForm::~TForm() {
  destroying_ = true;
  if (OnDestroy) vcl::Guarded([this] { OnDestroy(this); });
  Application->FormDestroyed(this);
  vcl::UnregisterForm(this);
}

void TForm::AfterConstruction() {
  if (created_) return;
  created_ = true;
  if (OnCreate) OnCreate(this);
}

void TForm::SetParent(TWinControl* parent) {
  TControl::SetParent(parent);
  if (!parent) ApplyWindowFlags();
  ApplySizeHints(Width(), Height());
}

// ---- Size limits ----
void TSizeConstraints::SetMinWidth(int width) { SetLimit(minWidth_, width); }
void TSizeConstraints::SetMinHeight(int height) { SetLimit(minHeight_, height); }
void TSizeConstraints::SetMaxWidth(int width) { SetLimit(maxWidth_, width); }
void TSizeConstraints::SetMaxHeight(int height) { SetLimit(maxHeight_, height); }

void TSizeConstraints::SetLimit(int& limit, int value) {
  limit = std::max(0, value);
  form_->ApplySizeHints(form_->Width(), form_->Height());
}

// Qt hands a top-level widget's minimum and maximum to the window manager (WM_NORMAL_HINTS). A form
// placed inside another control has no limits of its own: its parent lays it out.
void TForm::ApplySizeHints(int width, int height) {
  QWidget* widget = Widget();
  if (!widget) return;
  if (Parent()) {
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return;
  }
  const bool sizeable = borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin;
  if (!sizeable) {
    widget->setMinimumSize(0, 0);  // never in the way of the new size
    widget->setMaximumSize(width, height);
    widget->setMinimumSize(width, height);
    return;
  }
  const auto limit = [](int value) { return value > 0 ? value : QWIDGETSIZE_MAX; };
  widget->setMinimumSize(constraints_.minWidth_, constraints_.minHeight_);
  widget->setMaximumSize(limit(constraints_.maxWidth_), limit(constraints_.maxHeight_));
}

void TForm::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  std::string title = caption;
  std::replace(title.begin(), title.end(), '\r', ' ');
  std::replace(title.begin(), title.end(), '\n', ' ');
  Widget()->setWindowTitle(vcl::ToQ(title));
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  ApplyWindowFlags();
  ApplySizeHints(Width(), Height());
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
  if (Parent()) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    case bsDialog:
      flags = Qt::Dialog;
      break;
    default:
      break;
  }
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (Widget()->windowFlags() == flags) return;
  Widget()->setWindowFlags(flags);  // hides the window
  ApplyVisibility();
}

TWindowState TForm::WindowState() const {
  if (Widget()->isMaximized()) return wsMaximized;
  if (Widget()->isMinimized()) return wsMinimized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  Qt::WindowStates s = state == wsMaximized   ? Qt::WindowMaximized
                       : state == wsMinimized ? Qt::WindowMinimized
                                              : Qt::WindowNoState;
  Widget()->setWindowState(s);
}

void TForm::SetModalResult(TModalResult result) { modalResult_ = result; }

bool TForm::Active() const { return Widget()->isActiveWindow(); }

void TForm::ApplyVisibility() {
  if (Visible()) {
    if (!created_) AfterConstruction();
    if (!Parent() && !positioned_) {
      positioned_ = true;
      if (position_ == poScreenCenter || position_ == poDesktopCenter ||
          (position_ == poMainFormCenter && !Application->MainForm())) {
        Widget()->move((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2);
      } else if (position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
        TForm* center = Application->MainForm();
        if (position_ == poOwnerFormCenter)
          if (auto* f = dynamic_cast<TForm*>(Owner())) center = f;
        if (center && center != this)
          Widget()->move(center->Left() + (center->Width() - Width()) / 2,
                         center->Top() + (center->Height() - Height()) / 2);
      }
    }
  }
  QWidget* widget = Widget();
  if (!widget) return;  // in the constructor
  // Noted before the show: a window system may expose the window at once.
  const bool showsNow = Visible() && !Parent() && !widget->isVisible();
  if (showsNow) firstPaintDue_ = true;
  // A window takes the keyboard as it shows when the operator is at the program. Without it, a
  // session without a window manager keeps the window inactive until its first click, which then
  // repaints its controls in the active look just after the click's screen was drawn. One the
  // program shows on its own while the operator works elsewhere asks for attention instead.
  // A window shown in place of the hidden keyboard window takes the keyboard only once it is exposed,
  // unless the operator has turned to another program by then.
  if (showsNow) vcl::AwaitWithdrawal(widget);  // before its states for this show are written
  using vcl::ShownKeyboard;
  ShownKeyboard keyboard = ShownKeyboard::Left;
  if (showsNow && activatesAtShow_)  // decided by ShowModal
    keyboard = *activatesAtShow_ ? ShownKeyboard::Taken : ShownKeyboard::Left;
  else if (showsNow)
    keyboard = vcl::KeyboardAtShow();
  if (showsNow) {
    widget->setAttribute(Qt::WA_ShowWithoutActivating, keyboard != ShownKeyboard::Taken);
    vcl::SetAttentionWhenShown(widget, keyboard == ShownKeyboard::Left);
    if (watchShowDecisions) watchShowDecisions(this);
  }
  TControl::ApplyVisibility();
  if (!widget->isVisible()) firstPaintDue_ = false;
  if (showsNow && widget->isVisible()) {
    if (keyboard == ShownKeyboard::Taken)
      widget->activateWindow();
    else if (keyboard == ShownKeyboard::TakenUnlessTurned)
      vcl::TakeKeyboardOnceExposed(widget);
    else
      vcl::AskStatesOnceMapped(widget);
  }
}

void TForm::Shown() {
  if (shownNow_) return;
  shownNow_ = true;
  if (OnShow) OnShow(this);
}

void TForm::Hidden() {
  if (!shownNow_) return;
  shownNow_ = false;
  if (OnHide && !destroying_) OnHide(this);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if ((width != Width() || height != Height()) && OnCanResize) {
    int w = width, h = height;
    bool allowed = true;
    OnCanResize(this, w, h, allowed);
    if (allowed) {
      width = w;
      height = h;
    } else {
      width = Width();
      height = Height();
    }
  }
  ApplySizeHints(width, height);
  TControl::SetBounds(left, top, width, height);
}

void VclInternals::UserResized(TForm* form) {
  QWidget* w = form->Widget();
  int width = w->width(), height = w->height();
  if ((width != form->lastWidth_ || height != form->lastHeight_) && form->OnCanResize) {
    int nw = width, nh = height;
    bool allowed = true;
    form->OnCanResize(form, nw, nh, allowed);
    if (!allowed) {
      nw = form->lastWidth_;
      nh = form->lastHeight_;
    }
    if (nw != width || nh != height) w->resize(nw, nh);
  }
  form->SizeMaybeChanged();
}

void TForm::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  if (action == caMinimize)
    Widget()->showMinimized();
  else if (action == caFree)
    Release();
  else
    Hide();
}

void TForm::Release() {
  Hide();
  QPointer<QWidget> alive(Widget());
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive] {
        if (alive) delete this;
      },
      Qt::QueuedConnection);
}

TModalResult TForm::ShowModal() {
  modal_ = true;
  modalResult_ = mrNone;
  QPointer<QWidget> alive(Widget());
  // Qt activates a modal window as it maps it: one shown without the keyboard is modal by the
  // program's own input rule instead. Asked once, for the show too.
  if (!Visible()) vcl::AwaitWithdrawal(Widget());  // before BeginPassiveModal writes its states
  const bool passive = !Visible() && !vcl::OperatorIsAtProgram();
  if (passive)
    vcl::BeginPassiveModal(Widget());
  else
    Widget()->setWindowModality(Qt::ApplicationModal);
  {
    const QScopedValueRollback<std::optional<bool>> decided(activatesAtShow_, !passive);
    Show();
  }
  while (alive) {
    if (modalResult_ != mrNone) {
      bool canClose = true;
      if (OnCloseQuery) vcl::Guarded([&] { OnCloseQuery(this, canClose); });
      TCloseAction action = caHide;
      if (canClose && OnClose) vcl::Guarded([&] { OnClose(this, action); });
      if (canClose && action != caNone) break;
      modalResult_ = mrNone;
    }
    if (Application->Terminated() || Application->DialogsDismissed() || !Visible()) {
      if (modalResult_ == mrNone) modalResult_ = mrCancel;
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    vcl::Guarded([] { CheckSynchronize(); });
  }
  if (!alive) {
    if (passive) vcl::EndPassiveModal(nullptr);
    return mrCancel;
  }
  TModalResult result = modalResult_;
  modal_ = false;
  // Hidden first: Qt takes a window off its list of modal windows, and unblocks the others, only as
  // a window that is modal then hides.
  Hide();
  Widget()->setWindowModality(Qt::NonModal);
  if (passive) vcl::EndPassiveModal(Widget());  // hidden: the window manager's hints are ours again
  return result;
}

// ---- A shown window's first paint ----
namespace {
// A wait gives up after 2 s on the performance counter. Should that counter stand still (a test
// stops it), the steady clock ends the wait after 5 s; being the longer bound, it leaves the 2 s
// to a test that moves the counter on by hand, however slow the machine.
constexpr int64_t kFirstPaintWaitNs = 2'000'000'000;
constexpr std::chrono::seconds kFirstPaintBackstop{5};
int exposeDelayMs = 0;  // test hook: how late a shown window's first expose arrives
bool deliveringLateExpose = false;
std::function<void(const TForm*, VclTest::FirstPaintWait)> watchWaits;  // test hook

struct WaitDeadline {
  int64_t counter;  // on the performance counter
  std::chrono::steady_clock::time_point backstop;
};
// While a wait runs: when it gives up. A wait inside it (a handler it dispatched pumps messages)
// ends by the same time, so a ProcessMessages waits 2 s at most in all.
std::optional<WaitDeadline> waitDeadline;

// The deadline for the scope of one wait: the outermost wait sets it and clears it when it ends,
// also when an exception ends it, so that a later wait counts from its own start.
class WaitBound {
 public:
  WaitBound() : outermost_(!waitDeadline) {
    if (outermost_)
      waitDeadline = WaitDeadline{QueryPerformanceCounter() + kFirstPaintWaitNs,
                                  std::chrono::steady_clock::now() + kFirstPaintBackstop};
  }
  ~WaitBound() {
    if (outermost_) waitDeadline.reset();
  }
  WaitBound(const WaitBound&) = delete;
  WaitBound& operator=(const WaitBound&) = delete;

  // Whole milliseconds left until the first of the two deadlines, 0 once one has passed.
  int RemainingMs() const {
    using namespace std::chrono;
    const int64_t byCounter = waitDeadline->counter - QueryPerformanceCounter();
    const int64_t bySteadyClock =
        duration_cast<nanoseconds>(waitDeadline->backstop - steady_clock::now()).count();
    const int64_t remaining = std::min(byCounter, bySteadyClock);
    return remaining <= 0 ? 0 : static_cast<int>((remaining + 999'999) / 1'000'000);
  }

 private:
  bool outermost_;
};

// The top-level form whose window this is.
TForm* FormOfWindow(QObject* window) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TForm* form = Screen->Forms(i);
    QWidget* widget = VclInternals::Widget(form);
    if (widget->isWindow() && widget->windowHandle() == window) return form;
  }
  return nullptr;
}

// A form whose window the window system shows and is going to expose, not yet exposed and painted.
// Only windows already handed to the window system count (a form's OnShow runs before that); a
// minimised one (shown so, kept iconic by the window manager, or minimised later) is exposed only
// once restored, and awaited from then on.
bool AwaitsFirstPaint(TForm* form) {
  if (!VclInternals::FirstPaintDue(form)) return false;
  QWindow* window = VclInternals::Widget(form)->windowHandle();
  return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

// The forms of `waited` that still exist and still await their first paint.
std::vector<TForm*> StillAwaited(const std::vector<TForm*>& waited) {
  std::vector<TForm*> still;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TForm* form = Screen->Forms(i);
    if (std::find(waited.begin(), waited.end(), form) != waited.end() && AwaitsFirstPaint(form))
      still.push_back(form);
  }
  return still;
}

void Watch(const TForm* form, VclTest::FirstPaintWait what) {
  if (watchWaits) watchWaits(form, what);
}
}  // namespace

// Qt paints a window's widgets while it delivers an expose of an exposed window, so the expose that
// reaches one begins its first paint; a ProcessMessages inside that paint does not wait for it.
void VclInternals::WindowExposed(QObject* receiver) {
  auto* window = qobject_cast<QWindow*>(receiver);
  if (!window || !window->isExposed()) return;
  if (TForm* form = FormOfWindow(window)) form->firstPaintDue_ = false;
}

// Waits for the windows due when it starts; one shown meanwhile keeps its wait for a later call.
void VclInternals::AwaitFirstPaints() {
  std::vector<TForm*> waited;
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (AwaitsFirstPaint(Screen->Forms(i))) waited.push_back(Screen->Forms(i));
  if (waited.empty()) return;
  for (TForm* form : waited) Watch(form, VclTest::FirstPaintWait::Begins);
  const WaitBound bound;
  QTimer wake;  // ends the wait for events at the deadline
  wake.setTimerType(Qt::PreciseTimer);
  wake.setSingleShot(true);
  for (std::vector<TForm*> still = waited; !still.empty(); still = StillAwaited(waited)) {
    const int remainingMs = bound.RemainingMs();
    if (remainingMs == 0) {
      for (TForm* form : still) {
        form->firstPaintDue_ = false;  // not waited for again
        Watch(form, VclTest::FirstPaintWait::GivesUp);
      }
      break;
    }
    wake.start(remainingMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

bool VclInternals::HoldsBackExpose(QObject* receiver) {
  if (exposeDelayMs == 0 || deliveringLateExpose) return false;
  TForm* form = FormOfWindow(receiver);
  if (!form || !form->firstPaintDue_) return false;
  QPointer<QWindow> window(static_cast<QWindow*>(receiver));
  QTimer::singleShot(exposeDelayMs, QCoreApplication::instance(), [window] {
    if (!window) return;
    const QScopedValueRollback<bool> delivering(deliveringLateExpose, true);
    QExposeEvent late(QRegion(QRect(QPoint(), window->size())));
    QCoreApplication::sendEvent(window, &late);
  });
  return true;
}

void VclTest::DelayFirstExpose(unsigned milliseconds) {
  exposeDelayMs = static_cast<int>(std::min<unsigned>(milliseconds, 0x7FFFFFFF));
}

void VclTest::WatchShowDecisions(std::function<void(const TForm*)> watch) {
  watchShowDecisions = std::move(watch);
}

void VclTest::WatchFirstPaintWaits(std::function<void(const TForm*, FirstPaintWait)> watch) {
  watchWaits = std::move(watch);
}

void TForm::Paint(QPainter& painter) {
  painter.fillRect(Widget()->rect(), vcl::ToQColor(Color()));
  if (OnPaint) OnPaint(this);
}

// ---- Frame ----
TFrame::TFrame(TComponent* AOwner) : TWinControl(AOwner) {
  auto* widget = new vcl::ControlWidget(this);
  widget->resize(320, 240);
  SetWidget(widget);
}

void TFrame::Paint(QPainter& painter) {
  if (ColorSet()) painter.fillRect(Widget()->rect(), vcl::ToQColor(Color()));
}

// ---- Scroll box ----
int TControlScrollBar::Position() const { return bar_ ? static_cast<QScrollBar*>(bar_)->value() : 0; }

void TControlScrollBar::SetPosition(int position) {
  if (bar_) static_cast<QScrollBar*>(bar_)->setValue(position);
}

int TControlScrollBar::Range() const { return bar_ ? static_cast<QScrollBar*>(bar_)->maximum() : 0; }

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* area = new QScrollArea;
  area->setFocusPolicy(Qt::NoFocus);  // a click on its contents leaves the keyboard where it is
  area->resize(185, 41);
  inner_ = new vcl::ControlWidget(this);  // paints the box's colour, when one is set
  area->setWidget(inner_);
  area->setWidgetResizable(false);
  horz_.bar_ = area->horizontalScrollBar();
  vert_.bar_ = area->verticalScrollBar();
  SetWidget(area);
  UpdateRange();
}

TScrollBox::~TScrollBox() = default;

QWidget* TScrollBox::ClientWidget() const { return inner_; }

void TScrollBox::Paint(QPainter& painter) {
  if (ColorSet()) painter.fillRect(inner_->rect(), vcl::ToQColor(Color()));
}

void TScrollBox::InsertChild(TControl* child) {
  TWinControl::InsertChild(child);
  UpdateRange();
}

// The inner area covers the viewport and every child, so the scroll bars reach all of them. The
// viewport is worked out from the box's own size (a hidden box's viewport keeps a stale size until
// it is shown), so that children that fit show no scroll bar.
void TScrollBox::UpdateRange() {
  auto* area = static_cast<QScrollArea*>(Widget());
  int childrenWidth = 0, childrenHeight = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    childrenWidth = std::max(childrenWidth, c->Left() + c->Width());
    childrenHeight = std::max(childrenHeight, c->Top() + c->Height());
  }
  const QRect contents = area->contentsRect();
  const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  bool horizontal = childrenWidth > contents.width();
  const bool vertical = childrenHeight > contents.height() - (horizontal ? bar : 0);
  horizontal = horizontal || (vertical && childrenWidth > contents.width() - bar);
  const int viewportWidth = contents.width() - (vertical ? bar : 0);
  const int viewportHeight = contents.height() - (horizontal ? bar : 0);
  inner_->resize(std::max(childrenWidth, viewportWidth), std::max(childrenHeight, viewportHeight));
}
