// The main window's panel layout, category navigation, info line, skin and input routing.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/Globals.h"
#include "base/IniService.h"
#include "base/Language.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "display/DisplayIni.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/analyser/Uanalyzerframeunit.h"
#include "screens/analyser/Uaudioframeunit.h"
#include "screens/analyser/Udiffframeunit.h"
#include "screens/analyser/Udigitalframeunit.h"
#include "screens/analyser/Uintensityframeunit.h"
#include "screens/analyser/Umaxholdframeunit.h"
#include "screens/locate/Udigitalfieldlocateframeunit.h"
#include "screens/locate/Ufastdetectframev2unit.h"
#include "screens/locate/Ufieldlocateframeunit.h"
#include "screens/locate/Ufingercompareframeunit.h"
#include "screens/locate/Ufingerframeunit.h"
#include "screens/locate/Usilentframeunit.h"
#include "screens/locate/Usonarframeunit.h"
#include "screens/locate/Uvlfsonarframeunit.h"
#include "screens/locate/Uvlfspectframeunit.h"
#include "service/Audiotestframeunit.h"
#include "service/Ddsuserframeunit.h"
#include "service/Filterframeunit.h"
#include "service/Selfcheckframeunit.h"
#include "service/Sweepaframeunit.h"
#include "service/Testframeunit.h"
#include "shell/CategoryFrames.h"
#include "shell/RT7731_IV_Unit.h"
#include "shell/Settings.h"

// ---------------------------------------------------------------------------------------------
// Pure arithmetic

PanelLayout ComputePanelLayout(int W, int H) {
  // Read as left, top, width and height, the rectangles tile the client area. A 30-wide strip runs
  // down the left and a 160-wide column down the right. Between them sit the top bar and title (80
  // high each), the display, the user panel (120 high) and a 25-high status line along the bottom.
  // For the constructor's 1024 x 726 client: action 30,0,834,80; version at x 864; display
  // 30,160,834,421; user top 581; status top 701, width 994; frame 864,80 with height 621, ending
  // at the status line.
  PanelLayout p;
  p.Left = Bounds(0, 0, 30, H);
  p.Action = Bounds(30, 0, W - 190, 80);
  p.Version = Bounds(W - 160, 0, 160, 80);
  p.Title = Bounds(30, 80, W - 190, 80);
  p.Frame = Bounds(W - 160, 80, 160, H - 105);
  p.Status = Bounds(30, H - 25, W - 30, 25);
  p.User = Bounds(30, H - 145, W - 190, 120);
  p.Display = Bounds(30, 160, W - 190, H - 305);
  return p;
}

// A bar wide enough for nine buttons at the full pitch (margin, eight pitches and one button)
// keeps it. Otherwise the pitch becomes a ninth of the width after the margin, and the size
// shrinks in the ratio MainButtonSize : 92, so the last button still ends inside the bar. With
// buttons of 80, a 610-wide bar gives pitch (610 - 8) / 9 = 66 and size 66 * 80 / 92 = 57; the
// ninth button ends at 8 + 8 * 66 + 57 = 593. The max(1, …) keeps both at least 1 on very narrow
// bars.
MainButtonPlace ComputeMainButtonPlace(int barWidth) {
  constexpr int left = 8, pitch = 92;
  if (barWidth >= left + pitch * 8 + MainButtonSize) return {left, pitch, MainButtonSize};
  const int narrow = std::max(1, (barWidth - left) / 9);
  return {left, narrow, std::max(1, narrow * MainButtonSize / pitch)};
}

// Both sides must reach their minimum: FormCanResize refuses any other size, and the constructor
// gives the same minimum to the window constraints.
bool MainWindowSizeAllowed(int width, int height) { return width >= MinMainWidth && height >= MinMainHeight; }

// Scales a render-window point into the fixed 1024 x 768 space used by the projection and the
// display viewports, truncating toward zero. For example, x = 417 in a window 834 wide gives 512,
// and y = 210 in one 421 high gives 383. A zero or negative window size yields the origin instead
// of a division by zero. Points are not clamped, so one on the right edge maps to 1024.
TPoint MapToVirtual(int x, int y, int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return TPoint(0, 0);
  return TPoint(static_cast<int>(std::trunc(double(x) / windowWidth * 1024.0)),
                static_cast<int>(std::trunc(double(y) / windowHeight * 768.0)));
}

// ---------------------------------------------------------------------------------------------
// Layout

void TMainWin::LayoutPanels() {
  // Runs from the constructor (twice), from FormShow and on every resize. On the first constructor
  // call the render window, settings window and frames do not exist yet, which is why each is
  // tested before use.
  const PanelLayout p = ComputePanelLayout(ClientWidth(), ClientHeight());
  const std::pair<TPanel*, const TRect*> panels[] = {{LeftPanel, &p.Left},       {ActionPanel, &p.Action},
                                                     {VersionPanel, &p.Version}, {TitlePanel, &p.Title},
                                                     {FramePanel, &p.Frame},     {StatusPanel, &p.Status},
                                                     {UserPanel, &p.User},       {DisplayPanel, &p.Display}};
  for (const auto& [panel, rect] : panels) panel->SetBoundsRect(*rect);
  const std::pair<TImage*, TPanel*> images[] = {
      {LeftPanelImage, LeftPanel},   {ActionPanelImage, ActionPanel}, {VersionPanelImage, VersionPanel},
      {TitlePanelImage, TitlePanel}, {FramePanelImage, FramePanel},   {StatusPanelImage, StatusPanel},
      {UserPanelImage, UserPanel}};
  // Seven skin images fill their panels; the display panel has none and is painted black, since
  // the render window covers it.
  for (const auto& [image, panel] : images) image->SetBoundsRect(panel->ClientRect());
  // Uses the action panel's width after its bounds were set above, so the buttons follow the new
  // size.
  LayoutMainButtons(ActionPanel->ClientWidth());

  DisplayPanel->SetColor(clBlack);
  if (RenderWindow) {
    RenderWindow->SetBoundsRect(DisplayPanel->ClientRect());
    RenderWindow->Repaint();
    // The projection stays at the fixed 1024 x 768 virtual size whatever the window's size;
    // MapToVirtual scales mouse positions into the same space.
    if (xBase) xBase->SetProjection(1024, 768, 45.0f, 100.0f, 100000.0f);
  }
  // Pins the settings window's bottom-right corner to that of the client area, keeping its own
  // size.
  if (SettingsWindow) {
    SettingsWindow->SetBounds(ClientWidth() - SettingsWindow->Width(),
                              ClientHeight() - SettingsWindow->Height(), SettingsWindow->Width(),
                              SettingsWindow->Height());
  }
  // Every category frame and the test frame get the same client rectangle of the right-hand
  // column.
  const TRect frameRect = FramePanel->ClientRect();
  if (TestFrame) TestFrame->SetBoundsRect(frameRect);
  for (int n = 1; n <= 9; ++n)
    if (TCategoryFrameBase* frame = CategoryFrame(n)) frame->SetBoundsRect(frameRect);
  // The settings frame moves the settings window on to the render window's corner when its own size
  // changes; a change of the width alone leaves the frame as it is, and the window would stay in
  // the bottom-right corner over the frame buttons.
  if (SettingFrame) SettingFrame->PlaceSettingsForm();

  const TRect userRect = UserPanel->ClientRect();
  // Views that live in the user panel; any that is not yet created stays null here and is skipped
  // by the loop below.
  std::vector<TControl*> userViews = {DDSUserFrame, FilterUserFrame, SweepAFrame};
  if (AnalyzerFrame)
    for (TControl* view : std::initializer_list<TControl*>{AnalyzerFrame->AnalyzerFrame, AnalyzerFrame->AudioFrame,
                                                          AnalyzerFrame->IntensityFrame, AnalyzerFrame->DigitalFrame,
                                                          AnalyzerFrame->DiffFrame})
      userViews.push_back(view);
  if (AutoFrame) userViews.push_back(AutoFrame->FastDetectFrame);
  if (VlfFrame) userViews.push_back(VlfFrame->VLFSpectFrame);
  if (SettingFrame) userViews.push_back(SettingFrame->SelfCheckFrame);
  for (TControl* view : userViews)
    if (view) view->SetBoundsRect(userRect);

  // The self-check status list is re-parented and stretched over the whole display panel on every
  // layout.
  StatusView->SetParent(DisplayPanel);
  StatusView->SetBounds(0, 0, DisplayPanel->Width(), DisplayPanel->Height());
}

// The nine category buttons stand 80 x 80 at a pitch of 92 from x = 8. A top bar too narrow for
// them (the default window is 800 wide, the bar 190 less) packs them closer and shrinks them, so
// that every category stays within reach instead of sliding under the version panel.
void TMainWin::LayoutMainButtons(int barWidth) {
  // Stretching is turned on only for shrunk buttons, so full-size pictures are drawn unscaled. A
  // shrunk button is centred in the height of a full one: with size 57 and buttons of 80 its top
  // is (80 - 57) / 2 = 11, and button 9 sits at x = 8 + 66 * 8 = 536.
  const MainButtonPlace place = ComputeMainButtonPlace(barWidth);
  for (int n = 1; n <= 9; ++n) {
    TImage* button = MainButton(n);
    button->SetStretch(place.size < MainButtonSize);
    button->SetBounds(place.left + place.pitch * (n - 1), (MainButtonSize - place.size) / 2, place.size,
                      place.size);
  }
}

// Every size change lays out the whole window again from the new client size.
void TMainWin::FormResize(TObject*) { LayoutPanels(); }

void TMainWin::FormCanResize(TObject*, int& NewWidth, int& NewHeight, bool& Resize) {
  // Resize is overwritten either way, so a size below MinMainWidth x MinMainHeight is refused and
  // any other size is accepted.
  Resize = MainWindowSizeAllowed(NewWidth, NewHeight);
}

void TMainWin::OnAutoCenterWindowPanelClick(TObject*) {
  // Fills the screen less 20 pixels on the left, right and top and 40 at the bottom: a 1920 x 1080
  // screen gives a 1880 x 1020 window at 20,20.
  SetBounds(20, 20, Screen->Width() - 40, Screen->Height() - 60);
}

void TMainWin::OnVersionPanelImageMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  // Only a right press acts, and only once the settings window exists; each press toggles it
  // between shown and closed.
  if (Button != mbRight || !SettingsWindow) return;
  if (SettingsWindow->Visible())
    SettingsWindow->Close();
  else
    SettingsWindow->Show();
}

// Builds a borderless child form over the whole display panel, so it must run after the panels are
// laid out. It forwards its mouse and resize events to the main window's handlers and takes over
// the scroll box built hidden in the display panel.
void TMainWin::CreateRenderWindow() {
  RenderWindow = new TForm(DisplayPanel);
  RenderWindow->SetParent(DisplayPanel);
  RenderWindow->SetBorderStyle(bsNone);
  RenderWindow->SetBoundsRect(DisplayPanel->ClientRect());
  RenderWindow->SetVisible(true);
  RenderWindow->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    OnRenderWinMouseDown(s, b, sh, x, y);
  };
  RenderWindow->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    OnRenderWinMouseUp(s, b, sh, x, y);
  };
  RenderWindow->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
    OnRenderWinMouseMove(s, sh, x, y);
  };
  RenderWindow->OnResize = [this](TObject* s) { OnRenderWinResize(s); };
  // The background comes from the ini service when that exists, and is black otherwise.
  RenderWindow->SetColor(GlobalIniService ? GlobalIniService->ReadDisplayBgColor() : clBlack);
  ScrollBox->SetParent(RenderWindow);
}

// Re-fits every screen view that draws on the render window: each gets the user panel's client
// rectangle and then has OnResize called with no sender so it recomputes its own layout. Category
// frames not yet built add nothing, and null views are skipped.
void TMainWin::OnRenderWinResize(TObject*) {
  std::vector<TModeFrameBase*> views;
  if (FingerFrame) views.insert(views.end(), {FingerFrame->FingerFrame, FingerFrame->FingerCompareFrame});
  if (AnalyzerFrame)
    views.insert(views.end(),
                 {AnalyzerFrame->IntensityFrame, AnalyzerFrame->AudioFrame, AnalyzerFrame->DigitalFrame,
                  AnalyzerFrame->DiffFrame, AnalyzerFrame->MaxHoldFrame});
  if (LocateFrame)
    views.insert(views.end(),
                 {LocateFrame->FieldLocateFrame, LocateFrame->SonarFrame, LocateFrame->DigFieldLocateFrame});
  if (AnalyzerFrame) views.push_back(AnalyzerFrame->AnalyzerFrame);
  if (VlfFrame) views.insert(views.end(), {VlfFrame->VLFSpectFrame, VlfFrame->VLFSonarFrame});
  // The silent view too: its candidate list stands on the render window and would otherwise keep
  // the size and place of the window it was laid out for.
  if (AutoFrame) views.insert(views.end(), {AutoFrame->FastDetectFrame, AutoFrame->SilentFrame});
  const TRect userRect = UserPanel->ClientRect();
  for (TModeFrameBase* view : views) {
    if (!view) continue;
    view->SetBoundsRect(userRect);
    view->OnResize(nullptr);
  }
}

// A one-shot: after re-fitting the views (only when the render window exists), the timer switches
// itself off, so it runs once per enabling.
void TMainWin::OnResizeTimer(TObject*) {
  if (RenderWindow) OnRenderWinResize(nullptr);
  if (ResizeTimer) ResizeTimer->SetEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Navigation

TImage* TMainWin::MainButton(int n) const {
  TImage* buttons[] = {MainBut1, MainBut2, MainBut3, MainBut4, MainBut5,
                       MainBut6, MainBut7, MainBut8, MainBut9};
  return n >= 1 && n <= 9 ? buttons[n - 1] : nullptr;
}

// Leaves every existing category, the one about to be entered included, so a switch also leaves
// the current one.
void TMainWin::HideAllCategories() {
  for (int n = 1; n <= 9; ++n)
    if (TCategoryFrameBase* frame = CategoryFrame(n)) frame->Leave();
}

void TMainWin::OnMainButClick(TObject* Sender) {
  // The sender is matched by identity against the nine buttons, and a click from anything else
  // changes nothing. Button n selects CategoryFrame(n).
  int pressed = 0;
  for (int n = 1; n <= 9; ++n)
    if (MainButton(n) == Sender) pressed = n;
  if (pressed == 0) return;
  // The click is answered before the switch, which may wait for the instrument.
  ShowPressedMainButton(pressed);
  HideAllCategories();
  if (TCategoryFrameBase* frame = CategoryFrame(pressed)) frame->Enter();
  // Before anything paints the new screen's controls: over the previous screen's picture they
  // would show its trace, grid and markers where the new screen stands.
  PresentFrame();
  ShownReport.Switched(pressed);
}

void TMainWin::ShowPressedMainButton(int pressed) {
  // Every button first gets its unpressed picture and then the chosen one its pressed picture, so
  // exactly one shows pressed. Repaint draws the bar now rather than at a later message pass.
  // Without the skin tool nothing changes.
  if (!GlobalLanguageSkinTool) return;
  for (int n = 1; n <= 9; ++n)
    MainButton(n)->Picture()->Assign(GlobalLanguageSkinTool->GetMainButton(n, false));
  MainButton(pressed)->Picture()->Assign(GlobalLanguageSkinTool->GetMainButton(pressed, true));
  ActionPanel->Repaint();
}

// ---------------------------------------------------------------------------------------------
// Info line

void TMainWin::ShowInfo(const std::string& text, int milliseconds) {
  // Without the skin tool the message is dropped. The caption is set before centring, so the
  // label's current width is used: a 200-wide label in a 994-wide status panel goes to x = 397.
  // The timer is stopped, given the new interval and started again, so a new message gets its full
  // time even while an earlier one is showing. A negative time becomes 0.
  if (!GlobalLanguageSkinTool) return;
  InfoLabel->Font()->SetColor(GlobalLanguageSkinTool->GetSkinTextColor());
  InfoLabel->SetCaption(text);
  InfoLabel->SetLeft((StatusPanel->Width() - InfoLabel->Width()) / 2);
  InfoLabel->SetTop((StatusPanel->Height() - InfoLabel->Height()) / 2);
  InfoLabel->SetVisible(true);
  InfoPanelTimer->SetEnabled(false);
  InfoPanelTimer->SetInterval(static_cast<unsigned>(milliseconds > 0 ? milliseconds : 0));
  InfoPanelTimer->SetEnabled(true);
}

void TMainWin::ClearInfo() {
  // Hides both the info image and the label; it does not touch the info timer.
  InfoImage->SetVisible(false);
  InfoLabel->SetVisible(false);
}

void TMainWin::OnInfoPanelTimerClick(TObject*) { ClearInfo(); }

// ---------------------------------------------------------------------------------------------
// Skin and display settings

void TMainWin::InitSkin() {
  // Button 1 starts with its pressed picture, matching the analyser category, which is the one
  // built visible. The seven panel images take skin panels 1 to 7 in this array's order (left,
  // title, user, status, action, version, frame), and the test frame's image reuses panel 7, the
  // frame column's. Category frames, the frequency control and the battery gauge are refreshed
  // even when no skin tool exists.
  if (GlobalLanguageSkinTool) {
    LanguageSkinTool& skin = *GlobalLanguageSkinTool;
    for (int n = 1; n <= 9; ++n) MainButton(n)->Picture()->Assign(skin.GetMainButton(n, n == 1));
    TImage* panelImages[] = {LeftPanelImage,   TitlePanelImage,   UserPanelImage, StatusPanelImage,
                             ActionPanelImage, VersionPanelImage, FramePanelImage};
    for (int n = 1; n <= 7; ++n) panelImages[n - 1]->Picture()->Assign(skin.GetPanel(n));
    if (TestFrame) TestFrame->TestFrameImage->Picture()->Assign(skin.GetPanel(7));
    skin.LoadFrameButtons();
  }
  for (int n = 1; n <= 9; ++n)
    if (TCategoryFrameBase* frame = CategoryFrame(n)) frame->UpdateSkin();
  if (FreqControlFrame) FreqControlFrame->Update();
  PlaceBatteryGauge();
}

void TMainWin::PlaceBatteryGauge() {
  // Fixed places in the title panel. The labels keep the height they took while they still sized
  // themselves, and the gauge's bitmap is sized to match its 160 x 12 image.
  AkkuLabel1->SetBounds(20, 14, 160, AkkuLabel1->Height());
  AkkuLabel2->SetBounds(20, 38, 160, AkkuLabel2->Height());
  AkkuImage1->SetBounds(20, 55, 160, 12);
  AkkuImage1->Picture()->Bitmap()->SetSize(160, 12);
}

void TMainWin::UpdateFromIni() {
  // The scene clears in the displays' background from the first frame on, not in the system colour
  // it was started with (each display sets it again only after that frame's clear).
  if (xBase && GlobalIniService) xBase->SetClearColor(GlobalIniService->ReadDisplayBgColor());
  // Of the displays, only the two test displays get the ini display settings here; the analyser
  // frame reads its own.
  for (StdDisplay* display : {TestDisplay1, TestDisplay2})
    if (display) ApplyIniDisplaySettings(*display);
  if (AnalyzerFrame) AnalyzerFrame->UpdateFromIni();
}

namespace {

// Every measurement display of the display list.
std::vector<StdDisplay*> ListedDisplays() {
  // Empty when no display list exists; null slots of the list are skipped, so callers may
  // dereference every entry.
  std::vector<StdDisplay*> displays;
  if (!DisplayListGlobal) return displays;
  for (int i = 0; i < DisplayListGlobal->Count(); ++i)
    if (StdDisplay* display = DisplayListGlobal->GetDisplay(i)) displays.push_back(display);
  return displays;
}

}  // namespace

void TMainWin::OnSettingsGridChange(int colour, int alpha, int lineWidth) {
  std::vector<StdDisplay*> displays = ListedDisplays();
  // TestDisplay1 is put first whether or not the list already holds it. The values are plain
  // assignments, so a display reached twice ends the same. Alpha is narrowed to 8 bits, so 300
  // would become 44.
  if (TestDisplay1) displays.insert(displays.begin(), TestDisplay1);
  for (StdDisplay* display : displays) {
    display->GridColor = colour;
    display->GridAlpha = static_cast<uint8_t>(alpha);
    display->GridWidth = static_cast<float>(lineWidth);
  }
}

void TMainWin::OnSettingsDisplayChange(int textColour, bool dims, int background) {
  if (xBase) xBase->SetClearColor(background);
  std::vector<StdDisplay*> displays = ListedDisplays();
  if (TestDisplay1) displays.insert(displays.begin(), TestDisplay1);
  // GenerateText is called only after all three fields are set, so each display's text is rebuilt
  // with the new values.
  for (StdDisplay* display : displays) {
    display->TextColor = textColour;
    display->BgColor = background;
    display->Dims = dims;
    display->GenerateText();
  }
}

void TMainWin::OnSettingsSkinChange() {
  // The skin is reloaded before InitSkin, which assigns every picture again from it.
  if (GlobalLanguageSkinTool) GlobalLanguageSkinTool->Reload();
  InitSkin();
}

// ---------------------------------------------------------------------------------------------
// Input routing

void TMainWin::OnAppEventMessage(TMsg& Msg, bool& Handled) {
  // Only mouse-wheel messages are examined, and Handled stays false, so every message still gets
  // its normal dispatch. In state 5 with the sweep frame, a wheel turned toward the user (negative
  // delta) clicks zoom in, and any other delta, zero included, clicks zoom out. The wheel then
  // also goes to the analyser, VLF and auto frames whatever the state.
  Handled = false;
  if (Msg.message != WM_MOUSEWHEEL) return;
  const int delta = GetWheelDeltaWParam(Msg.wParam);
  if (AppState == 5 && SweepAFrame) {
    if (delta < 0)
      SweepAFrame->ZoomInBut->Click();
    else
      SweepAFrame->ZoomOutBut->Click();
  }
  // The frames may not exist yet: start-up lets messages run while the window is being built.
  if (AnalyzerFrame) AnalyzerFrame->OnWheel(delta);
  if (VlfFrame) VlfFrame->OnWheel(delta);
  if (AutoFrame) AutoFrame->OnWheel(delta);
}

std::vector<TCategoryFrameBase*> TMainWin::MouseRoutedFrames() const {
  // Collects the analyser, VLF, finger and auto frames in that order, whichever exist. Each gets
  // every render-window mouse event, whether shown or not; the locate, video, project, setting and
  // help frames get none.
  std::vector<TCategoryFrameBase*> frames;
  for (TCategoryFrameBase* frame :
       std::initializer_list<TCategoryFrameBase*>{AnalyzerFrame, VlfFrame, FingerFrame, AutoFrame})
    if (frame) frames.push_back(frame);
  return frames;
}

TPoint TMainWin::RenderWindowToVirtual(int X, int Y) const {
  return RenderWindow ? MapToVirtual(X, Y, RenderWindow->Width(), RenderWindow->Height()) : TPoint(0, 0);
}

void TMainWin::OnRenderWinMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TPoint p = RenderWindowToVirtual(X, Y);
  // Hit-tests the virtual point against both test displays' viewports, half-open on the right and
  // bottom. A point inside both selects 2, which is checked last; a point inside neither keeps the
  // previous selection.
  if (TestDisplay1 && TestDisplay2) {
    const auto inside = [&p](const StdDisplay* d) {
      return p.X >= d->ViewPort.left && p.X < d->ViewPort.right && p.Y >= d->ViewPort.top &&
             p.Y < d->ViewPort.bottom;
    };
    if (inside(TestDisplay1)) selectedTestDisplay_ = 1;
    if (inside(TestDisplay2)) selectedTestDisplay_ = 2;
  }
  for (TCategoryFrameBase* frame : MouseRoutedFrames()) frame->OnRenderWinMouseDown(Button, Shift, p.X, p.Y);
}

void TMainWin::OnRenderWinMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Same mapping as for a press, so the frames see releases and moves in the same virtual space.
  const TPoint p = RenderWindowToVirtual(X, Y);
  for (TCategoryFrameBase* frame : MouseRoutedFrames()) frame->OnRenderWinMouseUp(Button, Shift, p.X, p.Y);
}

void TMainWin::OnRenderWinMouseMove(TObject*, TShiftState Shift, int X, int Y) {
  const TPoint p = RenderWindowToVirtual(X, Y);
  for (TCategoryFrameBase* frame : MouseRoutedFrames()) frame->OnRenderWinMouseMove(Shift, p.X, p.Y);
}
