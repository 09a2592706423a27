// Track bars, progress bars, page controls and report-style list views.
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

#include "platform/vcl/Internal.h"
#include "platform/vcl/Native.h"

// ---- Track bar ----
namespace {
// Draws its tick marks in a pass of their own. The toolkit's style draws them in the colour of the
// groove's outline, which it darkens to the highlight's only while it draws the groove afresh (not
// from its pixmap cache): a track bar would first show with blue ticks and turn grey at its next
// paint.
class TrackSlider : public QSlider {
 public:
  // Builds a horizontal slider; the constructor of TTrackBar sets its size, range and ticks.
  TrackSlider() : QSlider(Qt::Horizontal) {}

 protected:
  // Each pass narrows option.subControls to a single part, so the style draws only that part. The
  // order (groove, then ticks, then handle) leaves the handle painted over the other two.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControls parts[] = {QStyle::SC_SliderGroove, QStyle::SC_SliderTickmarks,
                                         QStyle::SC_SliderHandle};
    for (QStyle::SubControls part : parts) {
      // With NoTicks, which SetTickStyle(tsNone) sets, the tick pass is skipped and only the
      // groove and handle are drawn.
      if (part == QStyle::SC_SliderTickmarks && tickPosition() == NoTicks) continue;
      option.subControls = part;
      style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
  }
};

// These casts hold only for a control whose widget was set by its own constructor below: a QSlider
// for TTrackBar and a QProgressBar for TProgressBar.
QSlider* Slider(QWidget* w) { return static_cast<QSlider*>(w); }
QProgressBar* Bar(QWidget* w) { return static_cast<QProgressBar*>(w); }
}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* slider = new TrackSlider;
  slider->resize(150, 45);
  // Range 0..10 with a tick interval of 1 gives eleven ticks, one for each value.
  slider->setRange(0, 10);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(slider);
  SetTabStop(true);
  // QSlider emits valueChanged only when the value really changes, and also when SetPosition,
  // SetMin or SetMax moves it. So OnChange runs for changes made by the program as well as by the
  // operator.
  QObject::connect(slider, &QSlider::valueChanged, slider, [this](int) {
    vcl::Guarded([this] {
      if (OnChange) OnChange(this);
    });
  });
}

int TTrackBar::Min() const { return Slider(Widget())->minimum(); }
int TTrackBar::Max() const { return Slider(Widget())->maximum(); }
int TTrackBar::Position() const { return Slider(Widget())->value(); }
void TTrackBar::SetMin(int value) { Slider(Widget())->setMinimum(value); }
void TTrackBar::SetMax(int value) { Slider(Widget())->setMaximum(value); }
// Clamped into the current range: with 0..10, SetPosition(15) gives 10. QAbstractSlider adjusts
// the other bound when one is set, so Min() never exceeds Max(), as std::clamp requires.
void TTrackBar::SetPosition(int value) { Slider(Widget())->setValue(std::clamp(value, Min(), Max())); }
int TTrackBar::Frequency() const { return Slider(Widget())->tickInterval(); }
void TTrackBar::SetFrequency(int value) { Slider(Widget())->setTickInterval(value); }
int TTrackBar::LineSize() const { return Slider(Widget())->singleStep(); }
void TTrackBar::SetLineSize(int value) { Slider(Widget())->setSingleStep(value); }
int TTrackBar::PageSize() const { return Slider(Widget())->pageStep(); }
void TTrackBar::SetPageSize(int value) { Slider(Widget())->setPageStep(value); }

void TTrackBar::SetOrientation(TTrackBarOrientation orientation) {
  orientation_ = orientation;
  QSlider* s = Slider(Widget());
  s->setOrientation(orientation == trVertical ? Qt::Vertical : Qt::Horizontal);
  // Setting the orientation back to horizontal also clears the inversion, so the minimum returns
  // to the left.
  s->setInvertedAppearance(orientation == trVertical);  // the minimum at the top, as the class library has it
}

void TTrackBar::SetTickStyle(TTickStyle style) {
  tickStyle_ = style;
  // Every style other than tsNone becomes TicksBelow (the right side when vertical). tickStyle_
  // keeps the exact style chosen, because the slider itself stores only whether ticks are shown.
  Slider(Widget())->setTickPosition(style == tsNone ? QSlider::NoTicks : QSlider::TicksBelow);
}

// ---- Progress bar ----
TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* bar = new QProgressBar;
  bar->resize(150, 17);
  // With range 0..100, the value starts at 0 and the percentage text stays hidden.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  SetWidget(bar);
}

int TProgressBar::Min() const { return Bar(Widget())->minimum(); }
int TProgressBar::Max() const { return Bar(Widget())->maximum(); }
int TProgressBar::Position() const { return Bar(Widget())->value(); }

// The position is read before the range changes and applied again afterwards. QProgressBar resets
// its value when the value falls outside a new range, and SetPosition instead clamps it into that
// range.
void TProgressBar::SetMin(int value) {
  int pos = Position();
  Bar(Widget())->setMinimum(value);
  SetPosition(pos);
}

// Example: at 80 of 0..100, SetMax(50) makes Qt reset the bar, and SetPosition(80) then clamps the
// value to 50.
void TProgressBar::SetMax(int value) {
  int pos = Position();
  Bar(Widget())->setMaximum(value);
  SetPosition(pos);
}

void TProgressBar::SetPosition(int value) {
  // std::max keeps the upper bound no lower than the lower one, so std::clamp always gets a valid
  // range.
  Bar(Widget())->setValue(std::clamp(value, Min(), std::max(Min(), Max())));
}

// ---- Tab sheet and page control ----
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  auto* widget = new vcl::ControlWidget(this);
  SetWidget(widget);
}

TTabSheet::~TTabSheet() = default;

// Returns nullptr when the parent is not a TPageControl; every caller below treats that as a sheet
// without a tab.
TPageControl* TTabSheet::PageControl() const { return dynamic_cast<TPageControl*>(Parent()); }

void TTabSheet::SetPageControl(TPageControl* pageControl) { SetParent(pageControl); }

// A tab's text changes only if the sheet already has a tab. InsertChild reads Caption() when it
// adds the tab, so a caption set earlier still shows.
void TTabSheet::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  if (TPageControl* pc = PageControl()) {
    auto* tabs = static_cast<QTabWidget*>(NativeWidget(pc));
    int index = tabs->indexOf(Widget());
    if (index >= 0) tabs->setTabText(index, vcl::ToQ(caption));
  }
}

// The index is the sheet's place in pages_, which follows insertion order. Hidden tabs still
// count; a sheet on no page control gets -1.
int TTabSheet::PageIndex() const {
  TPageControl* pc = PageControl();
  if (!pc) return -1;
  auto it = std::find(pc->pages_.begin(), pc->pages_.end(), this);
  return it == pc->pages_.end() ? -1 : static_cast<int>(it - pc->pages_.begin());
}

// tabVisible_ is kept so that InsertChild can apply it to a sheet that joins a page control later.
void TTabSheet::SetTabVisible(bool on) {
  tabVisible_ = on;
  if (TPageControl* pc = PageControl()) {
    auto* tabs = static_cast<QTabWidget*>(NativeWidget(pc));
    int index = tabs->indexOf(Widget());
    if (index >= 0) tabs->setTabVisible(index, on);
  }
}

void TTabSheet::Paint(QPainter& painter) {
  // Without a colour set, nothing is filled and the style's page background shows through.
  if (ColorSet()) painter.fillRect(Widget()->rect(), vcl::ToQColor(Color()));
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  auto* tabs = new QTabWidget;
  tabs->resize(289, 193);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(tabs);
  SetTabStop(true);
  // switching_ drops the currentChanged signals that this class causes itself, through addTab,
  // removeTab or SetActivePage. The first addTab into an empty control makes that tab current and
  // emits currentChanged(0), which OnChange never sees.
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int) {
    if (!switching_)
      vcl::Guarded([this] {
        if (OnChange) OnChange(this);
      });
  });
}

void TPageControl::InsertChild(TControl* child) {
  auto* sheet = dynamic_cast<TTabSheet*>(child);
  // A child that is not a sheet is placed like any other child, with no tab and no entry in
  // pages_.
  if (!sheet) {
    TWinControl::InsertChild(child);
    return;
  }
  TWinControl::InsertChild(child);
  // Sheets are appended to pages_ and their tabs are added at the end, so a sheet's place in
  // pages_ matches its tab index.
  pages_.push_back(sheet);
  auto* tabs = static_cast<QTabWidget*>(Widget());
  switching_ = true;
  tabs->addTab(NativeWidget(sheet), vcl::ToQ(sheet->Caption()));
  tabs->setTabVisible(tabs->count() - 1, sheet->TabVisible());
  switching_ = false;
}

// Compared by address: a sheet being destroyed is no longer a TTabSheet when it leaves.
void TPageControl::RemoveChild(TControl* child) {
  auto it = std::find_if(pages_.begin(), pages_.end(),
                         [child](TTabSheet* p) { return static_cast<TControl*>(p) == child; });
  // pages_ is updated before the base class removes the child, so PageIndex and Pages stop
  // reporting the sheet as soon as its tab is gone.
  if (it != pages_.end()) {
    auto* tabs = static_cast<QTabWidget*>(Widget());
    switching_ = true;
    int index = tabs->indexOf(NativeWidget(child));
    if (index >= 0) tabs->removeTab(index);
    switching_ = false;
    pages_.erase(it);
  }
  TWinControl::RemoveChild(child);
}

int TPageControl::PageCount() const { return static_cast<int>(pages_.size()); }

TTabSheet* TPageControl::Pages(int index) const {
  // An out-of-range index gives nullptr, so SetActivePageIndex(-1) reaches SetActivePage with null
  // and changes nothing.
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

TTabSheet* TPageControl::ActivePage() const {
  auto* tabs = static_cast<QTabWidget*>(Widget());
  // dynamic_cast gives nullptr when the current page's control is not a TTabSheet.
  return dynamic_cast<TTabSheet*>(ControlOfWidget(tabs->currentWidget()));
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A null page, or a sheet that belongs to another page control, is ignored.
  if (!page || page->PageControl() != this) return;
  switching_ = true;
  static_cast<QTabWidget*>(Widget())->setCurrentWidget(NativeWidget(page));
  switching_ = false;
}

int TPageControl::ActivePageIndex() const {
  TTabSheet* page = ActivePage();
  return page ? page->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) { SetActivePage(Pages(index)); }

// ---- List view ----
void TListColumn::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (view_) view_->Rebuild();
}

void TListColumn::SetWidth(int width) {
  width_ = width;
  if (view_) view_->Rebuild();
}

// index_ is the column's position when it was added. Items, Clear and Rebuild work from the order
// in columns_.
TListColumn* TListColumns::Add() {
  columns_.push_back(std::make_unique<TListColumn>());
  TListColumn* c = columns_.back().get();
  c->view_ = view_;
  // Each change to a column, item or list requests a Rebuild, and Rebuild merges requests made
  // before the next dispatch into one.
  c->index_ = Count() - 1;
  if (view_) view_->Rebuild();
  return c;
}

TListColumn* TListColumns::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return columns_[static_cast<size_t>(index)].get();
}

void TListColumns::Clear() {
  columns_.clear();
  if (view_) view_->Rebuild();
}

void TListItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (view_) view_->Rebuild();
}

int TListItem::Index() const {
  if (!view_) return -1;
  // A linear search over the items, so it costs time in proportion to the number of items. A
  // detached item gives -1.
  const auto& items = view_->items_.items_;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == this) return static_cast<int>(i);
  return -1;
}

TListItem* TListItems::Add() {
  items_.push_back(std::make_unique<TListItem>());
  TListItem* item = items_.back().get();
  item->view_ = view_;
  if (view_) view_->Rebuild();
  return item;
}

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // erase destroys the item, because it is held by unique_ptr. Any TListItem* kept elsewhere then
  // points at freed memory.
  items_.erase(items_.begin() + index);
  if (view_) view_->Rebuild();
}

void TListItems::Clear() {
  items_.clear();
  if (view_) view_->Rebuild();
}

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner) {
  auto* tree = new QTreeWidget;
  tree->resize(250, 150);
  tree->setRootIsDecorated(false);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(tree);
  // Both containers know their view, so every Add, Delete, Clear or setter on them reaches
  // Rebuild.
  columns_.view_ = this;
  items_.view_ = this;
}

// Everything that knew the view is detached before the members are destroyed. From then on, the
// setters' view_ checks stop them from calling Rebuild on the dying view.
TListView::~TListView() {
  columns_.view_ = nullptr;
  items_.view_ = nullptr;
  for (auto& c : columns_.columns_) c->view_ = nullptr;
  for (auto& i : items_.items_) i->view_ = nullptr;
}

void TListView::SetGridLines(bool on) {
  gridLines_ = on;
  // Grid lines are shown as alternating row colours; gridLines_ keeps the setting that was asked
  // for.
  static_cast<QTreeWidget*>(Widget())->setAlternatingRowColors(on);
}

void TListView::RefreshItems() { Rebuild(); }

// Sub-items are plain strings, so the rows are rebuilt at the next dispatch after any change.
void TListView::Rebuild() {
  // Example: adding three columns and a hundred items in one handler queues only one rebuild.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // If the tree widget is destroyed before the queued call runs, alive becomes null and the call
  // returns without touching the view.
  QPointer<QWidget> alive(Widget());
  QMetaObject::invokeMethod(
      Widget(),
      [this, alive] {
        if (!alive) return;
        // The flag is cleared before the work starts, so a change made after this point queues a
        // fresh rebuild.
        rebuildPending_ = false;
        auto* tree = static_cast<QTreeWidget*>(Widget());
        QStringList headers;
        for (auto& c : columns_.columns_) headers << vcl::ToQ(c->Caption());
        // At least one column is kept, so a view with no columns still shows the item captions.
        tree->setColumnCount(std::max(1, static_cast<int>(headers.size())));
        tree->setHeaderLabels(headers);
        for (int i = 0; i < columns_.Count(); ++i) tree->setColumnWidth(i, columns_.Items(i)->Width());
        // Every row is recreated from items_, so any selection in the tree is lost on each
        // rebuild.
        tree->clear();
        for (auto& item : items_.items_) {
          QStringList cells;
          cells << vcl::ToQ(item->Caption());
          for (int s = 0; s < item->SubItems()->Count(); ++s) cells << vcl::ToQ(item->SubItems()->Strings(s));
          tree->addTopLevelItem(new QTreeWidgetItem(cells));
        }
      },
      Qt::QueuedConnection);
}
