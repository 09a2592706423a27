// The settings window on its own: what it writes to the INI file and what it hands to the callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/TestHooks.h"
#include "shell/Settings.h"
#include "base/Globals.h"
#include "base/IniService.h"
#include "tests/support/TempFolder.h"

namespace {

// Each test gets a fresh temporary folder as the global program folder, and scripted dialog
// answers are cleared on both sides so one test's queued answer is never consumed by the next.
class SettingsWinTest : public testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder = folder.path();
    VclTest::ClearScriptedAnswers();
  }
  void TearDown() override {
    VclTest::ClearScriptedAnswers();
    ProgramFolder.clear();
  }

  // Makes the window on the current INI file, records every callback, and shows it.
  void Make() {
    // The service is built from the file as it stands now, so a test must write its INI file
    // before calling Make.
    ini = std::make_unique<IniService>(folder.path());
    // The window is built after `ini`. Since members are destroyed in reverse order, `win` goes
    // before the `ini` it holds a pointer to.
    win = std::make_unique<TSettingsWin>(nullptr, ini.get());
    // The callbacks are attached before Show, so any callback fired while the stored values load
    // is recorded too.
    win->OnGridChange = [this](int c, int a, int w) { grid.emplace_back(c, a, w); };
    win->OnDisplayChange = [this](int t, bool d, int b) { display.emplace_back(t, d, b); };
    win->OnSkinChange = [this] { ++skinChanges; };
    win->Show();
  }

  TempFolder folder;
  std::unique_ptr<IniService> ini;
  std::unique_ptr<TSettingsWin> win;
  // Grid callbacks as (colour, transparence, size). The size is the track bar position divided by
  // ten, so a position of 35 arrives as 3.
  std::vector<std::tuple<int, int, int>> grid;
  std::vector<std::tuple<int, bool, int>> display;
  int skinChanges = 0;
};

// A stored size of 3 shows as position 10, yet the file still reads 3 afterwards. Clamping the bar
// does not write the clamped value back.
TEST_F(SettingsWinTest, ShowsTheStoredValuesWithoutCallingBack) {
  folder.Write(
      "RT7731IV.INI",
      "[GRID]\nColor=255\nTransparence=99\nSize=3\n[DISPLAY]\nTextColor=65280\nDims=1\nBgColor=16711680\n"
      "[LANGUAGE]\nLANG_NR=2\n");
  Make();
  EXPECT_EQ(win->GridColorPanel->Color(), 255);
  EXPECT_EQ(win->TBGridIntensity->Position(), 99);
  EXPECT_EQ(win->TBGridSize->Position(), 10);  // the track bar keeps its limits
  EXPECT_EQ(win->TextColorPanel->Color(), 65280);
  EXPECT_TRUE(win->CBDisplayDims->Checked());
  EXPECT_EQ(win->BgColorPanel->Color(), 16711680);
  // Language numbers are zero-based: LANG_NR=2 checks the third button, RBLang3.
  EXPECT_TRUE(win->RBLang3->Checked());
  EXPECT_EQ(win->Caption(), "Settings");
  EXPECT_TRUE(grid.empty());
  EXPECT_TRUE(display.empty());
  EXPECT_EQ(skinChanges, 0);
  EXPECT_EQ(ini->ReadGridSize(), 3);  // loading wrote nothing back
}

// The buttons cover 0 to 3, so a stored 7 matches none and leaves all four unchecked.
TEST_F(SettingsWinTest, LanguageOutOfRangeChecksNoButton) {
  folder.Write("RT7731IV.INI", "[LANGUAGE]\nLANG_NR=7\n");
  Make();
  for (TRadioButton* b : {win->RBLang1, win->RBLang2, win->RBLang3, win->RBLang4}) EXPECT_FALSE(b->Checked());
}

// Button2 resets the grid and display values to fixed defaults. The skin number written after Make
// shows that skin and language stay as they were.
TEST_F(SettingsWinTest, DefaultButtonResetsGridAndDisplayOnly) {
  folder.Write("RT7731IV.INI", "[LANGUAGE]\nLANG_NR=1\n");
  Make();
  ini->WriteSkinNr(2);
  ASSERT_TRUE(VclTest::Click(win->Button2));
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_EQ(grid[0], std::make_tuple(0x808080, 32, 3));
  ASSERT_EQ(display.size(), 1u);
  EXPECT_EQ(display[0], std::make_tuple(0xC0C0C0, false, 0));
  EXPECT_EQ(ini->ReadGridColor(), 0x808080);
  EXPECT_EQ(ini->ReadGridTransparence(), 32);
  EXPECT_EQ(ini->ReadGridSize(), 30);
  EXPECT_EQ(ini->ReadDisplayTextColor(), 0xC0C0C0);
  EXPECT_FALSE(ini->ReadDisplayDims());
  EXPECT_EQ(ini->ReadDisplayBgColor(), 0);
  EXPECT_EQ(ini->ReadLangNr(), 1);
  EXPECT_EQ(ini->ReadSkinNr(), 2);
  EXPECT_EQ(skinChanges, 0);
}

// The file keeps the raw position 35, while the callback gets integer 35 / 10 = 3.
TEST_F(SettingsWinTest, GridSizeIsStoredAsPositionAndPassedInWholePixels) {
  Make();
  win->TBGridSize->SetPosition(35);
  EXPECT_EQ(ini->ReadGridSize(), 35);
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_EQ(std::get<2>(grid[0]), 3);
}

// With OnGridChange cleared, moving the bar still stores the value.
TEST_F(SettingsWinTest, TrackBarWithoutCallbacksOnlyWritesTheFile) {
  Make();
  win->OnGridChange = nullptr;
  win->TBGridIntensity->SetPosition(200);
  EXPECT_EQ(ini->ReadGridTransparence(), 200);
}

// The order 3, 1, 0, 2 makes each click move the check to another button. Each click stores that
// button's index and fires OnSkinChange exactly once.
TEST_F(SettingsWinTest, LanguageButtonsStoreTheirNumber) {
  Make();
  TRadioButton* buttons[] = {win->RBLang1, win->RBLang2, win->RBLang3, win->RBLang4};
  for (int language : {3, 1, 0, 2}) {
    SCOPED_TRACE(language);
    const int before = skinChanges;
    ASSERT_TRUE(VclTest::Click(buttons[language]));
    EXPECT_EQ(ini->ReadLangNr(), language);
    EXPECT_EQ(skinChanges, before + 1);
  }
}

// ---- The language buttons and the keyboard ----
// The four language buttons are one radio group: Tab reaches them once, and the arrow keys move the
// check within them as a click on a button does.
class SettingsLanguageKeys : public SettingsWinTest {
 protected:
  void MakeWithLanguage(int language) {
    win.reset();  // before the INI file it reads goes
    // The file is rewritten after the old window is gone, and Make then reads it through a new
    // IniService.
    folder.Write("RT7731IV.INI", "[LANGUAGE]\nLANG_NR=" + std::to_string(language) + "\n");
    Make();
  }
  // No bounds check, so callers must pass 0 to 3.
  TRadioButton* Button(int language) const {
    TRadioButton* buttons[] = {win->RBLang1, win->RBLang2, win->RBLang3, win->RBLang4};
    return buttons[language];
  }
  // The language buttons that hold the keyboard on the way round by Tab (Shift+Tab) from the skin list.
  std::vector<int> ButtonsMetByTab(TShiftState shift) {
    std::vector<int> met;
    win->SkinCombo->SetFocus();
    // A bound of 40 presses makes a focus cycle that never returns to SkinCombo fail at the check
    // below rather than loop forever.
    for (int i = 0; i < 40; ++i) {
      EXPECT_TRUE(VclTest::PressKey(win.get(), VK_TAB, shift));
      TControl* holder = VclTest::KeyboardHolder(win.get());
      // Being back at SkinCombo means one full round of Tab order.
      if (holder == win->SkinCombo) break;
      for (int language = 0; language < 4; ++language)
        if (holder == Button(language)) met.push_back(language);
    }
    EXPECT_EQ(VclTest::KeyboardHolder(win.get()), win->SkinCombo) << "Tab came back round";
    return met;
  }
};

// Both directions must reach exactly one language button. Merely passing through by Tab must
// neither store a language nor fire OnSkinChange.
TEST_F(SettingsLanguageKeys, TabReachesTheLanguageButtonsOnceAtTheCheckedOne) {
  const struct {
    int stored;
    int reached;
  } cases[] = {{2, 2}, {0, 0}, {3, 3}, {7, 0}};  // 7: none checked, the first is reached
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    MakeWithLanguage(c.stored);
    // A shift state of 0 is a plain Tab.
    EXPECT_EQ(ButtonsMetByTab(0), std::vector<int>{c.reached});
    EXPECT_EQ(ButtonsMetByTab(ssShift), std::vector<int>{c.reached});
    EXPECT_EQ(skinChanges, 0);
    EXPECT_EQ(ini->ReadLangNr(), c.stored);
  }
}

// Down and Right move to the next button, Up and Left to the previous one, wrapping at the ends (3
// down gives 0, 0 up gives 3). Focus, check, stored number and one OnSkinChange all follow the
// move.
TEST_F(SettingsLanguageKeys, ArrowsMoveTheLanguageAsAClickDoes) {
  const struct {
    int from;
    uint16_t key;
    int to;
  } cases[] = {{1, VK_DOWN, 2}, {1, VK_UP, 0},   {2, VK_RIGHT, 3},
               {2, VK_LEFT, 1}, {3, VK_DOWN, 0}, {0, VK_UP, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    MakeWithLanguage(c.from);
    Button(c.from)->SetFocus();
    const int before = skinChanges;
    ASSERT_TRUE(VclTest::PressKey(win.get(), c.key));
    EXPECT_EQ(VclTest::KeyboardHolder(win.get()), Button(c.to));
    for (int language = 0; language < 4; ++language) EXPECT_EQ(Button(language)->Checked(), language == c.to);
    EXPECT_EQ(ini->ReadLangNr(), c.to);
    EXPECT_EQ(skinChanges, before + 1);
  }
}

// Space on the already checked button stores nothing and fires no callback.
TEST_F(SettingsLanguageKeys, SpaceOnTheCheckedButtonChangesNothing) {
  MakeWithLanguage(1);
  Button(1)->SetFocus();
  ASSERT_TRUE(VclTest::PressKey(win.get(), VK_SPACE));
  EXPECT_TRUE(Button(1)->Checked());
  EXPECT_EQ(VclTest::KeyboardHolder(win.get()), Button(1));
  EXPECT_EQ(ini->ReadLangNr(), 1);
  EXPECT_EQ(skinChanges, 0);
}

// For each colour panel, a cancelled dialog changes neither the file nor any callback. A confirmed
// one sets the panel and the stored value, and fires one callback of its own group: grid for the
// grid colour, display for text and background.
TEST_F(SettingsWinTest, ColourDialogsWriteOnlyWhenConfirmed) {
  Make();
  const struct {
    TPanel* panel;
    TColorDialog* dialog;
    std::function<int()> stored;
    bool display;
  } cases[] = {
      {win->GridColorPanel, win->GridColorDialog, [this] { return ini->ReadGridColor(); }, false},
      {win->TextColorPanel, win->TextColorDialog, [this] { return ini->ReadDisplayTextColor(); }, true},
      {win->BgColorPanel, win->BgColorDialog, [this] { return ini->ReadDisplayBgColor(); }, true}};
  for (const auto& c : cases) {
    c.panel->SetColor(0x445566);
    const int before = c.stored();
    // Totals over both groups, so a confirmed click can be shown to fire exactly one callback in
    // all.
    const size_t calls = grid.size() + display.size();
    const size_t ownCalls = c.display ? display.size() : grid.size();
    // Queues the answer that the next dialog the click opens will take.
    VclTest::ScriptDialogCancel();
    ASSERT_TRUE(VclTest::Click(c.panel));
    EXPECT_EQ(c.dialog->Color(), clBlack);  // it opens at its own colour, not at the panel's
    EXPECT_EQ(c.stored(), before);
    EXPECT_EQ(grid.size() + display.size(), calls);
    VclTest::ScriptColorDialogAnswer(0x123456);
    ASSERT_TRUE(VclTest::Click(c.panel));
    EXPECT_EQ(c.panel->Color(), 0x123456);
    EXPECT_EQ(c.stored(), 0x123456);
    EXPECT_EQ(c.display ? display.size() : grid.size(), ownCalls + 1);  // the callback of its group
    EXPECT_EQ(grid.size() + display.size(), calls + 1);
  }
}

// Of the three skin files written, the combo lists only "1" and "12". With SKIN_NR=12 it selects
// index 1 and shows that skin's SKIN_TEXT_COLOR_12 value.
TEST_F(SettingsWinTest, SkinComboListsThePresentSkinsAndStoresTheChoice) {
  folder.Write("Elements/Panel101101.jpg", "x");
  folder.Write("Elements/Panel112101.jpg", "x");
  folder.Write("Elements/Panel150101.jpg", "x");  // skin 50 is beyond the list
  folder.Write("RT7731IV.INI", "[SKIN]\nSKIN_NR=12\nSKIN_TEXT_COLOR_12=4660\n");
  Make();
  ASSERT_EQ(win->SkinCombo->Items()->Count(), 2);
  EXPECT_EQ(win->SkinCombo->Items()->Strings(0), "1");
  EXPECT_EQ(win->SkinCombo->Items()->Strings(1), "12");
  EXPECT_EQ(win->SkinCombo->ItemIndex(), 1);
  EXPECT_EQ(win->SkinTextColorPanel->Color(), 4660);

  win->SkinCombo->SetItemIndex(0);
  // The change handler is called directly after setting the index.
  win->OnSkinComboChange(win->SkinCombo);
  EXPECT_EQ(ini->ReadSkinNr(), 1);
  EXPECT_EQ(skinChanges, 1);

  // Only the skin's dialog opens at its panel's colour.
  win->SkinTextColorPanel->SetColor(0x445566);
  VclTest::ScriptDialogCancel();
  ASSERT_TRUE(VclTest::Click(win->SkinTextColorPanel));
  EXPECT_EQ(win->SkinTextColorDialog->Color(), 0x445566);
  VclTest::ScriptColorDialogAnswer(0x00FF00);
  ASSERT_TRUE(VclTest::Click(win->SkinTextColorPanel));
  // The colour is stored under skin 1, the skin just chosen, not under 12.
  EXPECT_EQ(ini->ReadSkinTextColor(1), 0x00FF00);
  EXPECT_EQ(skinChanges, 2);
}

// Combo text that does not parse as a number is stored as skin 1.
TEST_F(SettingsWinTest, SkinComboTextThatIsNoNumberMeansSkinOne) {
  Make();
  win->SkinCombo->SetCaption("abc");
  win->OnSkinComboChange(win->SkinCombo);
  EXPECT_EQ(ini->ReadSkinNr(), 1);
}

// The one-argument constructor has no IniService. Showing it, moving a bar and pressing the
// default button create no INI file.
TEST_F(SettingsWinTest, PlainInstanceWithoutIniReadsAndWritesNothing) {
  TSettingsWin plain(nullptr);
  plain.Show();
  plain.TBGridIntensity->SetPosition(10);
  ASSERT_TRUE(VclTest::Click(plain.Button2));
  EXPECT_FALSE(folder.Exists("RT7731IV.INI"));
}

}  // namespace
