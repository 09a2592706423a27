// The first frames of a start: what the window shows when it first appears (with the first presented
// frame of the spectrum view's display) and after the first idle pass, read from the pixels the
// window system holds for it.
// Each must already show the laid-out view: the band strip at its place over the plot, the display
// in its INI background, its labels in the INI colours where their anchors put them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "MainWinFixture.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/Uanalyzerframeunit.h"
#include "shell/CategoryFrames.h"
#include "shell/Settings.h"
#include "tests/shell/OnScreen.h"

namespace {

// Colours no default and no skin uses, so that a pixel in them can only come from the INI.
constexpr TColor IniBackground = 0x402810;
constexpr TColor IniText = 0x30E0A0;

std::string Text(const TRect& r) {
  return std::to_string(r.Left) + ", " + std::to_string(r.Top) + " .. " + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom);
}

// True when the colour lies between the background and the text colour, as text drawn in the one
// over the other does: every channel is the same mix of the two.
bool IsTextBlend(TColor c) {
  const auto channel = [](TColor colour, int shift) { return int((colour >> shift) & 0xFF); };
  const double mix = double(channel(c, 8) - channel(IniBackground, 8)) /
                     (channel(IniText, 8) - channel(IniBackground, 8));  // green differs most
  if (mix < -0.05 || mix > 1.05) return false;
  for (int shift : {0, 16}) {
    const double expected =
        channel(IniBackground, shift) + mix * (channel(IniText, shift) - channel(IniBackground, shift));
    if (std::abs(channel(c, shift) - expected) > 12) return false;
  }
  return true;
}

struct FirstFrameCase {
  const char* name;
  int width, height;  // stored window size (within the headless screen); 0: none stored (the default)
};

void PrintTo(const FirstFrameCase& c, std::ostream* os) { *os << c.name; }

class LaidOutViewTest : public MainWinTest {
 protected:
  // Starts with the display colours in the INI file, and the window size when one is given.
  void StartWithIni(int width = 0, int height = 0) {
    std::string ini = "[DISPLAY]\nBgColor=" + std::to_string(IniBackground) +
                      "\nTextColor=" + std::to_string(IniText) + "\n";
    if (width)
      ini += "[FORM]\nLeft=0\nTop=0\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
             "\n";
    folder.Write("RT7731IV.INI", ini);
    Start();
  }

  // The window as the window system holds it.
  void Grab() { VclTest::CaptureWindow(win, &shown); }
  TColor ShownAt(TPoint p) { return shown.Canvas()->Pixels(p.X, p.Y) & 0xFFFFFF; }
  // A point of the virtual 1024 x 768 screen in the main window's client pixels.
  TPoint OnWindow(int x, int y) const {
    const TRect r = onscreen::InMainWindow(win, RenderWindow);
    return TPoint(r.Left + x * r.Width() / 1024, r.Top + y * r.Height() / 768);
  }

  // Everything the spectrum view shows of its layout, in state and in pixels; `when` names the frame.
  void ExpectLaidOut(const std::string& when) {
    SCOPED_TRACE(when);
    Grab();
    ASSERT_EQ(shown.Width(), win->ClientWidth());
    TUAnalyzerFrame* view = win->AnalyzerFrame->AnalyzerFrame;
    StdDisplay* display = view->OverviewDisplay();
    ASSERT_TRUE(view->OverviewRunning());
    const auto& v = display->ViewPort;

    // The band strip stands over the plot's top, as wide as the plot, with the bands drawn in its size.
    ASSERT_TRUE(OverlayStripPanel->Visible());
    const TRect strip = analyser::StripBounds(v.left, v.top, v.right - v.left, RenderWindow->ClientWidth(),
                                              RenderWindow->ClientHeight());
    EXPECT_EQ(Text(OverlayStripPanel->BoundsRect()), Text(strip));
    EXPECT_EQ(Text(OverlayStripImage->BoundsRect()), Text(Rect(0, 0, strip.Width(), strip.Height())));
    TBitmap* bands = OverlayStripImage->Picture()->Bitmap();
    EXPECT_EQ(bands->Width(), strip.Width());
    EXPECT_EQ(bands->Height(), strip.Height());

    // Left of the plot, where a strip of the design-time size would stand, the display's INI
    // background shows (the scene's clear).
    for (const TPoint p : {OnWindow(4, 4), OnWindow(4, 40), OnWindow(10, 380), OnWindow(1018, 760)})
      EXPECT_EQ(ShownAt(p), IniBackground)
          << std::hex << "0x" << ShownAt(p) << " at " << std::dec << p.X << ", " << p.Y;

    // The labels: shown with their texts in the INI colours, anchored where the plot puts them.
    const double sx = RenderWindow->Width() / 1024.0;
    struct Expected {
      DisplayText* label;
      double anchorX;  // window pixels of the render window
      int anchor;
    };
    const Expected labels[] = {{display->LabelLeft, v.left * sx, 0},
                               {display->LabelRight, v.right * sx, 1},
                               {display->LabelCenter, (v.left + (v.right - v.left) / 2) * sx, 2},
                               {display->LabelTitle, v.left * sx, 0}};
    const auto texts = display->Texts();
    const std::string expectedTexts[] = {texts[0], texts[2], texts[1], texts[3]};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE("label " + std::to_string(i));
      DisplayText* label = labels[i].label;
      ASSERT_NE(label, nullptr);
      ASSERT_TRUE(label->Visible());
      EXPECT_EQ(label->Caption(), expectedTexts[i]);
      EXPECT_EQ(label->Font()->Color(), IniText);
      EXPECT_EQ(label->Color(), IniBackground);
      const double edge = labels[i].anchor == 0   ? label->Left()
                          : labels[i].anchor == 1 ? label->Left() + label->Width()
                                                  : label->Left() + label->Width() / 2.0;
      EXPECT_NEAR(edge, labels[i].anchorX, 1.5);
      // On the screen: the label's box in the background with its text in the text colour: every
      // other pixel of the box is a blend of the two (the glyphs' antialiased edges), and some are.
      const TRect r = onscreen::InMainWindow(win, label);
      int background = 0, text = 0, foreign = 0;
      TColor firstForeign = 0;
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
          const TColor c = ShownAt(TPoint(x, y));
          if (c == IniBackground)
            ++background;
          else if (IsTextBlend(c))
            ++text;
          else if (!foreign++)
            firstForeign = c;
        }
      EXPECT_GT(background, 0);
      EXPECT_GT(text, 0);
      EXPECT_EQ(foreign, 0) << "the first in colour 0x" << std::hex << firstForeign;
    }
  }

  TBitmap shown;
};

class FirstFrameTest : public LaidOutViewTest, public testing::WithParamInterface<FirstFrameCase> {};

TEST_P(FirstFrameTest, TheWindowAndTheFirstPresentedFrameShowTheLaidOutView) {
  StartWithIni(GetParam().width, GetParam().height);
  ASSERT_TRUE(win->Visible());
  if (GetParam().width) {
    ASSERT_EQ(win->Width(), GetParam().width);
  }
  // The first frame is presented before the window first appears: its first paint shows it.
  ASSERT_EQ(xBase->Device->PresentCount(), 1);
  ExpectLaidOut("window first shown");
  IdlePass();
  ExpectLaidOut("first idle pass");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, FirstFrameTest,
                         testing::Values(FirstFrameCase{"DefaultSize", 0, 0},
                                         FirstFrameCase{"Stored700x540", 700, 540}),
                         [](const testing::TestParamInfo<FirstFrameCase>& info) { return info.param.name; });

// Display colours chosen in the settings window show from the next frame on.
TEST_F(LaidOutViewTest, NewDisplayColoursShowFromTheNextFrame) {
  Start();
  IdlePass();
  TSettingsWin* settings = win->SettingsWindow;
  settings->Show();
  VclTest::ScriptColorDialogAnswer(IniBackground);
  ASSERT_TRUE(VclTest::Click(settings->BgColorPanel));
  VclTest::ScriptColorDialogAnswer(IniText);
  ASSERT_TRUE(VclTest::Click(settings->TextColorPanel));
  settings->Close();
  IdlePass();
  ExpectLaidOut("next frame");
}

}  // namespace
