// The A-mode sweep control strip (zoom, typed span, filter and module) and the audio test frame
// against the simulated instrument.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ServiceFixture.h"
#include "platform/rtl/SysUtils.h"
#include "service/Audiotestframeunit.h"
#include "service/Sweepaframeunit.h"

namespace {

class SweepAFrameTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    StartService();
    Frame()->OnChange = [this](uint8_t module, float span) { calls.emplace_back(module, span); };
  }
  TSweepAFrame* Frame() { return win->SweepAFrame; }
  void PressEnter() {
    uint16_t key = VK_RETURN;
    Frame()->OnSpanEditKeyDown(Frame()->SpanEdit, key, 0);
  }
  std::vector<std::pair<int, float>> calls;
};

struct ZoomCase {
  const char* span;
  bool zoomIn;
  const char* shown;  // the edit afterwards
  bool sent;
  float sentMHz;
};

// Zooming reads the edit as far as it is a number (none: 0) and stays within 1..18 MHz from inside;
// below 1 MHz "Zoom In" does nothing, and "ZoomOut" from 0 or below sends what it computed.
TEST_F(SweepAFrameTest, ZoomStepsAndLimits) {
  const ZoomCase cases[] = {
      {"18", true, "11.88", true, 11.88f},  {"1.2", true, "1", true, 1.0f},
      {"1", true, "1", false, 0},           {"15", false, "18", true, 18.0f},
      {"18", false, "18", false, 0},        {"10", false, "13.3", true, 13.3f},
      {"abc", true, "abc", false, 0},       {"0", true, "0", false, 0},
      {"-3", true, "-3", false, 0},         {"0", false, "0", true, 0.0f},
      {"abc", false, "0", true, 0.0f},      {"-3", false, "-3.99", true, -3.99f},
      {"25", false, "25", false, 0},
  };
  TakeBoxes();
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span << (c.zoomIn ? " in" : " out"));
    calls.clear();
    Frame()->SpanEdit->SetText(c.span);
    Frame()->OnZoomButClick(c.zoomIn ? Frame()->ZoomInBut : Frame()->ZoomOutBut);
    EXPECT_EQ(Frame()->SpanEdit->Text(), c.shown);
    EXPECT_TRUE(TakeBoxes().empty());
    if (!c.sent) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].first, 0);
      EXPECT_NEAR(calls[0].second, c.sentMHz * 1e6f, 20.0f);
    }
  }
}

// A typed span is read as far as it is a number (none: 0; a lone comma is the decimal point) and sent
// as it reads, 0 and below too: the sweep keeps its span for those. Only a span that is not finite as
// the float sent in Hz (too large, "inf", "nan") is refused, with a message, on Enter, on a module
// click and on either zoom button.
TEST_F(SweepAFrameTest, TypedSpanIsReadAsFarAsItIsANumber) {
  Frame()->RBModAudio->SetChecked(true);  // a module click sends the current span
  calls.clear();
  TakeBoxes();
  const struct {
    const char* text;
    bool refused;
    float sentMHz;
  } cases[] = {{"4.5", false, 4.5f}, {"0.5", false, 0.5f},    {"25", false, 25.0f},   {"100", false, 100.0f},
               {"2,5", false, 2.5f}, {"12abc", false, 12.0f}, {"abc", false, 0},      {"", false, 0},
               {"0", false, 0},      {"-3", false, -3.0f},    {"1e39", true, 0},      {"-1e39", true, 0},
               {"1e33", true, 0},    {"-1e33", true, 0},      {"3e32", false, 3e32f}, {"inf", true, 0},
               {"nan", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    calls.clear();
    Frame()->SpanEdit->SetText(c.text);
    PressEnter();
    EXPECT_EQ(TakeBoxes().size(), c.refused ? 1u : 0u);
    EXPECT_EQ(Frame()->SpanEdit->Text(), c.text);
    if (c.refused) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].first, 1);
      EXPECT_FLOAT_EQ(calls[0].second, c.sentMHz * 1e6f);
    }
  }
  Frame()->SpanEdit->SetText("1e39");
  Frame()->RBModWobbel->SetChecked(true);
  Frame()->OnZoomButClick(Frame()->ZoomInBut);
  Frame()->OnZoomButClick(Frame()->ZoomOutBut);
  EXPECT_EQ(TakeBoxes().size(), 3u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Frame()->SpanEdit->Text(), "1e39");
  // Zooming out from a large negative span passes the float range in Hz: refused the same way.
  Frame()->SpanEdit->SetText("-3e32");
  Frame()->OnZoomButClick(Frame()->ZoomOutBut);
  EXPECT_EQ(TakeBoxes().size(), 1u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Frame()->SpanEdit->Text(), "-3e32");
}

TEST_F(SweepAFrameTest, FilterButtonsSetBothModules) {
  for (int i = 0; i < 5; ++i) {
    Frame()->CBF[static_cast<size_t>(i)]->SetChecked(true);
    const usb2sim::State s = usb2sim::GetState();
    EXPECT_EQ(s.ifFilter[0], i) << i;
    EXPECT_EQ(s.ifFilter[1], i) << i;
  }
}

class AudioTestFrameTest : public ServiceTest {
 protected:
  TAudioTestFrame* Frame() { return win->AudioTestFrame; }
};

TEST_F(AudioTestFrameTest, ControlsReachTheSoundModule) {
  StartService();
  Frame()->ShowAndInit();
  EXPECT_TRUE(Frame()->Visible());
  Frame()->TB1->SetPosition(200);
  Frame()->CBMute->SetChecked(true);
  EXPECT_EQ(usb2sim::ChipRegister(0x40, 7), 0x80);
  Frame()->CB[0]->SetChecked(true);
  Frame()->CB[6]->SetChecked(true);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Frame()->InfoLabel->Caption(), "0");
  const usb2sim::State s = usb2sim::GetState();
  EXPECT_NE(s.speakerPort, 0);
}

TEST_F(AudioTestFrameTest, EveryFailedCallIsShownByNameAndTheOthersStillRun) {
  StartService();
  // A chip that does not answer fails no call; the label shows the interface's error number.
  usb2sim::SetChipAbsent(0x40, true);
  Frame()->TB2->SetPosition(10);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Frame()->InfoLabel->Caption(), "2");
  // Without the interface every call fails, each is named, and the handler goes on.
  usb2sim::UnplugNow();
  Frame()->OnTestButClick(nullptr);
  std::vector<std::string> names;
  for (const auto& box : TakeBoxes()) {
    EXPECT_EQ(box.caption, "ERROR");
    names.push_back(box.text);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"InitPCA9539", "WritePCA9539", "InitSoundProc", "SetSoundProcVolume"}));
  EXPECT_EQ(Frame()->InfoLabel->Caption(), "1");
  EXPECT_EQ(LinkUp.load(), 1);  // this frame never takes the link down
}

}  // namespace
