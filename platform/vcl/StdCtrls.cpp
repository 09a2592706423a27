// Standard controls over Qt widgets, and the library's own text drawing for labels.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Internal.h"

// ---- Text drawing ----
namespace vcl {

// Turns the two other line-end forms into Qt's '\n'. The pair "\r\n" has to be replaced before a
// lone '\r', or "a\r\nb" would become "a\n\nb" and show an empty line between the two.
static QString DisplayText(const std::string& text) {
  QString s = ToQ(text);
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

// Sizes the text the way DrawText will lay it out. Measuring an empty caption as one space gives
// an empty label the height of one line instead of zero.
static QSize MeasureText(const TFont& font, const std::string& text, bool wordWrap, int maxWidth) {
  QFontMetrics fm(ToQFont(font));
  QString s = DisplayText(text.empty() ? std::string(" ") : text);
  if (wordWrap) {
    // The wrap width is at least 1, and the height of 100000 just leaves room for any number of
    // wrapped lines. The result is never lower than one line.
    QRect r =
        fm.boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000), Qt::TextExpandTabs | Qt::TextWordWrap, s);
    return QSize(r.width(), std::max(r.height(), fm.height()));
  }
  // Without wrapping: the widest line's advance and one cell height per line, as a canvas measures.
  QStringList lines = s.split('\n');
  int width = 0;
  for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
  // For example, three lines in a font with height 13 and line spacing 15 measure 13 + 2 * 15 = 43
  // pixels high.
  return QSize(width, fm.height() + (static_cast<int>(lines.size()) - 1) * fm.lineSpacing());
}

// Labels are measured again at every change of their font (its colour too), and many share font
// and caption: a measurement, which depends on the font's name, style and height and on the text,
// is kept. Per thread, and emptied when it grows large.
QSize TextSize(const TFont& font, const std::string& text, bool wordWrap, int maxWidth) {
  using Key = std::tuple<std::string, int, int, std::string, bool, int>;
  // The font's colour is not part of the key, so a colour-only change reuses the entry. maxWidth
  // is part of the key only when wrapping, so unwrapped measurements are shared by every width.
  thread_local std::map<Key, QSize> measured;
  Key key{font.Name(), int(font.Style()), font.Height(), text, wordWrap, wordWrap ? maxWidth : 0};
  if (const auto it = measured.find(key); it != measured.end()) return it->second;
  // The cache is emptied all at once at 4096 entries, and the new measurement then becomes its
  // first entry.
  if (measured.size() >= 4096) measured.clear();
  const QSize size = MeasureText(font, text, wordWrap, maxWidth);
  measured.emplace(std::move(key), size);
  return size;
}

void DrawText(QPainter& painter, const TFont& font, const QRect& rect, const std::string& text,
              TAlignment alignment, TTextLayout layout, bool wordWrap) {
  // Any alignment other than centre or right is drawn left-aligned, and any layout other than
  // centre or bottom is drawn top-aligned. The text passes through DisplayText, so its line breaks
  // match what MeasureText counted.
  int flags = Qt::TextExpandTabs;
  flags |= alignment == taCenter         ? Qt::AlignHCenter
           : alignment == taRightJustify ? Qt::AlignRight
                                         : Qt::AlignLeft;
  flags |= layout == tlCenter ? Qt::AlignVCenter : layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
  if (wordWrap) flags |= Qt::TextWordWrap;
  painter.setFont(ToQFont(font));
  painter.setPen(ToQColor(font.Color()));
  painter.drawText(rect, flags, DisplayText(text));
}

}  // namespace vcl

// ---- Item list ----
void TControlItems::CheckIndex(int index) const {
  // Valid indices run from 0 to Count() - 1, so on an empty list every index throws.
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TControlItems::Changed() {
  // Reports the change first and then resets appended_. Every change other than AddObject
  // therefore reaches a listener with -1, even though Changed() itself resets it only afterwards.
  if (OnChange) OnChange();
  appended_ = -1;
}

int TControlItems::AddObject(const std::string& s, TObject* object) {
  // appended_ names the new item only while OnChange runs. This lets the listener tell a plain
  // append from any other change, and it is back to -1 afterwards.
  items_.push_back({s, object});
  appended_ = Count() - 1;
  if (OnChange) OnChange();
  appended_ = -1;
  return Count() - 1;
}

void TControlItems::Insert(int index, const std::string& s) {
  // Unlike the other index checks, index == Count() is accepted and inserts at the end. That is
  // still reported as a general change, not as an append.
  if (index < 0 || index > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, Item{s, nullptr});
  Changed();
}

void TControlItems::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TControlItems::Clear() {
  // Clearing an empty list does not notify, so the control is not rebuilt for nothing.
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TControlItems::Exchange(int index1, int index2) {
  // Both indices are checked before anything is swapped, so a bad index leaves the list untouched.
  // Swapping an index with itself still notifies.
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

int TControlItems::IndexOf(const std::string& s) const {
  // Returns the first match in list order, so with duplicate texts the later ones are never found.
  for (int i = 0; i < Count(); ++i)
    if (SameText(items_[static_cast<size_t>(i)].text, s)) return i;
  return -1;
}

const std::string& TControlItems::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TControlItems::SetStrings(int index, const std::string& s) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].text = s;
  Changed();
}

TObject* TControlItems::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TControlItems::SetObjects(int index, TObject* object) {
  CheckIndex(index);
  // Only the texts are shown by the control, so changing an object reports no change.
  items_[static_cast<size_t>(index)].object = object;
}

void TControlItems::Assign(const TStringList& list) {
  // Replaces every item with the text and object at the same index of the source list. It notifies
  // once, even when both lists were empty.
  items_.clear();
  for (int i = 0; i < list.Count(); ++i) items_.push_back({list.Strings(i), list.Objects(i)});
  Changed();
}

void TControlItems::Assign(const TControlItems& other) {
  // Assigning a list to itself returns early without notifying.
  if (&other == this) return;
  items_ = other.items_;
  Changed();
}

// ---- Label ----
TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  auto* widget = new vcl::ControlWidget(this);
  // This default size only lasts until AdjustSize below, which with AutoSize on fits the label to
  // its empty caption, measured as one space.
  widget->resize(65, 17);
  SetWidget(widget);
  AdjustSize();
}

void TLabel::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  AdjustSize();
}

void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetLayout(TTextLayout layout) {
  layout_ = layout;
  Invalidate();
}

void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  Invalidate();
}

void TLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  AdjustSize();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustSize();
}

// An auto-sized label is as large as its text; a right-aligned one keeps its right edge.
void TLabel::AdjustSize() {
  // Without AutoSize the bounds stay as set, and only a repaint is needed.
  if (!autoSize_) {
    Invalidate();
    return;
  }
  // When wrapping, the current width is kept and only the height follows the text wrapped into
  // that width. Without wrapping, both sides follow the text.
  QSize s = vcl::TextSize(*Font(), Caption(), wordWrap_, Width());
  int width = wordWrap_ ? Width() : s.width();
  // Moving the left edge keeps the right edge in place. For example, Left 100 and Width 80 with a
  // new width of 50 give a new Left of 130.
  int left = alignment_ == taRightJustify && !wordWrap_ ? Left() + Width() - width : Left();
  SetBounds(left, Top(), width, s.height());
  Invalidate();
}

void TLabel::Paint(QPainter& painter) {
  QRect r = Widget()->rect();
  // The background is painted only when the label is opaque and its Color has been set; otherwise
  // the parent shows through.
  if (!transparent_ && ColorSet()) painter.fillRect(r, vcl::ToQColor(Color()));
  TFont font;
  // A copy of the font is greyed for a disabled label, so the label's own Font keeps its colour.
  font.Assign(Font());
  if (!Enabled()) font.SetColor(clGrayText);
  vcl::DrawText(painter, font, r, Caption(), alignment_, layout_, wordWrap_);
}

// ---- Static text ----
TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) {
  auto* widget = new vcl::ControlWidget(this);
  widget->resize(65, 17);
  SetWidget(widget);
  AdjustSize();
}

void TStaticText::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  AdjustSize();
}

void TStaticText::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TStaticText::SetBorderStyle(TStaticBorderStyle style) {
  borderStyle_ = style;
  AdjustSize();
}

void TStaticText::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustSize();
}

void TStaticText::SetTransparent(bool on) {
  transparent_ = on;
  Invalidate();
}

void TStaticText::FontChanged() {
  TControl::FontChanged();
  AdjustSize();
}

// An auto-sized static text is as large as its text; a right-aligned one keeps its right edge.
void TStaticText::AdjustSize() {
  if (autoSize_) {
    // Any border takes 2 pixels on each side. For example, a 40×13 text with a single border gives
    // a 44×17 control.
    int border = borderStyle_ == sbsNone ? 0 : 2;
    QSize s = vcl::TextSize(*Font(), Caption(), false, 0);
    const int width = s.width() + 2 * border;
    // Unlike TLabel, the text is never wrapped here, so right alignment always keeps the right
    // edge.
    const int left = alignment_ == taRightJustify ? Left() + Width() - width : Left();
    SetBounds(left, Top(), width, s.height() + 2 * border);
  }
  // The repaint also runs when AutoSize is off, so a border or caption change still shows.
  Invalidate();
}

void TStaticText::Paint(QPainter& painter) {
  QRect r = Widget()->rect();
  if (!transparent_) painter.fillRect(r, vcl::ToQColor(Color()));
  if (borderStyle_ != sbsNone) {
    painter.setPen(vcl::ToQColor(borderStyle_ == sbsSunken ? clBtnShadow : clWindowFrame));
    // The frame's rectangle is shrunk by one pixel because drawRect reaches one pixel past its
    // right and bottom edge. The text is then inset by 2 pixels, the same border that AdjustSize
    // allowed for.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(2, 2, -2, -2);
  }
  vcl::DrawText(painter, *Font(), r, Caption(), alignment_, tlTop, false);
}

// ---- Button ----
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  auto* button = new QPushButton;
  button->resize(75, 25);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(button);
  SetTabStop(true);
  // Qt emits clicked for keyboard activation as well as for mouse clicks, so both reach Click.
  QObject::connect(button, &QPushButton::clicked, button, [this] { vcl::Guarded([this] { Click(); }); });
}

void TButton::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  static_cast<QPushButton*>(Widget())->setText(vcl::ToQ(caption));
}

void TButton::SetDefault(bool on) {
  default_ = on;
  static_cast<QPushButton*>(Widget())->setDefault(on);
}

void TButton::Click() {
  // A modal result of 0 leaves the form alone. Otherwise only the nearest enclosing TForm gets the
  // result, and this happens before the OnClick handlers in TControl::Click run.
  if (modalResult_ != 0) {
    for (TControl* p = Parent(); p; p = p->Parent())
      if (auto* form = dynamic_cast<TForm*>(p)) {
        form->SetModalResult(modalResult_);
        break;
      }
  }
  TControl::Click();
}

// ---- Edit ----
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  auto* edit = new QLineEdit;
  edit->resize(121, 21);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(edit);
  SetTabStop(true);
  SetColor(clWindow);
  // textChanged is also emitted when the program sets text that differs from the current text,
  // which is why SetCaption fires OnChange.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this] {
    vcl::Guarded([this] {
      if (OnChange) OnChange(this);
    });
  });
}

// Read back from the line edit, so it includes the operator's typing.
std::string TEdit::Caption() const { return vcl::FromQ(static_cast<QLineEdit*>(Widget())->text()); }

// A text the program sets shows from its start, as the native edit does: the toolkit's edit would put
// the cursor after the text and show its end. In the edit that holds the keyboard it is selected, so
// that the operator's next entry replaces it.
void TEdit::SetCaption(const std::string& text) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setText(vcl::ToQ(text));
  if (vcl::KeyboardHolderWithin(edit))
    edit->selectAll();
  else
    edit->setCursorPosition(0);
}

void TEdit::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  static_cast<QLineEdit*>(Widget())->setFrame(style != bsNone);
}

bool TEdit::ReadOnly() const { return static_cast<QLineEdit*>(Widget())->isReadOnly(); }
void TEdit::SetReadOnly(bool on) { static_cast<QLineEdit*>(Widget())->setReadOnly(on); }
int TEdit::MaxLength() const {
  int n = static_cast<QLineEdit*>(Widget())->maxLength();
  // 32767 is the line edit's default limit. It reads as 0, "no limit", and setting 0 or a negative
  // value restores it. For example, SetMaxLength(0) stores 32767 and MaxLength() then reports 0.
  return n == 32767 ? 0 : n;
}
void TEdit::SetMaxLength(int length) {
  static_cast<QLineEdit*>(Widget())->setMaxLength(length <= 0 ? 32767 : length);
}
void TEdit::SelectAll() { static_cast<QLineEdit*>(Widget())->selectAll(); }

void TEdit::SetColor(TColor color) {
  TControl::SetColor(color);
  QPalette pal = Widget()->palette();
  // The line edit paints its field with the palette's Base role, so Color is shown there.
  pal.setColor(QPalette::Base, vcl::ToQColor(color));
  Widget()->setPalette(pal);
}

void TEdit::FontChanged() {
  TControl::FontChanged();
  SetColor(Color());
}

// ---- Check box ----
TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* box = new QCheckBox;
  box->resize(97, 17);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(box);
  SetTabStop(true);
  // toggled is also emitted when SetChecked changes the state, so setting Checked in code fires
  // OnClick. Setting the same state again emits nothing.
  QObject::connect(box, &QCheckBox::toggled, box, [this](bool) { vcl::Guarded([this] { Click(); }); });
}

void TCheckBox::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  static_cast<QCheckBox*>(Widget())->setText(vcl::ToQ(caption));
}

bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool checked) { static_cast<QCheckBox*>(Widget())->setChecked(checked); }

// ---- Radio button ----
TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  auto* radio = new QRadioButton;
  radio->resize(113, 17);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(radio);
  SetTabStop(true);
  QObject::connect(radio, &QRadioButton::toggled, radio, [this](bool on) {
    // In an exclusive set, the button that is turned off emits toggled(false). Reacting only to
    // true gives one Click per change instead of two.
    if (on) vcl::Guarded([this] { Click(); });
  });
}

void TRadioButton::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  static_cast<QRadioButton*>(Widget())->setText(vcl::ToQ(caption));
}

bool TRadioButton::Checked() const { return static_cast<QRadioButton*>(Widget())->isChecked(); }

void TRadioButton::SetChecked(bool checked) {
  auto* radio = static_cast<QRadioButton*>(Widget());
  // Checking a button, or unchecking one that is already unchecked, needs no special handling.
  if (checked || !radio->isChecked()) {
    radio->setChecked(checked);
    return;
  }
  // The checked button of an exclusive set can only be cleared with the exclusion off.
  radio->setAutoExclusive(false);
  radio->setChecked(false);
  radio->setAutoExclusive(true);
}

// ---- Group box ----
TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* box = new QGroupBox;
  // No tab stop is set; a group box only holds other controls.
  box->resize(185, 105);
  SetWidget(box);
}

void TGroupBox::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  static_cast<QGroupBox*>(Widget())->setTitle(vcl::ToQ(caption));
}

// ---- Combo box ----
TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* combo = new QComboBox;
  combo->resize(145, 21);
  // The combo starts editable, matching the default csDropDown style. NoInsert keeps Enter from
  // adding the typed text to the list.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(combo);
  SetTabStop(true);
  items_.OnChange = [this] { SyncItems(); };
  // activated is emitted only for the operator's choice, so SetItemIndex fires none of these
  // events. OnClick runs first, and OnSelect, when set, takes the place of OnChange.
  QObject::connect(combo, &QComboBox::activated, combo, [this](int) {
    vcl::Guarded([this] {
      if (OnClick) OnClick(this);
      if (OnSelect)
        OnSelect(this);
      else if (OnChange)
        OnChange(this);
    });
  });
  // textEdited is emitted only for typing, not for setEditText.
  QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [this](const QString&) {
    vcl::Guarded([this] {
      if (OnChange) OnChange(this);
    });
  });
}

// The callback holds this, so it is dropped before the control is destroyed.
TComboBox::~TComboBox() { items_.OnChange = nullptr; }

void TComboBox::SyncItems() {
  auto* combo = static_cast<QComboBox*>(Widget());
  syncing_ = true;
  // With signals blocked, rebuilding the list fires neither activated nor text events.
  QSignalBlocker block(combo);
  int appended = VclInternals::AppendedIndex(&items_);
  // Only one row is added when the new item follows directly after the rows the combo already
  // shows. Anything else rebuilds the whole list.
  if (appended >= 0 && appended == combo->count()) {
    int index = combo->currentIndex();
    combo->addItem(vcl::ToQ(items_.Strings(appended)));
    combo->setCurrentIndex(index);  // adding selects nothing
  } else {
    // On a rebuild, the index is kept by number while it is still in range. For example, with five
    // items and index 4, after Delete(0) the index 4 is not below the new count of 4, so it
    // becomes -1. The edit text is restored, because clearing the list would otherwise change it.
    int index = combo->currentIndex();
    QString text = combo->currentText();
    combo->clear();
    for (int i = 0; i < items_.Count(); ++i) combo->addItem(vcl::ToQ(items_.Strings(i)));
    combo->setCurrentIndex(index < items_.Count() ? index : -1);
    if (combo->isEditable()) combo->setEditText(text);
  }
  syncing_ = false;
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  auto* combo = static_cast<QComboBox*>(Widget());
  QSignalBlocker block(combo);
  // An index that is out of range selects nothing, and the edit text is then emptied so no old
  // text stays shown.
  combo->setCurrentIndex(index >= 0 && index < items_.Count() ? index : -1);
  if (combo->currentIndex() < 0 && combo->isEditable()) combo->setEditText(QString());
}

std::string TComboBox::Caption() const {
  return vcl::FromQ(static_cast<QComboBox*>(Widget())->currentText());
}

void TComboBox::SetCaption(const std::string& text) {
  auto* combo = static_cast<QComboBox*>(Widget());
  QSignalBlocker block(combo);
  if (combo->isEditable()) {
    combo->setEditText(vcl::ToQ(text));
    if (vcl::KeyboardHolderWithin(combo)) combo->lineEdit()->selectAll();  // as in an edit
  } else {
    // A non-editable combo can only show its items, so the text selects the first item that
    // matches ignoring ASCII case, or none (-1).
    combo->setCurrentIndex(items_.IndexOf(text));
  }
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  auto* combo = static_cast<QComboBox*>(Widget());
  // Only csDropDownList is non-editable; csSimple is treated like csDropDown. The early return
  // avoids replacing the line edit when editability does not change.
  bool editable = style != csDropDownList;
  if (editable == combo->isEditable()) return;
  QSignalBlocker block(combo);
  combo->setEditable(editable);  // a new line edit each time it becomes editable
  if (editable) {
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The connection made in the constructor belonged to the previous line edit, so it is made
    // again for the new one.
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [this](const QString&) {
      vcl::Guarded([this] {
        if (OnChange) OnChange(this);
      });
    });
  }
}

int TComboBox::DropDownCount() const { return static_cast<QComboBox*>(Widget())->maxVisibleItems(); }
// The drop-down count is the number of rows the popup shows before it scrolls.
void TComboBox::SetDropDownCount(int count) { static_cast<QComboBox*>(Widget())->setMaxVisibleItems(count); }

// ---- List box ----
namespace {

// Paints the rows of owner-drawn list boxes through the list box's DrawItem.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(TCustomListBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Lists that are not owner-drawn are painted by Qt's default delegate.
    if (!VclInternals::OwnerDrawn(box_)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    vcl::Guarded([&] {
      VclInternals::DrawListItem(box_, *painter, index.row(), option.rect,
                                 option.state & QStyle::State_Selected);
    });
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!VclInternals::OwnerDrawn(box_)) return QStyledItemDelegate::sizeHint(option, index);
    // Owner-drawn rows all get ItemHeight. Because the list uses uniform item sizes, Qt takes one
    // row's size for all rows.
    return QSize(option.rect.width(), VclInternals::ItemHeight(box_));
  }

 private:
  TCustomListBox* box_;
};

}  // namespace

TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner), canvas_(new TCanvas) {
  auto* list = new QListWidget;
  list->resize(121, 97);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate is parented to the list, so it is deleted with it.
  list->setItemDelegate(new OwnerDrawDelegate(this, list));
  VclInternals::SetClickFromMouse(this, false);
  SetWidget(list);
  VclInternals::AddInputWidget(this, list->viewport());
  SetTabStop(true);
  SetColor(clWindow);
  items_.OnChange = [this] { SyncItems(); };
  // currentRowChanged is also emitted for changes made in code, so settingIndex_ keeps SyncItems
  // and SetItemIndex from firing Click.
  QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int) {
    if (!settingIndex_) vcl::Guarded([this] { Click(); });
  });
}

TCustomListBox::~TCustomListBox() { items_.OnChange = nullptr; }

void TCustomListBox::Click() { TControl::Click(); }

void TCustomListBox::SyncItems() {
  auto* list = static_cast<QListWidget*>(Widget());
  // Clearing and refilling the list moves the current row. The flag keeps those moves from
  // reaching the operator's OnClick.
  settingIndex_ = true;
  int appended = VclInternals::AppendedIndex(&items_);
  // An append adds one row and leaves the current row as it was. A rebuild keeps the row by
  // number, or -1 once it is out of range.
  if (appended >= 0 && appended == list->count()) {
    list->addItem(vcl::ToQ(items_.Strings(appended)));
  } else {
    int row = list->currentRow();
    list->clear();
    for (int i = 0; i < items_.Count(); ++i) list->addItem(vcl::ToQ(items_.Strings(i)));
    list->setCurrentRow(row < items_.Count() ? row : -1);
  }
  settingIndex_ = false;
}

int TCustomListBox::ItemIndex() const { return static_cast<QListWidget*>(Widget())->currentRow(); }

void TCustomListBox::SetItemIndex(int index) {
  auto* list = static_cast<QListWidget*>(Widget());
  settingIndex_ = true;
  if (index >= 0 && index < items_.Count()) {
    list->setCurrentRow(index);
  } else {
    // Clearing the current row alone can leave a row highlighted, so the selection is cleared too.
    list->setCurrentRow(-1);
    list->clearSelection();
  }
  settingIndex_ = false;
}

void TCustomListBox::SetStyle(TListBoxStyle style) {
  style_ = style;
  // doItemsLayout makes the list ask the delegate for row sizes again, so the new style takes
  // effect.
  static_cast<QListWidget*>(Widget())->doItemsLayout();
  Invalidate();
}

void TCustomListBox::SetItemHeight(int height) {
  // A height of zero or less is ignored and the old height stays.
  if (height <= 0) return;
  itemHeight_ = height;
  static_cast<QListWidget*>(Widget())->doItemsLayout();
  Invalidate();
}

int TCustomListBox::TopIndex() const {
  auto* list = static_cast<QListWidget*>(Widget());
  // The row under the viewport point (1,1) is the first visible one. An empty list, or no row
  // there, reports 0.
  QListWidgetItem* item = list->itemAt(1, 1);
  return item ? list->row(item) : 0;
}

void TCustomListBox::SetTopIndex(int index) {
  auto* list = static_cast<QListWidget*>(Widget());
  // An index with no item leaves the scroll position as it is.
  if (QListWidgetItem* item = list->item(index)) list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  static_cast<QListWidget*>(Widget())->setFrameShape(style == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TCustomListBox::SetColor(TColor color) {
  TControl::SetColor(color);
  QPalette pal = Widget()->palette();
  pal.setColor(QPalette::Base, vcl::ToQColor(color));
  Widget()->setPalette(pal);
}

void TCustomListBox::FontChanged() {
  TControl::FontChanged();
  SetColor(Color());
}

TRect TCustomListBox::ItemRect(int index) const {
  auto* list = static_cast<QListWidget*>(Widget());
  QListWidgetItem* item = list->item(index);
  if (!item) return TRect();
  QRect r = list->visualItemRect(item);
  // QRect's right and bottom are inclusive, while TRect's are one past the edge. For example, a
  // row at top 16 with height 16 has bottom 31 and becomes Bottom 32.
  return TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

int TCustomListBox::ItemAtPos(const TPoint& pos, bool existing) const {
  auto* list = static_cast<QListWidget*>(Widget());
  QListWidgetItem* item = list->itemAt(pos.X, pos.Y);
  if (item) return list->row(item);
  // When no item is at the point, existing asks for -1; otherwise the answer is Count(), the index
  // just past the last item.
  return existing ? -1 : items_.Count();
}

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  // A handler replaces the default drawing entirely.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  // The default fills the row with the canvas brush and writes the text 2 pixels in from the left.
  canvas_->FillRect(rect);
  if (index >= 0 && index < items_.Count()) canvas_->TextOut(rect.Left + 2, rect.Top, items_.Strings(index));
}

// Prepares the canvas as the class library does (brush and font of the row's state) and draws one row.
void VclInternals::DrawListItem(TCustomListBox* box, QPainter& painter, int index, const QRect& rect,
                                bool selected) {
  // The canvas draws through the view's painter only for this one row. It is unbound again both
  // after a normal return and before an exception is passed on, so it never keeps the painter
  // beyond the call.
  TCanvas* canvas = box->canvas_.get();
  TRect r(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
  BindCanvas(canvas, &painter, r);
  canvas->Font()->Assign(box->Font());
  // A selected row gets the highlight colours. The pen keeps the box's own font colour, because it
  // is set from the box's font and not from the canvas font, which has been changed to the
  // highlight text colour.
  canvas->Brush()->SetColor(selected ? clHighlight : box->Color());
  if (selected) canvas->Font()->SetColor(clHighlightText);
  canvas->Pen()->SetColor(box->Font()->Color());
  // The selected row is also reported as focused, because only one row can be selected.
  TOwnerDrawState state = selected ? (odSelected | odFocused) : 0;
  if (!box->Enabled()) state |= odDisabled;
  try {
    box->DrawItem(index, r, state);
  } catch (...) {
    BindCanvas(canvas, nullptr, TRect());
    throw;
  }
  BindCanvas(canvas, nullptr, TRect());
}

// ---- Check list box ----
bool TCheckListBox::Checked(int index) const {
  // Indices past the stored flags read as unchecked. Flags are only stored once SetChecked reaches
  // them.
  return index >= 0 && static_cast<size_t>(index) < checked_.size() && checked_[static_cast<size_t>(index)];
}

void TCheckListBox::SetChecked(int index, bool checked) {
  if (index < 0 || index >= Count()) return;
  // The flags grow only up to the index being set, and an index outside the items is ignored.
  if (checked_.size() <= static_cast<size_t>(index)) checked_.resize(static_cast<size_t>(index) + 1, false);
  checked_[static_cast<size_t>(index)] = checked;
  Invalidate();
}
