// DisplayBase and StdDisplay: construction, texts, band bar, markers and symbols.
#include "display/Display.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "display/DirectXBase.h"
#include "display/Imagebase.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "base/Globals.h"
#include "base/Guard.h"
#include "base/Log.h"
#include "base/RangeDef.h"

// Looked up under Images in the program folder when each MarkerBase is made; changing it affects
// only markers made afterwards.
std::string MarkerTextureName = "Cursor002.tga";

namespace {

std::string ImagesPath(const std::string& file) {
  // The folder is used as a prefix as it stands, so it must end with a separator. For example,
  // "Cursor002.tga" becomes folder + "Images\Cursor002.tga" before PlatformPath.
  const std::string folder = ProgramFolder.empty() ? GetProgramFolder() : ProgramFolder;
  return PlatformPath(folder + "Images\\" + file);
}

ZSprite* NewSprite(scene::Device* device) {
  return Guarded("Fehler 'new Sprite' !", [&] { return new ZSprite(device); });
}

// The line object of a display seen as a sink of the vertex generators.
class SceneLineSink : public display::LineSink {
 public:
  // A null line is allowed: Draw and SetWidth then do nothing, and GetWidth reports 1.0.
  explicit SceneLineSink(scene::Line* line) : line_(line) {}
  void SetWidth(float width) override {
    if (line_) line_->SetWidth(width);
  }
  float GetWidth() const override { return line_ ? line_->GetWidth() : 1.0f; }
  void Draw(const display::Vec2* points, int count, uint32_t argb) override {
    if (line_) line_->Draw(points, count, argb);
  }

 private:
  scene::Line* line_;
};

// Passed to BuildMinMaxColors to turn hue, saturation and value into a colour.
int HsvOfImaging(double hue, double saturation, double value) {
  return HSVToColor(HSVColor{hue, saturation, value});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Markers and symbols

MarkerBase::MarkerBase(scene::Device* device) {
  // The marker texture is scaled to 32 × 32 and centred, so Position marks its middle. A new
  // marker stays hidden until Visible is set.
  Sprite = NewSprite(device);
  Sprite->LoadTexture(ImagesPath(MarkerTextureName), true, 32, 32);
  SetColor(0xFFFF00, 160);
  Visible = 0;
}

MarkerBase::~MarkerBase() { delete Sprite; }

void MarkerBase::SetPosition(float x, float y) { Sprite->Position = {x, y, 0.0f}; }

void MarkerBase::SetColor(TColorValue colour, uint8_t alpha) { Sprite->SetColor(colour, alpha); }

void MarkerBase::Draw() {
  if (Visible) Sprite->Draw();
}

MarkerListBase::~MarkerListBase() { Clear(); }

// Returns the new marker's index, which AddMarker passes to Get. The list owns each marker and
// frees it in Clear.
int MarkerListBase::Add(scene::Device* device, float x, float y) {
  auto* marker = new MarkerBase(device);
  marker->SetPosition(x, y);
  items_.push_back(marker);
  return int(items_.size()) - 1;
}

// The index is unsigned, so -1 passed in becomes a huge value and also gives null.
MarkerBase* MarkerListBase::Get(unsigned index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

void MarkerListBase::Clear() {
  for (auto* marker : items_) delete marker;
  items_.clear();
}

void MarkerListBase::DrawAll() {
  for (auto* marker : items_) marker->Draw();
}

DisplaySymbolBase::DisplaySymbolBase(scene::Device* device) : Device(device) { Sprite = NewSprite(device); }

DisplaySymbolBase::~DisplaySymbolBase() { delete Sprite; }

// Loading also hides the symbol; it appears through StartFade or by setting Visible.
void DisplaySymbolBase::Load(const std::string& file, TColorValue colour, uint8_t alpha, int width,
                             int height) {
  Sprite->LoadTexture(ImagesPath(file), true, width, height);
  SetColor(colour, alpha);
  Visible = 0;
}

void DisplaySymbolBase::SetPosition(float x, float y) { Sprite->Position = {x, y, 0.0f}; }

void DisplaySymbolBase::SetColor(TColorValue colour, uint8_t alpha) {
  Sprite->SetColor(colour, alpha);
  // The base colour is kept because a fade reapplies it with a new alpha on each Draw.
  Color = colour;
}

void DisplaySymbolBase::StartFade(double seconds) {
  FadeDuration = seconds;
  Fading = 1;
  Visible = 1;
  // The start is taken from the same performance clock Draw reads, so elapsed time is their
  // difference in seconds.
  FadeStart = double(GetPerformanceSeconds());
}

void DisplaySymbolBase::Draw() {
  if (!Visible) return;
  if (Fading) {
    const int alpha = FadeAlpha(double(GetPerformanceSeconds()) - FadeStart, FadeDuration);
    // A negative alpha from FadeAlpha ends the fade: the symbol is hidden and not drawn in that
    // frame.
    if (alpha < 0) {
      Fading = 0;
      Visible = 0;
      return;
    }
    SetColor(Color, uint8_t(alpha));
  }
  Sprite->Draw();
}

DisplaySymbolList::DisplaySymbolList(scene::Device* device) : Device(device) {}

// Owns every symbol, including those handed in through Add.
DisplaySymbolList::~DisplaySymbolList() {
  for (auto* symbol : items_) delete symbol;
}

DisplaySymbolBase* DisplaySymbolList::AddSymbol(const std::string& file, TColorValue colour, uint8_t alpha,
                                                int width, int height) {
  auto* symbol = new DisplaySymbolBase(Device);
  symbol->Load(file, colour, alpha, width, height);
  items_.push_back(symbol);
  return symbol;
}

void DisplaySymbolList::Add(DisplaySymbolBase* symbol) {
  if (symbol) items_.push_back(symbol);
}

DisplaySymbolBase* DisplaySymbolList::Get(int index) const {
  return index >= 0 && index < int(items_.size()) ? items_[index] : nullptr;
}

void DisplaySymbolList::StartFade(int index, double seconds) {
  if (DisplaySymbolBase* symbol = Get(index)) symbol->StartFade(seconds);
}

void DisplaySymbolList::DrawAll() {
  if (!DrawEnabled) return;
  for (auto* symbol : items_) symbol->Draw();
}

// ---------------------------------------------------------------------------------------------
// DisplayBase

DisplayBase::DisplayBase(ZXBase* xbase, int width, int height) {
  Guarded("DisplayBase::DisplayBase", [&] {
    XBase = xbase;
    Width = width;
    Height = height;
    ViewPort = {0, 0, width, height};
    // The line object exists only when the scene already has a device. The sink is always made,
    // possibly over a null line, so Lines() can always be used.
    if (scene::Device* device = SceneDevice()) Line = std::make_unique<scene::Line>(*device);
    sink_ = std::make_unique<SceneLineSink>(Line.get());
    if (Application) Application->ProcessMessages();
  });
}

DisplayBase::~DisplayBase() { XBase = nullptr; }

scene::Device* DisplayBase::SceneDevice() const { return XBase ? XBase->Device : nullptr; }

display::LineSink& DisplayBase::Lines() { return *sink_; }

// Right and bottom are edges, not sizes. For example, x = 10 and width 100 give left 10 and right
// 110.
void DisplayBase::SetPosition(int x, int y, int width, int height) {
  ViewPort = {x, y, x + width, y + height};
}

display::PlotGeometry DisplayBase::Geometry() const {
  display::PlotGeometry g;
  g.Left = ViewPort.left;
  g.Top = ViewPort.top;
  g.Right = ViewPort.right;
  g.Bottom = ViewPort.bottom;
  g.MarginTop = MarginTop;
  g.MarginBottom = MarginBottom;
  return g;
}

bool DisplayBase::Render() {
  return Guarded("DisplayBase::Render", [&] {
    if (!Visible) return true;
    if (!SceneDevice() || Width < 1 || Height < 1) return false;
    // Make the line and a fresh sink over it, so that later frames use the device's line object.
    if (!Line) {  // the scene got its device after this display was made
      Line = std::make_unique<scene::Line>(*SceneDevice());
      sink_ = std::make_unique<SceneLineSink>(Line.get());
    }
    // Only stored in the scene; it takes effect at the next ZXBase::Clear, which BeginScene runs.
    XBase->SetClearColor(BgColor);
    Line->SetWidth(GridWidth);
    Line->SetAntialias(true);
    Line->SetGLLines(true);
    const display::PlotGeometry g = Geometry();
    // No window messages run between the grid lines: an event run mid-frame could free this display.
    display::DrawGrid(g, GridDivX, GridDivY, D_RGBA(GridColor, GridAlpha), Lines());
    if (ShowFrame) display::DrawFrame(g, D_RGBA(TextColor, 255), Lines());
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// StdDisplay: construction and texts

StdDisplay::StdDisplay(ZXBase* xbase, int width, int height) : DisplayBase(xbase, width, height) {
  Guarded("StdDisplay::StdDisplay", [&] {
    // Margins of 30 at top and bottom keep room for the labels. CreateRangeBar later raises the
    // top margin to 60.
    BarAlpha = 127.0f;
    MarginTop = 30;
    MarginBottom = 30;
    scene::Device* device = SceneDevice();
    Markers = new MarkerListBase();
    CenterMarker = new MarkerBase(device);
    ShowCenterMarker = 0;
    Symbols = new DisplaySymbolList(device);
    // Loads DisplaySymbol001.tga to DisplaySymbol008.tga at 100 × 128. All eight start hidden at
    // the same point, left + 100 and top + 150.
    for (int i = 1; i <= 8; ++i) {
      const std::string name = "DisplaySymbol00" + std::to_string(i) + ".tga";
      DisplaySymbolBase* symbol = Symbols->AddSymbol(name, 0xFFFFFF, 255, 100, 128);
      symbol->SetPosition(float(ViewPort.left + 100), float(ViewPort.top + 150));
    }
    ExtraBuffers.fill(nullptr);
    InitMinMax();
    if (Application) Application->ProcessMessages();
    Commands = new GraphCommandList();
    ClampToPlot = 0;
    MobilV2Mode = 0;
    // Runs last; it returns early when RenderWindow is null, so the labels may be absent.
    CreateTexts();
  });
}

StdDisplay::~StdDisplay() {
  Guarded("StdDisplay::~StdDisplay", [&] {
    // DeleteTexts frees only the bottom three labels, so the title label is freed separately next.
    // The buffer pointers are only set to null here, not deleted.
    DeleteTexts();
    delete LabelTitle;
    delete Commands;
    WaterBitmap.reset();
    delete RangeBar;
    delete Symbols;
    delete CenterMarker;
    delete Markers;
    DataBuffer = nullptr;
    WaterBuffer = nullptr;
    DigBuffer = nullptr;
    DigWaterBuffer = nullptr;
  });
}

display::Vec2* StdDisplay::Scratch() {
  std::vector<display::Vec2>& scratch = Vertices[0];
  // The scratch array only grows and never shrinks. The returned pointer stays valid until
  // Vertices[0] is resized again.
  if (scratch.size() < size_t(display::ScratchPoints)) scratch.resize(display::ScratchPoints);
  return scratch.data();
}

void StdDisplay::SetUnit(const std::string& unit) {
  {
    // The lock is released before GenerateText, which takes the same non-recursive mutex and would
    // otherwise block forever.
    std::lock_guard<std::mutex> hold(textLock_);
    Unit = unit;
  }
  GenerateText();
}

void StdDisplay::SetTitle(const std::string& title) {
  std::lock_guard<std::mutex> hold(textLock_);
  TextTitle = title;
}

void StdDisplay::GenerateText() {
  Guarded("StdDisplay::GenerateText", [&] {
    std::lock_guard<std::mutex> hold(textLock_);
    // After CustomText, the generated texts no longer replace the custom ones.
    if (TextsFrozen) return;
    if (!DataBuffer) {
      TextLeft = TextRight = TextCenter = "";
      return;
    }
    const double start = DataBuffer->Start.load(std::memory_order_relaxed);
    const double stop = DataBuffer->Stop.load(std::memory_order_relaxed);
    // The buffer values are divided by a million. For example, start 100,000,000 and stop
    // 108,000,000 give 100.000, 108.000 and a centre of 104.000.
    TextLeft = FormatFloat("0.000", start / 1000000.0);
    TextRight = FormatFloat("0.000", stop / 1000000.0);
    TextCenter = FormatFloat("0.000", (start + (stop - start) * 0.5) / 1000000.0);
    if (Dims) {
      TextLeft += " " + Unit;
      TextRight += " " + Unit;
      TextCenter += " " + Unit;
    }
  });
}

void StdDisplay::CustomText(const std::string& left, const std::string& center, const std::string& right) {
  std::lock_guard<std::mutex> hold(textLock_);
  // Sets TextsFrozen, so later GenerateText calls keep these texts.
  TextLeft = left;
  TextCenter = center;
  TextRight = right;
  TextsFrozen = 1;
}

std::array<std::string, 4> StdDisplay::Texts() const {
  std::lock_guard<std::mutex> hold(textLock_);
  // The four texts are copied under the lock, so a reader never sees half of an update made on
  // another thread.
  return {TextLeft, TextCenter, TextRight, TextTitle};
}

// Labels sit on the render window but belong to the display, so that either may go first.
void StdDisplay::CreateTexts() {
  if (!RenderWindow) return;
  auto make = [&](DisplayText*& label, int anchor, const std::string& text) {
    if (label) return;
    label = new DisplayText(RenderWindow, TextColor, BgColor, 16.0, anchor);
    // The label is created on the window but then removed from its component list, so the window
    // never frees it.
    RenderWindow->RemoveComponent(label);
    label->SetCaption(text);
  };
  const auto texts = Texts();
  // Each make call does nothing for a label that already exists, so CreateTexts may run again
  // without duplicating labels.
  make(LabelLeft, 0, texts[0]);
  make(LabelRight, 1, texts[2]);
  make(LabelCenter, 2, texts[1]);
  make(LabelTitle, 0, texts[3]);
}

void StdDisplay::ShowTexts() {
  textsShown_ = true;
  PushTexts();
}

void StdDisplay::HideTexts() {
  textsShown_ = false;
  for (DisplayText* label : {LabelLeft, LabelRight, LabelCenter, LabelTitle})
    if (label) label->Hide();
}

void StdDisplay::DeleteTexts() {
  delete LabelLeft;
  delete LabelRight;
  delete LabelCenter;
  LabelLeft = LabelRight = LabelCenter = nullptr;
}

void StdDisplay::PlaceTexts() {
  // For example, bottom 600 with MarginBottom 30 puts the bottom labels at y 574. The title sits 2
  // pixels above the viewport.
  const int y = ViewPort.bottom - MarginBottom + 4;
  auto anchor = [](DisplayText* label, int x, int top, TAlignment alignment) {
    if (!label) return;
    label->X = x;
    label->Y = top;
    label->SetAlignment(alignment);
  };
  anchor(LabelLeft, ViewPort.left, y, taLeftJustify);
  anchor(LabelRight, ViewPort.right, y, taRightJustify);
  anchor(LabelCenter, ViewPort.left + (ViewPort.right - ViewPort.left) / 2, y, taCenter);
  anchor(LabelTitle, ViewPort.left, ViewPort.top - 2, taCenter);
  // Placement enables the fitting path in FitTexts, and PushTexts(true) refits at once.
  textsPlaced_ = true;
  PushTexts(true);
}

void StdDisplay::LabelZoomWindow(const std::string& picture) {
  windowPicture_ = picture;
  // Clearing the remembered window makes the next FollowZoomWindow relabel even if the zoom is
  // unchanged.
  labelledWindow_ = {};
}

void StdDisplay::FollowZoomWindow() {
  if (windowPicture_.empty()) return;
  LabelledWindow w;
  w.buffer = DigBuffer.load();
  if (!w.buffer || w.buffer->Count == 0) return;
  w.from = ZoomStart.load();
  w.to = ZoomEnd.load();
  w.start = w.buffer->Start.load(std::memory_order_relaxed);
  w.stop = w.buffer->Stop.load(std::memory_order_relaxed);
  w.count = w.buffer->Count;
  if (w == labelledWindow_) return;
  labelledWindow_ = w;
  // For example, start 100e6, stop 110e6 and 1000 points give 10,000 per point. A zoom from 200 to
  // 400 then labels 102, 103 and 104 after division by a million.
  const double hzPerPoint = (w.stop - w.start) / w.count;
  const double first = w.start + w.from * hzPerPoint, last = w.start + w.to * hzPerPoint;
  std::lock_guard<std::mutex> hold(textLock_);
  TextLeft = FormatFloat(windowPicture_, first / 1e6);
  TextCenter = FormatFloat(windowPicture_, (first + (last - first) * 0.5) / 1e6);
  TextRight = FormatFloat(windowPicture_, last / 1e6);
}

// The labels show the display's texts in its colours. They are placed and fitted again when asked,
// when a text changed or when the window took another size: a label's width follows its text, and a
// right or centred label keeps its anchor. A label without text is not shown: its empty box would
// cover what lies under it (a neighbouring display's title).
void StdDisplay::PushTexts(bool placeAll) {
  FollowZoomWindow();
  const auto texts = Texts();
  const TWinControl* window = LabelLeft ? LabelLeft->Parent() : nullptr;
  const int width = window ? window->Width() : 0, height = window ? window->Height() : 0;
  // Refitting runs only when forced, when the texts changed or when the window size changed.
  // Colours and visibility below are checked on every call.
  if (placeAll || texts != fittedTexts_ || width != fittedWidth_ || height != fittedHeight_) {
    FitTexts(texts);
    fittedTexts_ = texts;
    fittedWidth_ = width;
    fittedHeight_ = height;
  }
  for (DisplayText* label : {LabelLeft, LabelRight, LabelCenter, LabelTitle}) {
    if (!label) continue;
    if (label->Font()->Color() != TextColor) label->Font()->SetColor(TextColor);
    if (label->Color() != BgColor) label->SetColor(BgColor);
    const bool shown = textsShown_ && !label->Caption().empty();
    if (label->Visible() != shown) label->SetVisible(shown);
  }
}

namespace {

void PlaceCaption(DisplayText* label, const std::string& caption) {
  if (!label) return;
  // The caption is set only when it differs, but Place runs each time so the label follows a new
  // anchor.
  if (label->Caption() != caption) label->SetCaption(caption);
  label->Place();
}

// The columns of the render window that a display's viewport covers, and the gap kept between two
// labels of a row, so that their numbers do not read as one.
struct LabelRoom {
  int left, right, gap;
};

LabelRoom RoomOf(const DisplayBase::ViewRect& v, const DisplayText* label) {
  const TWinControl* window = label ? label->Parent() : nullptr;
  // Viewport x values are scaled by window width / 1024. For example, a 2048-wide window maps
  // viewport 100..500 to columns 200..1000 with a gap of 16. The gap is never below 1.
  const double sx = window ? window->Width() / 1024.0 : 1.0;
  return {int(v.left * sx), int(v.right * sx), std::max(1, int(8 * sx))};
}

}  // namespace

// The fixed form where it fits; else the numbers as powers of ten with 3, 2, 1 and then no decimals,
// the three bottom texts in the same form. A title that does not fit even so is cut at its end.
void StdDisplay::FitTexts(const std::array<std::string, 4>& texts) {
  if (!textsPlaced_) {  // no place to fit into yet
    PlaceCaption(LabelLeft, texts[0]);
    PlaceCaption(LabelCenter, texts[1]);
    PlaceCaption(LabelRight, texts[2]);
    PlaceCaption(LabelTitle, texts[3]);
    return;
  }
  for (int decimals = -1; decimals <= 3; ++decimals) {
    // decimals -1..3 map to d = -1, 3, 2, 1, 0. If no form fits, the bottom row stays in the
    // 0-decimal form.
    const int d = decimals < 0 ? -1 : 3 - decimals;  // -1 (fixed), 3, 2, 1, 0
    auto form = [&](const std::string& text) { return d < 0 ? text : display::ShortNumbers(text, d); };
    PlaceCaption(LabelLeft, form(texts[0]));
    PlaceCaption(LabelCenter, form(texts[1]));
    PlaceCaption(LabelRight, form(texts[2]));
    if (BottomRowFits()) break;
  }
  for (int decimals = -1; decimals <= 3; ++decimals) {
    const int d = decimals < 0 ? -1 : 3 - decimals;
    PlaceCaption(LabelTitle, d < 0 ? texts[3] : display::ShortNumbers(texts[3], d));
    if (TitleFits()) return;
  }
  // Truncation starts from the caption the loop above left, which is the title's 0-decimal form.
  std::string title = LabelTitle ? LabelTitle->Caption() : "";
  while (!title.empty() && !TitleFits()) {
    // A whole UTF-8 character: its continuation bytes, then its first byte.
    while (!title.empty() && (title.back() & 0xC0) == 0x80) title.pop_back();
    if (!title.empty()) title.pop_back();
    // Each pass removes one more character from the stem and appends "..." again. An emptied stem
    // gives an empty caption, which TitleFits accepts.
    PlaceCaption(LabelTitle, title.empty() ? title : title + "...");
  }
}

bool StdDisplay::BottomRowFits() const {
  const LabelRoom room = RoomOf(ViewPort, LabelLeft);
  // Starting one gap left of the room lets the first label begin exactly at room.left.
  int end = room.left - room.gap;  // right edge of the label before, with the gap
  for (const DisplayText* label : {LabelLeft, LabelCenter, LabelRight}) {
    if (!label || label->Caption().empty()) continue;
    // Each shown label must start at least one gap after the end of the previous shown label and
    // end within the room. Empty labels are skipped.
    if (label->Left() < end + room.gap || label->Left() + label->Width() > room.right) return false;
    end = label->Left() + label->Width();
  }
  return true;
}

bool StdDisplay::TitleFits() const {
  if (!LabelTitle || LabelTitle->Caption().empty()) return true;
  const LabelRoom room = RoomOf(ViewPort, LabelTitle);
  return LabelTitle->Left() >= room.left && LabelTitle->Left() + LabelTitle->Width() <= room.right;
}

// ---------------------------------------------------------------------------------------------
// Symbols, markers, band bar

void StdDisplay::MoveSymbols(int x, int y) {
  Guarded("StdDisplay::MoveSymbols", [&] {
    for (int i = 0; i < Symbols->Count(); ++i) Symbols->Get(i)->SetPosition(float(x), float(y));
  });
}

// A peak marker over point `index` of the digital buffer; -1 (nothing added) without points.
int StdDisplay::AddMarker(unsigned index) {
  DigitalBuffer* buffer = DigBuffer.load();
  if (!buffer || buffer->Count == 0) return -1;
  // For example, viewport 0..1000 with 500 points puts index 250 at x 500. Markers sit 30 pixels
  // below the top margin.
  const float x = float(ViewPort.left + double(ViewPort.right - ViewPort.left) / buffer->Count * index);
  const float y = float(ViewPort.top + MarginTop + 30);
  const int i = Markers->Add(SceneDevice(), x, y);
  // Markers are hidden when made, so each one added here is shown at once.
  Markers->Get(unsigned(i))->Visible = 1;
  return i;
}

namespace {

// Draws the bands into the canvas over a width x height area: fills, then the names.
void PaintBands(TCanvas* canvas, const RangeDefList* list, int width, int height, double start, double stop) {
  if (!list) return;
  const int half = height / 2;
  for (const BandPlacement& band : LayoutBands(*list, width, start, stop)) {
    // Upper bands fill rows 0 to half, lower bands the rest. A height of 25 gives 12 rows above
    // and 13 below.
    const int top = band.lowerHalf ? half : 0;
    canvas->Brush()->SetColor(band.alternate ? 16512 : 9856);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(Rect(band.x1, top, band.x2, top + (band.lowerHalf ? height - half : half)));
    const std::string& name = list->GetItem(unsigned(band.index))->Name;
    const int x = BandNameX(band, width, canvas->TextWidth(name));
    // INT_MIN from BandNameX means no name is drawn for this band; its fill is already drawn.
    if (x == INT_MIN) continue;
    // A clear brush keeps the name from painting a box over the band fill.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(x, top, name);
  }
}

// A pf32bit bitmap as opaque 0xFFRRGGBB pixels.
std::vector<uint32_t> OpaquePixels(TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint32_t*>(bitmap.ScanLine(y));
    // The top byte is forced to 0xFF, so every pixel is opaque whatever the drawing left there.
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = row[x] | 0xFF000000u;
  }
  return pixels;
}

}  // namespace

void StdDisplay::CreateRangeBar(RangeDefList* list, TGraphic* copy, double start, double stop) {
  Guarded("StdDisplay::CreateRangeBar", [&] {
    MarginTop = 60;
    // The sprite is made once and reused. Its texture is replaced on each call.
    if (!RangeBar) RangeBar = NewSprite(SceneDevice());
    const int width = ViewPort.right - ViewPort.left;
    // A non-positive width returns after MarginTop and the sprite are set, so the old texture
    // stays.
    if (width <= 0) return;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(width, 24);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(BgColor);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(Rect(0, 0, width, 24));
    canvas->Font()->SetName("Arial");
    canvas->Font()->SetSize(8);
    canvas->Font()->SetColor(0xFFFFFF);
    PaintBands(canvas, list, width, 24, start, stop);
    // The bar is copied only into a TBitmap target; other graphic kinds get nothing.
    if (auto* target = dynamic_cast<TBitmap*>(copy)) target->Assign(&bitmap);
    const std::vector<uint32_t> pixels = OpaquePixels(bitmap);
    // The row pitch of width × 4 matches the packed vector.
    RangeBar->Texture = scene::Texture::FromPixels(pixels.data(), width, 24, width * 4);
    // The texture is set directly, not through SetTexture, so Centre is zeroed here and Position
    // marks the bar's top-left corner.
    RangeBar->Centre = {0.0f, 0.0f, 0.0f};
    RangeBar->SetColor(0xFFFFFF, 160);
  });
}

void StdDisplay::CreateRangeBar(RangeDefList* list, TImage* image, double start, double stop) {
  Guarded("StdDisplay::CreateRangeBar", [&] {
    if (!image || !image->Visible()) return;
    MarginTop = 60;
    const int width = image->ClientWidth(), height = image->ClientHeight();
    if (width <= 0 || height <= 0) return;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(width, height);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(BgColor);
    canvas->FillRect(Rect(0, 0, width, height));
    canvas->Font()->SetName("Arial");
    // The font is a third of the height: 24 rows give size 8, as in the sprite version. This
    // version paints only the image and makes no texture.
    canvas->Font()->SetSize(std::max(1, height / 3));
    canvas->Font()->SetColor(0xFFFFFF);
    PaintBands(canvas, list, width, height, start, stop);
    image->Picture()->Bitmap()->Assign(&bitmap);
  });
}

void StdDisplay::RenderRangeBar() {
  Guarded("StdDisplay::RenderRangeBar", [&] {
    if (!RangeBar) return;
    // The 24-row bar at top + 32 ends at row 56, inside the 60-pixel top margin CreateRangeBar
    // sets.
    RangeBar->Position = {float(ViewPort.left), float(ViewPort.top + 32), 0.0f};
    RangeBar->Draw();
  });
}

void StdDisplay::RenderCenterMarker(double y) {
  Guarded("StdDisplay::RenderCenterMarker", [&] {
    if (!ShowCenterMarker) return;
    const int cx = ViewPort.left + (ViewPort.right - ViewPort.left) / 2;
    CenterMarker->SetColor(0x0000FF, 255);
    CenterMarker->SetPosition(float(cx), float(y));
    CenterMarker->Visible = 1;
    CenterMarker->Draw();
    // The line runs from the marker straight up to the top of the plot area, below the top margin.
    const display::Vec2 line[2] = {{float(cx), float(y)}, {float(cx), float(ViewPort.top + MarginTop)}};
    Lines().Draw(line, 2, D_RGBA(0x0000FF, 255));
  });
}

// ---------------------------------------------------------------------------------------------
// Colour tables

void StdDisplay::InitMinMax() {
  Guarded("StdDisplay::InitMinMax", [&] { display::BuildMinMaxColors(MinMaxColors.data(), HsvOfImaging); });
}
