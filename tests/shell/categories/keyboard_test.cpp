// The keyboard in the real main window goes only where the operator sees it: a settings control that
// had it and is then hidden (another category, the window's own close button, the self-test) changes
// nothing under later keys, and after a mode change of the frequency window the keys go to the edit
// that the mode shows; a value typed there, at the start or after a mode change, replaces the text.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "base/Globals.h"
#include "base/IniService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "shell/CategoryFrames.h"
#include "shell/Settings.h"
#include "tests/shell/OnScreen.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/KeyboardStand.h"

namespace {

using onscreen::MainButton;

constexpr int kAnalyser = 1;
constexpr int kLocate = 3;
constexpr int kSettings = 8;

using testkeyboard::OnAShownControlOrTheForm;

// What the settings window has written, read from the file as a new run would.
struct Written {
  int language;
  int gridAlpha;
  int skin;
  bool operator==(const Written&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << "LANG_NR=" << w.language << " [GRID] Transparence=" << w.gridAlpha << " SKIN_NR=" << w.skin;
}

// ---- A settings control that held the keyboard, then hidden ----
struct LeaveCase {
  const char* name;
  std::function<TWinControl*(TSettingsWin&)> clicked;  // takes the keyboard in the settings window
  std::function<void(TMainWin&)> leave;                 // hides the settings window one way
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

TWinControl* English(TSettingsWin& s) { return s.RBLang1; }
TWinControl* GridIntensity(TSettingsWin& s) { return s.TBGridIntensity; }
TWinControl* SkinChoice(TSettingsWin& s) { return s.SkinCombo; }
void Category(TMainWin& w, int n) { ASSERT_TRUE(VclTest::Click(MainButton(&w, n))); }

const LeaveCase LeaveCases[] = {
    {"EnglishThenAnalyser", English, [](TMainWin& w) { Category(w, kAnalyser); }},
    {"GridIntensityThenAnalyser", GridIntensity, [](TMainWin& w) { Category(w, kAnalyser); }},
    {"EnglishThenLocate", English, [](TMainWin& w) { Category(w, kLocate); }},
    {"SkinChoiceThenAnalyser", SkinChoice, [](TMainWin& w) { Category(w, kAnalyser); }},
    {"GridIntensityThenSystemTest", GridIntensity,
     [](TMainWin& w) { ASSERT_TRUE(VclTest::Click(w.CategoryFrame(kSettings)->Button(2))); }},
    {"EnglishThenTheWindowsCloseButton", English,
     [](TMainWin& w) { ASSERT_TRUE(VclTest::Click(w.SettingsWindow->Button1)); }},
};

class KeyboardAfterSettings : public MainWinTest, public testing::WithParamInterface<LeaveCase> {
 protected:
  Written OnDisk() const {
    IniService ini(folder.path());
    return {ini.ReadLangNr(), ini.ReadGridTransparence(), ini.ReadSkinNr()};
  }
};

TEST_P(KeyboardAfterSettings, KeysChangeNoSettingOutOfSight) {
  folder.Write("RT7731IV.INI", "[LANGUAGE]\nLANG_NR=0\n[GRID]\nTransparence=128\n");
  Start();
  Category(*win, kSettings);
  ASSERT_TRUE(win->SettingsWindow->Showing());
  TWinControl* clicked = GetParam().clicked(*win->SettingsWindow);
  ASSERT_TRUE(VclTest::Click(clicked));
  ASSERT_EQ(VclTest::KeyboardHolder(win), clicked) << "a click gives the keyboard";
  const Written before = OnDisk();
  ASSERT_EQ(before.language, 0);
  ASSERT_EQ(before.gridAlpha, 128);

  GetParam().leave(*win);
  Application->ProcessMessages();
  ASSERT_FALSE(win->SettingsWindow->Showing());
  EXPECT_TRUE(OnAShownControlOrTheForm(win));
  EXPECT_NE(VclTest::KeyboardHolder(win), clicked);

  for (uint16_t key : {VK_DOWN, VK_DOWN, VK_END, VK_RIGHT, VK_PRIOR, VK_NEXT, VK_HOME, VK_UP}) {
    ASSERT_TRUE(VclTest::PressKey(win, key));
    EXPECT_TRUE(OnAShownControlOrTheForm(win)) << "after key " << key;
  }
  ASSERT_TRUE(VclTest::TypeKeys(win, "dF"));
  Application->ProcessMessages();
  EXPECT_EQ(OnDisk(), before);
  EXPECT_TRUE(win->SettingsWindow->RBLang1->Checked());
  EXPECT_EQ(win->SettingsWindow->TBGridIntensity->Position(), 128);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardAfterSettings, testing::ValuesIn(LeaveCases),
                         [](const testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// ---- The frequency window's mode buttons ----
enum class Field { Center, Span, Start };

struct ModeCase {
  const char* name;
  TPanel* TFreqControlFrame::*startMode;  // clicked first: the mode the operator starts in
  TEdit* TFreqControlFrame::*edit;        // then a click into this edit
  TPanel* TFreqControlFrame::*button;     // then this mode button
  TEdit* TFreqControlFrame::*keysGoTo;    // where the keys go after it
  Field entered;                          // what "777" and Return then set
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

using F = TFreqControlFrame;
const ModeCase ModeCases[] = {
    {"CenterThenRange", &F::Panel1, &F::Edit1, &F::Panel3, &F::Edit2, Field::Start},
    {"CenterThenSpan", &F::Panel1, &F::Edit1, &F::Panel2, &F::Edit1, Field::Span},
    {"SpanThenCenter", &F::Panel2, &F::Edit1, &F::Panel1, &F::Edit1, Field::Center},
    {"RangeStartThenCenter", &F::Panel3, &F::Edit2, &F::Panel1, &F::Edit1, Field::Center},
    {"RangeStopThenSpan", &F::Panel3, &F::Edit3, &F::Panel2, &F::Edit1, Field::Span},
    {"RangeStartThenRange", &F::Panel3, &F::Edit2, &F::Panel3, &F::Edit2, Field::Start},
    {"CenterThenUp", &F::Panel1, &F::Edit1, &F::Panel4, &F::Edit2, Field::Start},
    {"SpanThenDown", &F::Panel2, &F::Edit1, &F::Panel5, &F::Edit2, Field::Start},
};

class KeyboardAfterModeChange : public MainWinTest, public testing::WithParamInterface<ModeCase> {};

// What the operator would call the control: the frame's edits by name.
std::string Called(TMainWin& win, TFreqControlFrame& freq, const TControl* control) {
  if (control == &win) return "the main window";
  if (control == freq.Edit1) return "Edit1";
  if (control == freq.Edit2) return "Edit2 (start)";
  if (control == freq.Edit3) return "Edit3 (stop)";
  return control ? "another control" : "no control";
}

std::string KeyboardOn(TMainWin& win, TFreqControlFrame& freq) {
  return Called(win, freq, VclTest::KeyboardHolder(&win));
}

TEST_P(KeyboardAfterModeChange, KeysGoToTheEditTheModeShows) {
  const ModeCase& c = GetParam();
  Start();
  Category(*win, kAnalyser);
  auto* freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
  ASSERT_TRUE(freq && freq->Showing());
  freq->SetSpan(1000);
  freq->SetCenter(5000);
  ASSERT_TRUE(VclTest::Click(freq->*c.startMode));
  ASSERT_TRUE(VclTest::Click(freq->*c.edit));
  ASSERT_EQ(KeyboardOn(*win, *freq), Called(*win, *freq, freq->*c.edit));
  ASSERT_TRUE(VclTest::Click(freq->*c.button));
  Application->ProcessMessages();
  ASSERT_EQ(KeyboardOn(*win, *freq), Called(*win, *freq, freq->*c.keysGoTo));

  // The stop of a range stays above what is typed into the start: the typed value is taken as it is.
  const double stop = freq->Stop;
  ASSERT_GT(stop, 778);
  ASSERT_TRUE(VclTest::PressKey(win, VK_END, ssShift));  // selects the edit's text from its start
  ASSERT_TRUE(VclTest::TypeKeys(win, "777"));
  ASSERT_TRUE(VclTest::PressKey(win, VK_RETURN));
  switch (c.entered) {
    case Field::Center:
      EXPECT_DOUBLE_EQ(freq->Center, 777);
      break;
    case Field::Span:
      EXPECT_DOUBLE_EQ(freq->Span, 777);
      break;
    case Field::Start:
      EXPECT_DOUBLE_EQ(freq->Start, 777);
      EXPECT_DOUBLE_EQ(freq->Stop, stop);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardAfterModeChange, testing::ValuesIn(ModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// ---- A value typed into the frequency window replaces the edit's text ----
// At the start the span edit holds the keyboard; after a mode button the keys go to the edit of the
// mode. Either way the edit's text is selected, so that the operator's digits and Return enter the
// value typed, not that value put in front of the old one.
struct TypedCase {
  const char* name;
  TPanel* TFreqControlFrame::*button;  // clicked after the start (null: none)
  const char* typed;
  Field entered;
  double value;  // what the frame stores then
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

const TypedCase TypedCases[] = {
    {"AtTheStartTheSpan", nullptr, "5", Field::Span, 5},
    {"AfterCenterTheCentre", &F::Panel1, "7", Field::Center, 7},
    {"AfterCenterAnExponent", &F::Panel1, "1e3", Field::Center, 1000},
    {"AfterSpanTheSpan", &F::Panel2, "20", Field::Span, 20},
    {"AfterRangeTheStart", &F::Panel3, "500", Field::Start, 500},
};

class TypedValue : public MainWinTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValue, ReplacesTheTextShown) {
  const TypedCase& c = GetParam();
  Start();
  auto* freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
  ASSERT_TRUE(freq && freq->Showing());
  ASSERT_EQ(KeyboardOn(*win, *freq), "Edit1") << "the span edit holds the keyboard at the start";
  ASSERT_EQ(freq->Mode, TFreqControlFrame::ModeSpan);
  ASSERT_EQ(freq->Edit1->Text(), FormatFloat("0.000", freq->Span));
  if (c.button) {
    ASSERT_TRUE(VclTest::Click(freq->*c.button));
    Application->ProcessMessages();
  }
  const double stop = freq->Stop;
  ASSERT_GT(stop, 501);

  const auto expectEntered = [&](double value) {
    const std::string shown = FormatFloat("0.000", value);
    switch (c.entered) {
      case Field::Center:
        EXPECT_DOUBLE_EQ(freq->Center, value);
        EXPECT_EQ(freq->Edit1->Text(), shown);
        break;
      case Field::Span:
        EXPECT_DOUBLE_EQ(freq->Span, value);
        EXPECT_EQ(freq->Edit1->Text(), shown);
        break;
      case Field::Start:
        EXPECT_DOUBLE_EQ(freq->Start, value);
        EXPECT_DOUBLE_EQ(freq->Stop, stop);
        EXPECT_EQ(freq->Edit2->Text(), shown);
        break;
    }
  };
  ASSERT_TRUE(VclTest::TypeKeys(win, c.typed));
  ASSERT_TRUE(VclTest::PressKey(win, VK_RETURN));
  expectEntered(c.value);
  // The value shown after Return is selected too: the next entry replaces it.
  ASSERT_TRUE(VclTest::TypeKeys(win, "9"));
  ASSERT_TRUE(VclTest::PressKey(win, VK_RETURN));
  expectEntered(9);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, TypedValue, testing::ValuesIn(TypedCases),
                         [](const testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

}  // namespace
