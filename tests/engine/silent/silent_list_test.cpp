// The candidate list of the silent search and the painting of its rows.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/SilentList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace {

// Reads the Level of every item in list order, so one vector comparison checks both the contents
// and the order. It relies on Get returning an item for each index from 0 to Count()-1.
std::vector<double> Levels(const SilentList& list) {
  std::vector<double> levels;
  for (int i = 0; i < list.Count(); ++i) levels.push_back(list.Get(i)->Level);
  return levels;
}

// Indexes outside the list give nothing rather than failing. Get returns nullptr for 0 on an empty
// list and for -1. GetFrequency returns -1.0 for index 5 of a three-item list. A freshly added
// item starts with no alarm, no highlight and every state NotChecked.
TEST(SilentList, LooksUpOutsideTheListAsNothing) {
  SilentList list;
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  list.Add(1e6, 10);
  list.Add(2e6, 20);
  list.Add(3e6, 30);
  EXPECT_DOUBLE_EQ(list.GetFrequency(5), -1.0);
  EXPECT_DOUBLE_EQ(list.GetFrequency(2), 3e6);
  const SilentListItem* item = list.Get(1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Alarm, 0);
  EXPECT_EQ(item->Highlight, 0);
  for (int32_t state : item->States) EXPECT_EQ(state, SilentListItem::NotChecked);
}

TEST(SilentList, SortsStrongestFirstAndKeepsTheOrderOfEqualLevels) {
  struct Case {
    std::vector<double> levels;
    std::vector<double> sorted;
  };
  // Each item's frequency is its insertion index. The first case has two 7s at frequencies 1 and
  // 2. A stable sort gives 7, 7, 3, 1 with frequency 1 still ahead of 2. The single-item and empty
  // cases check that sorting them changes nothing.
  const Case cases[] = {{{3, 7, 7, 1}, {7, 7, 3, 1}}, {{5}, {5}}, {{}, {}}, {{1, 2, 3}, {3, 2, 1}}};
  for (const Case& c : cases) {
    SilentList list;
    for (size_t i = 0; i < c.levels.size(); ++i) list.Add(double(i), c.levels[i]);
    list.SortByLevel();
    EXPECT_EQ(Levels(list), c.sorted);
    // Only the first case has equal levels, so only it checks whether the tie kept its order.
    if (c.levels == std::vector<double>{3, 7, 7, 1}) {
      EXPECT_DOUBLE_EQ(list.GetFrequency(0), 1.0);  // the first 7
      EXPECT_DOUBLE_EQ(list.GetFrequency(1), 2.0);
    }
  }
}

TEST(SilentList, ClearHighlightAndClear) {
  SilentList list;
  list.Add(1e6, 1);
  list.Add(2e6, 2);
  list.Get(0)->Highlight = 1;
  list.Get(1)->Highlight = 1;
  list.ClearHighlight();
  EXPECT_EQ(list.Get(0)->Highlight, 0);
  EXPECT_EQ(list.Get(1)->Highlight, 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(SilentRow, LevelBarWidth) {
  // The width grows with the level, from no bar at 0 to 35 pixels at 255. The 100 and 170 cases
  // pin the rounding in between.
  const std::pair<double, int> cases[] = {{0, 0}, {100, 14}, {170, 23}, {255, 35}};
  for (auto [level, width] : cases) EXPECT_EQ(SilentLevelBarWidth(level), width) << level;
}

// Paints into a 24-bit bitmap exactly the size of one row, so any pixel of the row can be read
// back through At.
class SilentRowPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(400, 28);
  }
  TColor At(int x, int y) { return bitmap.Canvas()->Pixels(x, y); }
  TBitmap bitmap;
  const TRect row{0, 0, 400, 28};
};

// The row layout these checks fix: the highlight area at x=3, and the level bar starting at x=117
// (14 pixels wide, so 117..130 is green and 131 is not). The state boxes start at x=179, 18 pixels
// apart. State 1 paints green, 2 red, 3 black and 0 leaves the box unfilled. Alarm text only needs
// some red pixel anywhere in x 312..399.
TEST_F(SilentRowPaint, DrawsTheLevelBarTheStatesAndTheAlarm) {
  SilentListItem item;
  item.Frequency = 433.9e6;
  item.Level = 100;
  item.States = {1, 2, 3, 0, 0, 0};
  item.Alarm = 1;
  PaintSilentRow(bitmap.Canvas(), row, &item);
  EXPECT_EQ(At(3, 14), TColor(0x808080));         // not highlighted: grey
  EXPECT_EQ(At(117 + 13, 14), TColor(0x008000));  // 14-pixel bar
  EXPECT_NE(At(117 + 14, 14), TColor(0x008000));
  EXPECT_EQ(At(179, 14), TColor(0x008000));       // no match: green
  EXPECT_EQ(At(179 + 18, 14), TColor(0x0000FF));  // match: red
  EXPECT_EQ(At(179 + 36, 14), TColor(0x000000));  // not measurable: black
  EXPECT_EQ(At(179 + 54, 14), TColor(0x808080));  // not checked: unfilled
  bool alarmText = false;
  for (int x = 312; x < 400; ++x)
    for (int y = 0; y < 28; ++y) alarmText = alarmText || At(x, y) == TColor(0x0000FF);
  EXPECT_TRUE(alarmText);
}

TEST_F(SilentRowPaint, HighlightAndAnEmptyBar) {
  SilentListItem item;
  item.Highlight = 1;
  PaintSilentRow(bitmap.Canvas(), row, &item);
  // A highlighted row takes the system background colour in place of grey.
  EXPECT_EQ(At(3, 14), ColorToRGB(clBackground));
  EXPECT_EQ(At(118, 14), ColorToRGB(clBackground));                             // level 0: no bar
  // With Alarm left at 0, no red appears along the middle row of the alarm area.
  for (int x = 312; x < 400; ++x) EXPECT_NE(At(x, 14), TColor(0x0000FF)) << x;  // no alarm
}

TEST(SilentListBox, ShowsTheListsItemsWithoutOwningThem) {
  // The application is initialised before any form is created. The box is made with the form as
  // its owner, so the test never deletes it.
  Application->Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  auto* box = new TSilentListBox(form.get());
  EXPECT_EQ(box->ItemHeight(), 28);
  EXPECT_EQ(box->Style(), lbOwnerDrawFixed);
  EXPECT_FALSE(box->Visible());
  SilentList list;
  list.Add(1e6, 1);
  list.Add(2e6, 2);
  // SetList adds one entry per list item. The entry has an empty string and carries the item's
  // pointer as its object, so painting can reach the item. Passing nullptr empties the box, while
  // the list keeps both items.
  box->SetList(&list);
  ASSERT_EQ(box->Count(), 2);
  EXPECT_EQ(box->Items()->Objects(1), list.Get(1));
  EXPECT_EQ(box->Items()->Strings(0), "");
  box->SetList(nullptr);
  EXPECT_EQ(box->Count(), 0);
  EXPECT_EQ(list.Count(), 2);
}

}  // namespace
