// The verdict on the frames grabbed while a screen is entered: each frame shows the marks of the
// previous screen or all of those of the new one.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/ScreenMarks.h"

namespace {

// Prints of three marks: before the click 1, 2, 3; after the switch 10, 20, 30.
const MarkPrints Before{1, 2, 3}, After{10, 20, 30};
const std::vector<bool> Still{false, false, false}, LiveUnderLast{false, false, true};

struct VerdictCase {
  const char* name;
  MarkPrints before, after;
  std::vector<bool> live;
  std::vector<MarkPrints> frames;
  std::optional<size_t> partDrawn;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class PartDrawnVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(PartDrawnVerdict, FindsTheFirstFrameThatIsNeitherScreenWhole) {
  const VerdictCase& c = GetParam();
  EXPECT_EQ(FirstPartDrawn(c.before, c.after, c.live, c.frames), c.partDrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PartDrawnVerdict,
    testing::Values(
        VerdictCase{"OldThenNewWhole", Before, After, Still, {{1, 2, 3}, {10, 20, 30}}, std::nullopt},
        VerdictCase{"NoFrames", Before, After, Still, {}, std::nullopt},
        VerdictCase{
            "NewScreenWithoutOneMark", Before, After, Still, {{1, 2, 3}, {10, 20, 3}, {10, 20, 30}}, 1},
        VerdictCase{"OneMarkBeforeTheRest", Before, After, Still, {{1, 2, 3}, {1, 20, 3}, {10, 20, 30}}, 1},
        VerdictCase{"LaterFrameOnly", Before, After, Still, {{10, 20, 30}, {1, 2, 3}, {10, 2, 3}}, 2},
        // A mark half drawn reads as neither screen.
        VerdictCase{"MarkHalfDrawn", Before, After, Still, {{10, 20, 7}, {10, 20, 30}}, 0},
        VerdictCase{"OldScreenPartlyGone", Before, After, Still, {{1, 7, 3}, {10, 20, 30}}, 0},
        // A live display under a mark of the new screen changes it from frame to frame before the switch.
        VerdictCase{"LiveDisplayUnderTheNewScreen",
                    Before,
                    After,
                    LiveUnderLast,
                    {{1, 2, 4}, {1, 2, 5}, {10, 20, 30}},
                    std::nullopt},
        VerdictCase{
            "NewMarkOverTheLiveDisplayAlone", Before, After, LiveUnderLast, {{1, 2, 4}, {1, 2, 30}}, 1},
        VerdictCase{
            "LiveDisplayUnderANewScreenWithoutOneMark", Before, After, LiveUnderLast, {{10, 20, 5}}, 0},
        // A mark that reads the same on both screens stays so.
        VerdictCase{
            "MarkAlikeOnBothScreens", {1, 2, 3}, {10, 2, 30}, Still, {{1, 2, 3}, {10, 2, 30}}, std::nullopt},
        VerdictCase{
            "MarkAlikeOnBothScreensChanged", {1, 2, 3}, {10, 2, 30}, Still, {{1, 2, 3}, {10, 9, 30}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenMarks, EqualPixelsGiveEqualPrintsAndAChangedPixelAnotherOne) {
  Picture picture{4, 2, std::vector<uint32_t>(8, 0x102030)};
  const std::vector<Mark> marks = {{"left", {0, 0, 2, 2}}, {"right", {2, 0, 4, 2}}};
  const MarkPrints first = PrintMarks(picture, marks);
  EXPECT_EQ(first[0], first[1]);
  picture.pixels[7] = 0x102031;  // bottom right
  const MarkPrints second = PrintMarks(picture, marks);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]);
}

TEST(ScreenMarks, AFrameIsDescribedByHowEachMarkReads) {
  const std::vector<Mark> marks = {{"a", {}}, {"b", {}}, {"c", {}}};
  EXPECT_EQ(DescribeFrame(marks, {1, 2, 3}, {10, 20, 30}, {10, 2, 7}), "[a] new, [b] old, [c] neither");
}

}  // namespace
