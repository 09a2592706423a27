// The instrument answers the program's bring-up, mode set-up, health check and clock
// calibration end to end, driven call by call as the device layer makes them.
#include "SimCaller.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// Sends a four-byte frame with opcode 11 whose last byte selects the DDS channel; BringUp and
// InitMeasureMode call it for channels 0 to 5, and the first test then expects every simulated DDS
// to be off.
void DdsOff(uint8_t dds) { ASSERT_TRUE(Out({11, 0x00, 0xC0, dds})); }

// Polling tick and the bring-up routine, as the main window runs them.
void BringUp() {
  // The first block pulses IO pin 0: it is made an output, driven low, then high, and released to
  // input. The parser test shows that this pulse drops a half-received command, so any bytes left
  // over from an earlier session cannot run into the first real command.
  ASSERT_TRUE(UsbInit(0));
  UsbParInit(0, 8);
  ASSERT_TRUE(UsbSetIODir(0, 0, 1));
  ASSERT_TRUE(UsbSetIOState(0, 0, 0));
  ASSERT_TRUE(UsbSetIOState(0, 0, 1));
  ASSERT_TRUE(UsbSetIODir(0, 0, 0));

  // UsbInit is called a second time after the presence check, matching the device layer's own call
  // order, so the simulator must accept a repeated init.
  ASSERT_TRUE(UsbDevicePresent(0));
  ASSERT_TRUE(UsbInit(0));
  ASSERT_TRUE(UsbSetIODir(0, 1, 1));
  ASSERT_TRUE(UsbSetIOState(0, 1, 1));
  ASSERT_TRUE(UsbParInit(0, 8));
  for (uint8_t n = 0; n < 6; ++n) DdsOff(n);
  ASSERT_TRUE(I2C(0x70, {3, 0x80}));
  for (const Bytes& reg : {Bytes{0, 0}, Bytes{7, 0}, Bytes{2, 63}, Bytes{5, 16}, Bytes{6, 16}})
    ASSERT_TRUE(I2C(0x40, reg));
  ASSERT_TRUE(I2C(0x74, {6, 0, 0}));
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x21, 0x02));
  // Reads the stored bytes at cells 30 to 45, one Out/In pair each. Only the length of each answer
  // is checked, so erased or scenario-set cells also pass here.
  for (uint8_t cell = 30; cell <= 45; ++cell) {
    ASSERT_TRUE(Out({32, cell}));
    ASSERT_EQ(In(1).size(), 1u);
  }
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x22, 0xFF));
}

// Sends opcode 5 and joins the two answer bytes with the high byte first, so {0x01, 0x07} gives
// 263. A failed write or a short answer gives 0, and the tests treat 0 as no link.
uint16_t PicVersion() {
  if (!Out({5})) return 0;
  const Bytes v = In(2);
  return v.size() == 2 ? static_cast<uint16_t>(v[0] * 256 + v[1]) : 0;
}

// InitMeasureMode as the device object runs it.
void InitMeasureMode() {
  for (uint8_t n = 0; n < 6; ++n) DdsOff(n);
  ASSERT_TRUE(Out({19}));
  ASSERT_TRUE(Out({17, 1, 0, 0, 4}));
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x20, 0xFF));
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x21, 0x0A));
  // Sets channel 1 to 20e6 + (4.962e9 - 5e9) / 250 = 20e6 - 152000 = 19,848,000 Hz. CalibrateXO400
  // uses the mirrored term, which gives 20,152,000 Hz.
  SetDds(1, 20e6 + (4.962e9 - 5e9) / 250);
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x22, 9));
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x23, 9));
  ASSERT_TRUE(I2C(0x2D, {0x00, 0}));
  ASSERT_TRUE(I2C(0x2D, {0x80, 80}));
  ASSERT_TRUE(UsbI2CWriteByte(0, 0x26, 0xFF));
  ASSERT_TRUE(Out({2, 0}));
  SetDds(4, 27.3e6);
  SetDds(5, 27.3e6);
}

// CheckAkku: battery on channel 3, both temperatures through the multiplexer on channel 2.
bool CheckAkku(uint8_t& battery, uint8_t& tempPower, uint8_t& tempMain) {
  // Each reading is one opcode-1 request followed by a single answer byte. Any failure ends
  // CheckAkku with false before the channel is reset.
  auto read = [](uint8_t& out) {
    if (!Out({1})) return false;
    const Bytes b = In(1);
    if (b.size() != 1) return false;
    out = b[0];
    return true;
  };
  if (!Out({2, 3}) || !read(battery)) return false;
  // Each temperature read writes two frames to I2C address 0x77 and then selects channel 2. The
  // two reads differ only in the byte 0x38 or 0x30, so that is what routes the multiplexer.
  if (!I2C(0x77, {6, 0, 0}) || !I2C(0x77, {2, 0x38, 0x01}) || !Out({2, 2}) || !read(tempPower)) return false;
  if (!I2C(0x77, {6, 0, 0}) || !I2C(0x77, {2, 0x30, 0x01}) || !Out({2, 2}) || !read(tempMain)) return false;
  Out({2, 0});
  // A battery byte of 135 or more counts as good. The default 184 passes, and the faults test's
  // level of 0x87 (135) sits exactly on the passing edge.
  return battery > 134;
}

TEST(SimBringUp, LinkComesUpAndTheAnalyserSeesTheScene) {
  Fresh();
  BringUp();
  EXPECT_NE(PicVersion(), 0) << "the link criterion";

  auto s = usb2sim::GetState();
  EXPECT_TRUE(s.powered);
  for (const auto& d : s.dds) EXPECT_FALSE(d.on);
  EXPECT_EQ(s.speakerPort, 0);
  EXPECT_EQ(s.soundProcessor[2], 63);
  EXPECT_EQ(s.soundProcessor[5], 16);
  EXPECT_EQ(s.band, 0);
  EXPECT_EQ(s.ifPortSweep, 0xFF);
  EXPECT_EQ(s.lastError, 0);

  // main window creation: presence, version again, distributor cell
  ASSERT_TRUE(UsbDevicePresent(0));
  EXPECT_NE(PicVersion(), 0);
  // With no scenario set, cell 50 reads back as 0. The next test sets it to 1 through the
  // scenario.
  ASSERT_TRUE(Out({32, 50}));
  EXPECT_EQ(In(1), Bytes{0});

  InitMeasureMode();
  s = usb2sim::GetState();
  EXPECT_EQ(s.input, 0);
  EXPECT_EQ(s.attenuatorDb, 0);
  EXPECT_EQ(s.ifFilter, (std::array<int, 2>{1, 1}));
  EXPECT_FALSE(s.vlfOn);

  // 0-1 GHz in 1 MHz steps: the default emitters at 433.92 and 868.3 MHz stand out
  const Bytes sweep = Sweep400(0, 1e6, 1000, 5);
  ASSERT_EQ(sweep.size(), 1000u);
  // Sweep index i matches i MHz because the sweep starts at 0 in 1 MHz steps, so index 434 holds
  // the 433.92 MHz emitter and index 868 the 868.3 MHz one. Index 650 lies between them and should
  // be noise only.
  EXPECT_GT(sweep[434], 150);
  EXPECT_GT(sweep[868], 150);
  EXPECT_LT(sweep[650], 80);

  uint8_t battery = 0, tp = 0, tm = 0;
  EXPECT_TRUE(CheckAkku(battery, tp, tm));
  EXPECT_EQ(battery, 184);
  EXPECT_EQ(tp, 55);
  EXPECT_EQ(tm, 52);
  // With tm = 52: 52 * 0.0164706 = 0.8565, minus 0.6 gives 0.2565, times 100 gives about 25.6
  // degrees.
  const double celsius = (tm * 0.01647058823529412 - 0.6) * 100;
  EXPECT_GT(celsius, -10);
  EXPECT_LT(celsius, 70) << "fan stays off";
}

TEST(SimBringUp, DistributorCellFromTheScenario) {
  Fresh("[eeprom]\ncell.50=1\n");
  BringUp();
  ASSERT_TRUE(Out({32, 50}));
  EXPECT_EQ(In(1), Bytes{1});
}

// The 400 MHz clock calibration: returns the offset the program would compute, or nothing.
std::optional<double> CalibrateXO400() {
  for (uint8_t n = 0; n < 6; ++n)
    if (!Out({11, 0x00, 0xC0, n})) return std::nullopt;
  if (!UsbI2CWriteByte(0, 0x20, 0xE0) || !UsbI2CWriteByte(0, 0x21, 0x0A)) return std::nullopt;
  if (!Out({19}) || !Out({17, 1, 0, 0, 4})) return std::nullopt;
  SetDds(1, 20e6 + (5.038e9 - 5e9) / 250);
  if (!Out({18, 4, 0x0C, 0x80, 0x00, 0x00}) || !Out({2, 0}) || !UsbI2CWriteByte(0, 0x22, 3))
    return std::nullopt;
  if (!Out({20, 0x04, 0x75, 0xC2, 0x8F, 0x01, 0x06, 0x24, 0x01, 0xF4, 0x0A, 0x04})) return std::nullopt;
  const Bytes s = In(500);
  if (s.size() != 500) return std::nullopt;
  // A peak below 128 means no usable signal, and the function returns nullopt. The
  // zero_hz_signal=0 case relies on this.
  const uint8_t top = *std::max_element(s.begin(), s.end());
  if (top < 128) return std::nullopt;
  // Collects the first and last index of the maximum, so a flat-topped peak is centred. For
  // example, 248 to 250 gives mid 249, so d = 20000 and the offset = 0.08 * 20000 = 1600 Hz.
  size_t first = 500, last = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == top) {
      first = std::min(first, i);
      last = std::max(last, i);
    }
  const int mid = static_cast<int>((first + last) * 0.5);
  const double d = (250 - mid) * 20000.0;
  return 0.08 * d;
}

TEST(SimBringUp, ClockCalibrationFindsTheTrueClockError) {
  struct Case {
    const char* scenario;
    std::optional<double> offset;
  };
  const std::vector<Case> cases = {
      {"", 0.0},
      {"[scene]\nxo400_error_hz=1600\n", 1600.0},
      {"[scene]\nxo400_error_hz=-3200\n", -3200.0},
      {"[scene]\nxo400_error_hz=4800\n[device]\nseed=77\n", 4800.0},
      {"[scene]\nzero_hz_signal=0\n", std::nullopt},
  };
  // Each case starts a fresh simulator and does a full bring-up, so no clock error or seed carries
  // over from the case before.
  for (const auto& c : cases) {
    Fresh(c.scenario);
    BringUp();
    const auto offset = CalibrateXO400();
    ASSERT_EQ(offset.has_value(), c.offset.has_value()) << c.scenario;
    if (offset) {
      EXPECT_DOUBLE_EQ(*offset, *c.offset) << c.scenario;
    }
  }
}

// One pass of the 400 MHz drift check: receiver at 0 Hz in band 0 with the given clock offset,
// a 2000-point sweep of the detail filter in 5 kHz steps; returns the deviation in Hz (the first
// of equal maxima counts; index 999 means none).
double DriftPass(double offset) {
  InitMeasureMode();
  // Turns 19,531,250 Hz into a 32-bit tuning word for a 400 MHz clock that is corrected by offset.
  // With offset 0 this is 2^32 / 20.48, about 209,715,200. The word is sent high byte first after
  // the bytes 18, 4.
  const uint32_t word = static_cast<uint32_t>(19531250.0 / ((400e6 + offset) / 4294967296.0));
  Bytes frame{18, 4};
  for (uint8_t b : Be32(word)) frame.push_back(b);
  EXPECT_TRUE(Out(frame));
  EXPECT_TRUE(UsbI2CWriteByte(0, 0x22, 3));
  EXPECT_TRUE(UsbI2CWriteByte(0, 0x23, 3));
  EXPECT_TRUE(Out({2, 0}));
  const Bytes s = Sweep28(4, 22.3e6, 5e3, 2000);
  EXPECT_EQ(s.size(), 2000u);
  int top = 0;
  size_t peak = 99;
  // The strict > keeps the first of equal maxima. If every sample is 0, peak stays at 99.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] > top) {
      top = s[i];
      peak = i;
    }
  // Index 999 maps to 0 Hz and each step is 5 kHz, so an index of 1003 gives 20,000 Hz.
  return static_cast<double>(peak) * 5000.0 - 4995000.0;
}

TEST(SimBringUp, DriftCheckMeasuresTheClockErrorAndConverges) {
  struct Case {
    double errorHz;
    double firstDeviation;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {1600, 20000}, {-800, -10000}, {4000, 50000}}) {
    Fresh("[scene]\nxo400_error_hz=" + std::to_string(c.errorHz) + "\n");
    BringUp();
    const double d = DriftPass(0.0);
    EXPECT_DOUBLE_EQ(d, c.firstDeviation) << c.errorHz;
    // 4.76837158203125e-9 * 2^32 = 20.48, and 19,531,250 * 20.48 = 400 MHz, so this simplifies to
    // d * 0.08. For example, d = 20000 gives 1600 Hz, which the second pass then cancels.
    const double offset = ((d * 0.00390625 + 19531250) * 4.76837158203125e-9) * 4294967296.0 - 400000000.0;
    EXPECT_NEAR(offset, c.errorHz, 1e-3) << c.errorHz;
    EXPECT_DOUBLE_EQ(DriftPass(offset), 0.0) << c.errorHz << ": the second pass finds no drift";
  }
}

}  // namespace
