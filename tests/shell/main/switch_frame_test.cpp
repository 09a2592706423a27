// The first frame of every screen: what the window system holds once the click on a category's main
// button (or a view's frame button) has been handled and the loop has run the messages it left,
// before its next idle pass, and after that pass; and the first paint of repeated starts. Each must
// show the laid-out screen: no pixel of the previous screen's picture, the plots with their grids,
// the labels with their texts in their colours where the window's size puts them, the views and the
// settings window at their size and place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MainWinFixture.h"
#include "base/HardwareLockGuard.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "platform/scene/Scene.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "probes/ModuleCalls.h"
#include "screens/analyser/Uanalyzerframeunit.h"
#include "shell/CategoryFrames.h"
#include "shell/Settings.h"
#include "tests/shell/OnScreen.h"
#include "tests/support/Pump.h"

namespace {

// Colours no default and no skin uses: the displays' INI colours, and the previous screen's picture.
constexpr TColor IniBackground = 0x402810;
constexpr TColor IniText = 0x30E0A0;
constexpr TColor PreviousPicture = 0x5A1EC8;

int Channel(TColor c, int shift) { return int((c >> shift) & 0xFF); }

// True when the colour lies between the background and the text colour, as text drawn in the one
// over the other does: every channel is the same mix of the two.
bool IsTextBlend(TColor c, TColor background, TColor text) {
  int widest = 0;  // the channel in which the two differ most gives the mix
  for (int shift : {8, 0, 16})
    if (std::abs(Channel(text, shift) - Channel(background, shift)) >
        std::abs(Channel(text, widest) - Channel(background, widest)))
      widest = shift;
  const int span = Channel(text, widest) - Channel(background, widest);
  if (span == 0) return c == background;
  const double mix = double(Channel(c, widest) - Channel(background, widest)) / span;
  if (mix < -0.05 || mix > 1.05) return false;
  for (int shift : {0, 8, 16}) {
    const double expected =
        Channel(background, shift) + mix * (Channel(text, shift) - Channel(background, shift));
    if (std::abs(Channel(c, shift) - expected) > 12) return false;
  }
  return true;
}

std::string Hex(TColor c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", unsigned(c));
  return text;
}

struct ScreenCase {
  const char* name;
  int category;       // its main button
  int view;           // the category's frame button that shows it (0: the category's first view)
  int from;           // the category shown before it
  const char* title;  // the main display's title ("": none)
  bool frequencies;   // that display shows its frequency labels
  bool settings;      // the settings window shows
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ShownFrameTest : public MainWinTest {
 protected:
  void TearDown() override {
    VclTest::HoldTimerTicks({});
    VclTest::DelayFirstExpose(0);
    MainWinTest::TearDown();
  }

  void StartWithIni() {
    folder.Write("RT7731IV.INI", "[DISPLAY]\nBgColor=" + std::to_string(IniBackground) +
                                     "\nTextColor=" + std::to_string(IniText) + "\n");
    Start();
  }

  // The previous screen after its idle passes, once its threads' first measurements are drawn: a
  // later first result would change the picture after MarkPreviousPicture. Looked at under the
  // hardware lock, inside which the threads write their results: a result seen is whole.
  void SettlePreviousScreen() {
    for (int i = 0; i < 3; ++i) IdlePass();
    std::string waiting;
    const bool measured = testpump::PumpUntil(testpump::Loop::Messages, [&] {
      HardwareLockGuard lock;
      waiting.clear();
      for (const StdDisplay* display : Listed())
        if (!TraceHoldsMeasurement(*display)) waiting += " \"" + display->Texts()[3] + "\"";
      return waiting.empty();
    });
    ASSERT_TRUE(measured) << "no measurement in the trace of" << waiting;
    IdlePass();
    Application->ProcessMessages();
  }

  // The display's trace holds a thread's measurement: it was written since it was made or cleared,
  // whatever its levels (a flat one too). A display without a trace has none to wait for.
  static bool TraceHoldsMeasurement(const StdDisplay& display) {
    if (const NormalBuffer* trace = display.DataBuffer) return trace->Written();
    if (const DigitalBuffer* trace = display.DigBuffer.load())
      return trace->Written(display.DigChannel.load());
    return true;
  }

  // The previous screen's last picture in a colour of its own: any pixel of it left on the window
  // shows in that colour.
  void MarkPreviousPicture() {
    scene::Device& device = *xBase->Device;
    const uint32_t argb = 0xFF000000u | uint32_t(Channel(PreviousPicture, 0)) << 16 |
                          uint32_t(Channel(PreviousPicture, 8)) << 8 | uint32_t(Channel(PreviousPicture, 16));
    ASSERT_TRUE(device.BeginScene());
    device.Clear(argb);
    ASSERT_TRUE(device.EndScene());
    device.Present();
    Grab();
    const TRect r = onscreen::InMainWindow(win, RenderWindow);
    ASSERT_EQ(Hex(ShownAt(TPoint(r.Right - 3, r.Bottom - 3))), Hex(PreviousPicture));
  }

  void Grab() { VclTest::CaptureWindow(win, &shown); }
  TColor ShownAt(TPoint p) { return shown.Canvas()->Pixels(p.X, p.Y) & 0xFFFFFF; }
  static TPoint Centre(const TRect& r) { return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
  // A point of the virtual 1024 x 768 screen in the main window's client pixels.
  TPoint OnWindow(double x, double y) const {
    const TRect r = onscreen::InMainWindow(win, RenderWindow);
    return TPoint(r.Left + int(x * r.Width() / 1024), r.Top + int(y * r.Height() / 768));
  }

  // Nothing of the previous picture anywhere in the window.
  void ExpectNoPreviousPicture() {
    int left = 0;
    TPoint first;
    for (int y = 0; y < shown.Height(); ++y)
      for (int x = 0; x < shown.Width(); ++x)
        if (ShownAt(TPoint(x, y)) == PreviousPicture && !left++) first = TPoint(x, y);
    EXPECT_EQ(left, 0) << "pixels of the previous screen's picture, the first at " << first.X << ", "
                       << first.Y;
  }

  // The displays the render loop draws.
  static std::vector<StdDisplay*> Listed() {
    std::vector<StdDisplay*> displays;
    for (int i = 0; DisplayListGlobal && i < DisplayListGlobal->Count(); ++i)
      if (StdDisplay* d = DisplayListGlobal->GetDisplay(i); d && d->Visible) displays.push_back(d);
    return displays;
  }

  // The plot's grid: at half the plot's height, the grid's left line differs from the background.
  void ExpectGrid(const StdDisplay* display) {
    const auto& v = display->ViewPort;
    if (display->GridColor == display->BgColor) return;  // a title line without grid
    const TPoint at = OnWindow(v.left, (v.top + display->MarginTop + v.bottom - display->MarginBottom) / 2.0);
    bool line = false;
    for (int dx = -2; dx <= 2; ++dx) line = line || ShownAt(TPoint(at.X + dx, at.Y)) != IniBackground;
    EXPECT_TRUE(line) << "no grid at the left edge of \"" << display->Texts()[3] << "\" (" << at.X << ", "
                      << at.Y << ")";
  }

  // A shown label: its display's text, placed for the window's size and that text, drawn in its
  // colours (its box in the background, the glyphs blends of the two, nothing else).
  void ExpectLabel(DisplayText* label, const std::string& text) {
    SCOPED_TRACE("label \"" + text + "\"");
    EXPECT_EQ(label->Caption(), text);
    const double sx = RenderWindow->Width() / 1024.0, sy = RenderWindow->Height() / 768.0;
    EXPECT_EQ(label->Left(), AnchoredLeft(label->X, sx, label->Width(), label->Anchor));
    EXPECT_EQ(label->Top(), int(label->Y * sy));
    const TColor background = label->Color(), ink = label->Font()->Color();
    const TRect r = onscreen::InMainWindow(win, label);
    int inBackground = 0, inText = 0, foreign = 0;
    TColor firstForeign = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const TColor c = ShownAt(TPoint(x, y));
        if (c == background)
          ++inBackground;
        else if (IsTextBlend(c, background, ink))
          ++inText;
        else if (!foreign++)
          firstForeign = c;
      }
    EXPECT_GT(inBackground, 0);
    EXPECT_GT(inText, 0);
    EXPECT_EQ(foreign, 0) << "the first in colour " << Hex(firstForeign);
  }

  // Every display the loop draws shows its grid and, for each text it has, a label.
  void ExpectDisplaysLaidOut() {
    for (StdDisplay* display : Listed()) {
      ExpectGrid(display);
      const auto texts = display->Texts();
      DisplayText* labels[] = {display->LabelLeft, display->LabelCenter, display->LabelRight,
                               display->LabelTitle};
      for (int i = 0; i < 4; ++i)
        if (labels[i] && labels[i]->Visible()) ExpectLabel(labels[i], texts[size_t(i)]);
    }
  }

  // The display titled so shows its title and, when asked, its three frequency labels.
  void ExpectTitledDisplay(const std::string& title, bool frequencies) {
    SCOPED_TRACE("display \"" + title + "\"");
    StdDisplay* titled = nullptr;
    for (StdDisplay* display : Listed())
      if (display->Texts()[3] == title) titled = display;
    ASSERT_NE(titled, nullptr) << "not drawn";
    ASSERT_TRUE(titled->LabelTitle && titled->LabelTitle->Visible()) << "no title shown";
    if (!frequencies) return;
    for (DisplayText* label : {titled->LabelLeft, titled->LabelCenter, titled->LabelRight}) {
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->Visible() && !label->Caption().empty()) << "a frequency label is missing";
    }
  }

  // A screen without displays: the render window shows the background wherever no control of it
  // stands.
  void ExpectEmptyScreen() {
    std::vector<TRect> controls;
    for (int i = 0; i < RenderWindow->ControlCount(); ++i)
      if (TControl* c = RenderWindow->Controls(i); c->Visible())
        controls.push_back(onscreen::InMainWindow(win, c));
    if (win->SettingsWindow->Visible()) controls.push_back(onscreen::InMainWindow(win, win->SettingsWindow));
    const TRect r = onscreen::InMainWindow(win, RenderWindow);
    int other = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        bool covered = false;
        for (const TRect& c : controls)
          covered = covered || (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom);
        if (!covered && ShownAt(TPoint(x, y)) != IniBackground) ++other;
      }
    EXPECT_EQ(other, 0) << "pixels of the empty screen not in the background";
  }

  // The settings window whole at the render window's corner: its colour boxes in their colours and
  // its close button inside it.
  void ExpectSettingsWindow() {
    TSettingsWin* settings = win->SettingsWindow;
    ASSERT_TRUE(settings->Showing());
    const TRect r = onscreen::InMainWindow(win, settings);
    const TRect render = onscreen::InMainWindow(win, RenderWindow);
    EXPECT_EQ(r.Left, render.Left);
    EXPECT_EQ(r.Top, render.Top);
    EXPECT_EQ(r.Width(), std::min(TSettingsWin::DesignWidth, render.Width()));
    for (TPanel* box : {settings->GridColorPanel, settings->TextColorPanel, settings->BgColorPanel}) {
      const TColor colour = ColorToRGB(box->Color()) & 0xFFFFFF;
      const TPoint centre = Centre(onscreen::InMainWindow(win, box));
      EXPECT_EQ(Hex(ShownAt(centre)), Hex(colour)) << "colour box at " << centre.X << ", " << centre.Y;
    }
    ASSERT_TRUE(settings->Button1->Showing());
    const TRect close = onscreen::InMainWindow(win, settings->Button1);
    if (r.Height() == TSettingsWin::DesignHeight) {
      EXPECT_TRUE(close.Left >= r.Left && close.Right <= r.Right && close.Top >= r.Top &&
                  close.Bottom <= r.Bottom)
          << "the close button lies outside the window";
      EXPECT_TRUE(VclTest::Reaches(win, Centre(close).X, Centre(close).Y, settings->Button1));
    }
  }

  // Everything the screen of the case shows of its layout, in what the window system held when
  // `shown` was taken; `when` names the frame.
  void ExpectShownLaidOut(const ScreenCase& c, const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(shown.Width(), win->ClientWidth());
    ExpectNoPreviousPicture();
    // The category's running views fill the user bar.
    for (TModeFrameBase* view : win->CategoryFrame(c.category)->Views())
      if (view->IsEntered()) {
        EXPECT_TRUE(view->Showing());
        EXPECT_EQ(onscreen::InMainWindow(win, view).Width(), win->UserPanel->ClientWidth());
      }
    if (Listed().empty())
      ExpectEmptyScreen();
    else
      ExpectDisplaysLaidOut();
    if (*c.title) ExpectTitledDisplay(c.title, c.frequencies);
    if (c.settings) ExpectSettingsWindow();
  }

  TBitmap shown;
};

const ScreenCase Screens[] = {
    {"Analyser", 1, 0, 4, "", false, false},
    {"AutoDetect", 2, 0, 1, "Fast Detect", true, false},
    {"LocateSonar", 3, 0, 1, "Sonar Locate", true, false},
    {"Vlf", 4, 0, 1, "VLF     Span: 5.0 MHz", true, false},
    {"Video", 5, 0, 1, "", false, false},
    {"Fingerprint", 6, 0, 1, "", false, false},
    {"Project", 7, 0, 1, "", false, false},
    {"Settings", 8, 0, 1, "", false, true},
    {"Help", 9, 0, 1, "", false, false},
    {"SettingsAfterVlf", 8, 0, 4, "", false, true},
    // Views a category's frame button shows.
    {"LocateField", 3, 2, 1, "Field Locate", true, false},
    {"VlfSonar", 4, 4, 1, "VLF Sonar Locate", true, false},
    {"AnalyserIntensity", 1, 2, 1, "", false, false},
    {"SelfTest", 8, 2, 1, "", false, false},
};

class SwitchFrameTest : public ShownFrameTest, public testing::WithParamInterface<ScreenCase> {
 protected:
  // Everything the screen shows of its layout; `when` names the frame.
  void ExpectLaidOut(const std::string& when) {
    Grab();
    ExpectShownLaidOut(GetParam(), when);
  }
};

TEST_P(SwitchFrameTest, TheFirstFramesAfterTheButtonShowTheLaidOutScreen) {
  const ScreenCase& c = GetParam();
  StartWithIni();
  ASSERT_EQ(LinkUp.load(), 1);
  if (c.from != 1) {
    ASSERT_TRUE(VclTest::Click(onscreen::MainButton(win, c.from)));
  }
  TImage* button = onscreen::MainButton(win, c.category);
  if (c.view) {
    ASSERT_TRUE(VclTest::Click(button));
    button = win->CategoryFrame(c.category)->Button(c.view);
  }
  ASSERT_NO_FATAL_FAILURE(SettlePreviousScreen());
  MarkPreviousPicture();
  // No timer runs from here on: the first frames come from the switch alone, not from a deferred
  // resize, a polling tick or a thread's first result.
  VclTest::HoldTimerTicks([](const TTimer*) { return true; });
  ASSERT_TRUE(VclTest::Click(button));
  Application->ProcessMessages();
  ExpectLaidOut("first frame after the click");
  IdlePass();
  Application->ProcessMessages();
  ExpectLaidOut("next idle pass");
}

INSTANTIATE_TEST_SUITE_P(Categories, SwitchFrameTest, testing::ValuesIn(Screens),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// Start after start, with the window system exposing the new window at different paces: the
// window's first paint shows the spectrum view's first frame, grid and plot frame included.
TEST_F(ShownFrameTest, EveryStartShowsTheGridFromTheWindowsFirstPaint) {
  for (unsigned delay : {0u, 30u, 120u}) {
    SCOPED_TRACE("first expose " + std::to_string(delay) + " ms late");
    VclTest::DelayFirstExpose(delay);
    StartWithIni();
    ASSERT_TRUE(win->Visible());
    Grab();
    ASSERT_EQ(shown.Width(), win->ClientWidth());
    const std::vector<StdDisplay*> displays = Listed();
    ASSERT_FALSE(displays.empty());
    ExpectDisplaysLaidOut();
    ExpectTitledDisplay(win->AnalyzerFrame->AnalyzerFrame->OverviewDisplay()->Texts()[3], true);
    Close();
  }
}

// The analyser's screens stand before the device set-up of their overview sweep, which waits for the
// instrument to settle: what the window system holds when that set-up begins (the volume ramp down,
// then the measuring mode) is the laid-out screen with its frame column and controls as the click
// leaves them. Entered by the main button from the project screen, and by each view button from
// another view.
struct SweepSetUpCase {
  const char* name;
  int view;      // the analyser's view button clicked; 0: its main button
  int fromView;  // the view shown before (0: the project screen)
};

void PrintTo(const SweepSetUpCase& c, std::ostream* os) { *os << c.name; }

const SweepSetUpCase SweepSetUps[] = {
    {"Analyser", 0, 0}, {"Spectrum", 1, 6}, {"Intensity", 2, 1}, {"Digital", 3, 1},
    {"Audio", 4, 1},    {"MaxHold", 5, 1},  {"Diff", 6, 1},
};

class SweepSetUpFrameTest : public ShownFrameTest, public testing::WithParamInterface<SweepSetUpCase> {};

TEST_P(SweepSetUpFrameTest, TheScreenStandsBeforeTheOverviewSweepIsSetUp) {
  const SweepSetUpCase& c = GetParam();
  StartWithIni();
  ASSERT_EQ(LinkUp.load(), 1);
  TImage* button = onscreen::MainButton(win, 1);
  TControl* from = c.fromView ? win->AnalyzerFrame->Button(c.fromView) : onscreen::MainButton(win, 7);
  ASSERT_TRUE(VclTest::Click(from));
  if (c.view) button = win->AnalyzerFrame->Button(c.view);
  ASSERT_NO_FATAL_FAILURE(SettlePreviousScreen());
  MarkPreviousPicture();
  VclTest::HoldTimerTicks([](const TTimer*) { return true; });
  // The window as the set-up's first device call finds it: the new view's first write to the sound
  // processor (the volume ramp).
  const std::vector<TModeFrameBase*>& views = win->AnalyzerFrame->Views();
  auto entered = [&views]() -> TModeFrameBase* {
    for (TModeFrameBase* view : views)
      if (view->IsEntered()) return view;
    return nullptr;
  };
  TModeFrameBase* left = entered();
  TBitmap atSetUp, clicked;
  bool taken = false;
  ModuleCallLog calls;
  calls.OnOwnCall = [&](const ModuleCallLog::Call& call) {
    if (taken || call.target != I2CAddr::SoundProcessor || !entered() || entered() == left) return;
    taken = true;
    VclTest::CaptureWindow(win, &atSetUp);
  };
  ASSERT_TRUE(VclTest::Click(button));
  ASSERT_TRUE(taken) << "no volume ramp";
  Application->ProcessMessages();
  VclTest::CaptureWindow(win, &clicked);
  EXPECT_EQ(onscreen::DifferingPixels(win, atSetUp, clicked, win->FramePanel), 0) << "pixels of the frame column";
  EXPECT_EQ(onscreen::DifferingPixels(win, atSetUp, clicked, win->UserPanel), 0) << "pixels of the control strip";
  shown.Assign(&atSetUp);
  ExpectShownLaidOut({c.name, 1, c.view, 0, "", false, false}, "at the overview sweep's set-up");
}

INSTANTIATE_TEST_SUITE_P(AnalyserScreens, SweepSetUpFrameTest, testing::ValuesIn(SweepSetUps),
                         [](const testing::TestParamInfo<SweepSetUpCase>& info) { return info.param.name; });

}  // namespace
