// The device object against the simulated instrument (libusb2.so): bring-up, tunings read back from
// the instrument's state, sweeps across emitters, probe, memories, health and a module unplugged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device/InOut.h"
#include "sim/Instrument.h"
#include "tests/support/SimInstrument.h"

namespace {

// Fixture: the simulator is bound once for the suite, and each test reloads it with an empty
// scenario and then builds a fresh IOControl on channel 0. Tests talk to the device only through
// io and read results back through usb2sim::GetState.
class SimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { siminstrument::Bind(); }
  static void TearDownTestSuite() { siminstrument::Unbind(); }

  void SetUp() override {
    // Load runs before the device object is built, so every test starts from a freshly loaded
    // simulator. Scenario tests load their own text afterwards, before calling BringUp.
    ASSERT_TRUE(siminstrument::Load(""));
    io = std::make_unique<IOControl>(0);
    // The handle is checked after construction because building IOControl is what opens the
    // module; when the module cannot be opened, the handle stays null.
    ASSERT_NE(Usb2DllHandle, nullptr);
  }
  // The device object is destroyed here, so the next SetUp's Load never runs under a live one.
  void TearDown() override { io.reset(); }

  // The hardware bring-up as the main window runs it, then the version query that brings the link up.
  bool BringUp() {
    if (!siminstrument::BringUp(*io)) return false;
    int version = 0;
    // A call that returns true but reports version 0 still counts as a failed bring-up.
    return io->GetPicVersion(&version) && version != 0;
  }

  // Centre of the run around the strongest sample that stays above half-way between the floor
  // (the median) and the maximum; a strong carrier fills the detector over several points.
  static int PeakIndex(const std::vector<uint8_t>& samples) {
    // On ties, max_element picks the first maximum. Worked example: for samples
    // 10,10,10,50,90,80,10 the top is index 4, the median is 10, and the threshold is (90+10)/2 =
    // 50.
    const int top = int(std::max_element(samples.begin(), samples.end()) - samples.begin());
    std::vector<uint8_t> sorted(samples);
    // nth_element works on a copy so the caller's order stays intact. For an even size it yields
    // the upper middle, e.g. index 500 of 1000.
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int threshold = (samples[size_t(top)] + sorted[sorted.size() / 2]) / 2;
    // The comparison is strict, so a sample equal to the threshold ends the run. In the example,
    // index 3 (50) stays out and index 5 (80) joins, giving first=4, last=5 and (4+5)/2 = 4.
    int first = top, last = top;
    while (first > 0 && samples[size_t(first - 1)] > threshold) --first;
    while (last + 1 < int(samples.size()) && samples[size_t(last + 1)] > threshold) ++last;
    return (first + last) / 2;
  }

  // A narrow 10 kHz carrier at -30 dBm; the other EmitterSpec fields keep their defaults.
  static usb2sim::EmitterSpec Carrier(double hz) {
    usb2sim::EmitterSpec e;
    e.frequencyHz = hz;
    e.levelDbm = -30.0;
    e.bandwidthHz = 10e3;
    return e;
  }

  std::unique_ptr<IOControl> io;
};

TEST_F(SimTest, BringUpSucceedsAndSetsThePeripherals) {
  ASSERT_TRUE(BringUp());
  const auto s = usb2sim::GetState();
  EXPECT_TRUE(s.powered);
  EXPECT_EQ(s.mainboardPort, 0x02);
  EXPECT_EQ(s.band, 0);
  EXPECT_EQ(s.ifPortSweep, 0xFF);
  EXPECT_EQ(s.soundProcessor[2], 63);
  EXPECT_EQ(s.soundProcessor[5], 16);
  EXPECT_EQ(s.soundProcessor[6], 16);
  // All six synthesisers are still off after bring-up; the next test shows dds[1] on only after
  // InitMeasureMode.
  for (int d = 0; d < 6; ++d) EXPECT_FALSE(s.dds[size_t(d)].on) << d;
  EXPECT_EQ(io->DdsClockOffset, 0.0);
  EXPECT_EQ(io->VcoHighRefOffset, 0.0);
  int soundVersion = 0;
  EXPECT_TRUE(io->GetSoundPicVersion(&soundVersion));
  EXPECT_NE(soundVersion, 0);
}

TEST_F(SimTest, TunedSynthesisersReadBack) {
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(io->InitMeasureMode());
  auto s = usb2sim::GetState();
  EXPECT_TRUE(s.dds[1].on);
  EXPECT_EQ(s.dds[1].word, 66598836u);  // main VCO low reference, 19.848 MHz
  for (double f : {27.3e6, 25.3e6, 30.0e6}) {
    ASSERT_TRUE(io->SetIFTunerSweep(f));
    ASSERT_TRUE(io->SetIFTunerAudio(f + 1e6));
    s = usb2sim::GetState();
    // The word must match the TuningWord computed from DdsUnit(80e6) exactly. The next two checks
    // only ask the frequency the simulator derives to be within 1e-4 of f, e.g. 2730 Hz at 27.3
    // MHz.
    EXPECT_EQ(s.dds[4].word, TuningWord(f, io->DdsUnit(80e6))) << f;
    EXPECT_NEAR(s.dds[4].frequencyHz, f, f * 1e-4) << f;
    EXPECT_NEAR(s.dds[5].frequencyHz, f + 1e6, f * 1e-4) << f;
  }
  struct Case {
    double f;
    int band;
    uint32_t word;
  };
  // 5 GHz and 20 GHz expect the same dds400 word in different bands, so band and word are checked
  // together.
  for (const Case c : {Case{1e9, 0, 0x0F000000u}, Case{5e9, 0, 0x19000000u}, Case{1e10, 1, 0x12C00000u},
                       Case{2e10, 1, 0x19000000u}}) {
    ASSERT_TRUE(io->SetFrequency(c.f));
    s = usb2sim::GetState();
    EXPECT_EQ(s.band, c.band) << c.f;
    EXPECT_EQ(s.dds400Word, c.word) << c.f;
  }
}

TEST_F(SimTest, CalibratedReceiverHearsTheFrequencyAskedFor) {
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(io->CalibrateXO400());
  EXPECT_TRUE(std::isfinite(io->Dds400ClockOffset));
  EXPECT_EQ(usb2sim::GetState().attenuatorDb, 0);
  ASSERT_TRUE(io->InitMeasureMode());
  // The list includes frequencies just below and just above 5 GHz. Each must be received within
  // 100 kHz once CalibrateXO400 has run before InitMeasureMode.
  for (double f : {100e6, 2.4e9, 4.9e9, 5.1e9, 9.5e9, 14.9e9}) {
    ASSERT_TRUE(io->SetFrequency(f));
    EXPECT_NEAR(usb2sim::GetState().receiveHz, f, 100e3) << f;
  }
}

// An overview sweep of 1000 points at 1 MHz shows each emitter at its own index, also when the
// sweep crosses the band split.
TEST_F(SimTest, SweepAcrossAnEmitterPeaksAtItsFrequency) {
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(io->CalibrateXO400());
  ASSERT_TRUE(io->InitMeasureMode());
  struct Case {
    double start, emitter;
    int index;
  };
  // The expected index is (emitter - start) / 1 MHz, e.g. (2.4e9 - 2.0e9) / 1e6 = 400 and (5.2e9 -
  // 4.5e9) / 1e6 = 700.
  for (const Case c : {Case{2.0e9, 2.4e9, 400}, Case{7.0e9, 7.3e9, 300}, Case{4.5e9, 4.8e9, 300},
                       Case{4.5e9, 5.2e9, 700}, Case{0.1e9, 0.9e9, 800}}) {
    // Clearing first leaves exactly one carrier in the scene for each case.
    usb2sim::ClearEmitters();
    usb2sim::AddEmitter(Carrier(c.emitter));
    std::vector<uint8_t> samples(1000, 0);
    ASSERT_TRUE(io->SweepBytes(1000, 0, c.start, 1e6, samples.data())) << c.emitter;
    EXPECT_NEAR(PeakIndex(samples), c.index, 2) << c.emitter;
    // The reference point lies 250 points away, wrapped with modulo so that index 800 compares
    // with index 50. The sum is taken in int, so adding 20 cannot wrap a byte.
    EXPECT_GT(samples[size_t(c.index)], samples[size_t((c.index + 250) % 1000)] + 20) << c.emitter;
  }
}

// The detail sweep runs the IF tuner over 22.3-32.3 MHz around the tuned frequency: a carrier
// 1 MHz above the centre appears where the tuner stands 1 MHz below 27.3 MHz.
TEST_F(SimTest, DetailSweepPutsACarrierOffsetBelowTheNominalIF) {
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(io->CalibrateXO400());
  ASSERT_TRUE(io->InitMeasureMode());
  ASSERT_TRUE(io->SetIFBandwidth(3));
  ASSERT_TRUE(io->SetIFFilter(3));
  usb2sim::ClearEmitters();
  usb2sim::AddEmitter(Carrier(1.001e9));
  ASSERT_TRUE(io->SetFrequency(1e9));
  std::vector<uint8_t> samples(1000, 0);
  double stop = 0;
  // Starting at 22.3 MHz in 10 kHz steps, index 400 is 26.3 MHz, 1 MHz below the nominal 27.3 MHz,
  // and index 500 is 27.3 MHz itself.
  ASSERT_TRUE(io->Sweep(1000, 0, 22.3e6, 10e3, 80e6, 4, &stop, samples.data()));
  EXPECT_NEAR(PeakIndex(samples), 400, 3);
  // The same carrier on the tuned frequency sits at 27.3 MHz.
  usb2sim::ClearEmitters();
  usb2sim::AddEmitter(Carrier(1e9));
  ASSERT_TRUE(io->Sweep(1000, 0, 22.3e6, 10e3, 80e6, 4, &stop, samples.data()));
  EXPECT_NEAR(PeakIndex(samples), 500, 3);
}

TEST_F(SimTest, ProbeBarAndPresence) {
  ASSERT_TRUE(BringUp());
  bool ok = false;
  for (int n : {9, 0, 32, 31, 33}) {
    ASSERT_TRUE(io->SetLedBar(n, ok));
    EXPECT_TRUE(ok);
    const auto s = usb2sim::GetState();
    // A count outside 1..32, here 0 or 33, is expected to light nothing.
    const int lit = (n >= 1 && n <= 32) ? n : 0;
    EXPECT_EQ(s.ledCount, lit) << n;
    // The mask is built in 64 bits so that lit=32 gives 0xFFFFFFFF without a 32-bit shift by 32;
    // for example, 9 gives 0x1FF.
    EXPECT_EQ(s.ledMask, uint32_t((uint64_t(1) << lit) - 1)) << n;
  }
  usb2sim::SetProbePresent(false);
  // With the probe gone the call itself still returns true; the absence shows only through ok.
  EXPECT_TRUE(io->SetLedBar(5, ok));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(io->ClearDigits(ok));
  EXPECT_FALSE(ok);
}

// The digit control byte starts at 0 (strobe low); each character latches when the strobe returns
// high, so the very first character after construction is shown as well.
TEST_F(SimTest, ProbeDigitsShowTheValue) {
  ASSERT_TRUE(BringUp());
  bool ok = false;
  ASSERT_TRUE(io->ClearDigits(ok));
  // The display shows four characters: 3.14159 is expected as "3.14", 0.5 as "0.50", and 12.3 as
  // "+err" instead of digits.
  ASSERT_TRUE(io->ShowValue(ok, 3.14159));
  EXPECT_TRUE(ok);
  EXPECT_EQ(usb2sim::GetState().digits, "3.14");
  ASSERT_TRUE(io->ShowValue(ok, 12.3));
  EXPECT_EQ(usb2sim::GetState().digits, "+err");
  ASSERT_TRUE(io->ShowValue(ok, 0.5));
  EXPECT_EQ(usb2sim::GetState().digits, "0.50");
}

TEST_F(SimTest, AbsentChipIsRecordedWhileTheModuleStaysAttached) {
  ASSERT_TRUE(BringUp());
  usb2sim::SetChipAbsent(0x3A, true);
  bool ok = true;
  EXPECT_TRUE(io->SetLedBar(20, ok));
  EXPECT_FALSE(ok);
  // Taking the error clears the address recorded for 0x3A, so the next value belongs to 0x26
  // alone.
  io->TakeI2CError();
  usb2sim::SetChipAbsent(0x26, true);
  EXPECT_TRUE(io->SetVLFModule(true));
  // 0x4C is 0x26 shifted left by one, the same form as in the bus tests, where 0x38 becomes 0x70.
  EXPECT_EQ(io->TakeI2CError(), 0x4C);
}

TEST_F(SimTest, EEPromCellsAndFilterRecordsRoundTrip) {
  ASSERT_TRUE(BringUp());
  io->DdsClockOffset = -12.5;
  io->Dds400ClockOffset = 1600.0;
  io->VcoLowRefOffset = 3.0;
  io->VcoHighRefOffset = -4.0;
  // Only three cells are checked in raw form; the round trip below checks all four offsets
  // exactly.
  ASSERT_TRUE(io->StoreClockOffsets());
  const auto s = usb2sim::GetState();
  EXPECT_EQ(s.eeprom[34], 0x00);
  EXPECT_EQ(s.eeprom[36], 0xC8);
  EXPECT_EQ(s.eeprom[37], 0x44);
  // Zeroing all four offsets first ensures that LoadClockOffsets is what restores them.
  io->DdsClockOffset = io->Dds400ClockOffset = io->VcoLowRefOffset = io->VcoHighRefOffset = 0.0;
  ASSERT_TRUE(io->LoadClockOffsets());
  EXPECT_EQ(io->DdsClockOffset, -12.5);
  EXPECT_EQ(io->Dds400ClockOffset, 1600.0);
  EXPECT_EQ(io->VcoLowRefOffset, 3.0);
  EXPECT_EQ(io->VcoHighRefOffset, -4.0);

  uint8_t record[18];
  // The bytes run from 100 to 117, so the last byte of record 5 must read 117.
  for (int i = 0; i < 18; ++i) record[i] = uint8_t(100 + i);
  ASSERT_TRUE(io->WriteFilterRecord(5, record));
  EXPECT_EQ(usb2sim::GetState().filterRecords[5][17], 117);
  uint8_t back[18] = {};
  ASSERT_TRUE(io->ReadFilterRecord(5, back));
  EXPECT_TRUE(std::equal(record, record + 18, back));
  uint8_t cell = 0;
  ASSERT_TRUE(io->WriteEEPromByte(50, 1));
  ASSERT_TRUE(io->ReadEEPromByte(50, &cell));
  EXPECT_EQ(cell, 1);
}

TEST_F(SimTest, NarrowFilterAppliesTheStoredTrims) {
  ASSERT_TRUE(BringUp());
  // Only nine bytes are given; aggregate initialisation zeroes the other nine.
  uint8_t sweep[18] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
  uint8_t audio[18] = {21, 22, 23, 24, 25, 26, 27, 28, 29};
  ASSERT_TRUE(io->WriteFilterRecord(1, sweep));
  ASSERT_TRUE(io->WriteFilterRecord(4, audio));
  ASSERT_TRUE(io->SetIFFilter(3));
  const auto pots = usb2sim::GetState().filterPots;
  // Record 1 bytes 0-3 go to pot 1, bytes 4-7 to pot 0, and byte 8 to pot 2 followed by 0, 0, 255.
  // Record 4 fills pots 4 and 5 the same way, though its bytes 4-7 are not checked.
  EXPECT_EQ(pots[1], (std::array<uint8_t, 4>{11, 12, 13, 14}));
  EXPECT_EQ(pots[0], (std::array<uint8_t, 4>{15, 16, 17, 18}));
  EXPECT_EQ(pots[2], (std::array<uint8_t, 4>{19, 0, 0, 255}));
  EXPECT_EQ(pots[4], (std::array<uint8_t, 4>{21, 22, 23, 24}));
  EXPECT_EQ(pots[5], (std::array<uint8_t, 4>{29, 0, 0, 255}));
}

TEST_F(SimTest, HealthCheckFollowsTheBattery) {
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(io->SelectADChannel(0));
  usb2sim::SetBatteryLevel(184);
  EXPECT_TRUE(io->CheckAkku());
  // BatteryLevel is read with load(); the check is also expected to leave ADChannel at the 0
  // selected above.
  EXPECT_EQ(io->BatteryLevel.load(), 184);
  EXPECT_EQ(io->ADChannel, 0);
  EXPECT_GT(io->MainboardTemperature.load(), -10.0);
  EXPECT_LT(io->MainboardTemperature.load(), 110.0);
  usb2sim::SetBatteryLevel(120);
  EXPECT_FALSE(io->CheckAkku());
  EXPECT_EQ(io->BatteryLevel.load(), 120);
}

TEST_F(SimTest, StoredSoundPagesLandInThePlaybackBank) {
  ASSERT_TRUE(BringUp());
  std::vector<uint16_t> samples(1000);
  // The high byte is i % 200 and the low byte i % 7, so neighbouring samples differ in both bytes.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(0x0100 * (i % 200) + i % 7);
  ASSERT_TRUE(io->StoreSamples(samples.data(), 1000, 0, 1));
  const auto memory = usb2sim::SoundMemory(0, 1, 0, 7);
  // 1792 bytes are 896 samples. They are compared with the start of the buffer in host byte order.
  ASSERT_EQ(memory.size(), 1792u);
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), reinterpret_cast<const uint8_t*>(samples.data())));
}

// Scenarios: a true clock error of the 400 MHz reference, an erased EEPROM, no line at 0 Hz, a
// microcontroller that does not take its version command.
class SimScenarioTest : public SimTest {
 protected:
  // Loads a scenario on top of the empty one from SetUp, before any BringUp. A parse failure
  // reports the first message.
  void Load(const char* text) {
    std::vector<std::string> messages;
    ASSERT_TRUE(usb2sim::LoadScenarioText(text, &messages)) << (messages.empty() ? "" : messages[0]);
  }
};

TEST_F(SimScenarioTest, CalibrationTakesUpTheReferenceError) {
  Load("[scene]\nxo400_error_hz=8000\n");
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(io->InitMeasureMode());
  ASSERT_TRUE(io->SetFrequency(14.9e9));
  const double uncalibrated = usb2sim::GetState().receiveHz - 14.9e9;
  // With an 8 kHz reference error, the uncalibrated receiver is expected to be more than 300 kHz
  // off at 14.9 GHz.
  EXPECT_GT(std::abs(uncalibrated), 300e3);
  ASSERT_TRUE(io->CalibrateXO400());
  EXPECT_NEAR(io->Dds400ClockOffset, 8000.0, 1600.0);
  // InitMeasureMode runs again after calibration, in the same order as the calibrated tests above.
  ASSERT_TRUE(io->InitMeasureMode());
  for (double f : {1e9, 4.9e9, 14.9e9}) {
    ASSERT_TRUE(io->SetFrequency(f));
    EXPECT_NEAR(usb2sim::GetState().receiveHz, f, 100e3) << f;
  }
}

TEST_F(SimScenarioTest, ErasedEEPromLeavesTheClocksNominal) {
  Load("[eeprom]\nerased=1\n");
  ASSERT_TRUE(BringUp());
  EXPECT_EQ(io->DdsClockOffset, 0.0);
  EXPECT_EQ(io->Dds400ClockOffset, 0.0);
  EXPECT_EQ(io->VcoLowRefOffset, 0.0);
  EXPECT_EQ(io->VcoHighRefOffset, 0.0);
  ASSERT_TRUE(io->SetFrequency(1e9));
  // With zero offsets, the word for 1 GHz equals the one expected in TunedSynthesisersReadBack.
  EXPECT_EQ(usb2sim::GetState().dds400Word, 0x0F000000u);
  ASSERT_TRUE(io->SetIFTunerSweep(27.3e6));
  EXPECT_EQ(usb2sim::GetState().dds[4].word, 91603599u);
}

TEST_F(SimScenarioTest, CalibrationWithoutSignalKeepsTheOffset) {
  Load("[scene]\nzero_hz_signal=0\n");
  ASSERT_TRUE(BringUp());
  io->Dds400ClockOffset = 1234.0;
  // Calibration fails, and the offset set beforehand must survive it unchanged.
  EXPECT_FALSE(io->CalibrateXO400());
  EXPECT_EQ(io->Dds400ClockOffset, 1234.0);
}

TEST_F(SimScenarioTest, FailingVersionCommandKeepsTheLinkDown) {
  Load("[faults]\nfail_command=5\n");
  EXPECT_FALSE(BringUp());
  int version = 0;
  // The version query keeps failing after the failed bring-up.
  EXPECT_FALSE(io->GetPicVersion(&version));
}

TEST_F(SimScenarioTest, AbsentModuleFailsFromTheStart) {
  Load("[device]\npresent=0\n");
  EXPECT_FALSE(io->Init());
  EXPECT_FALSE(io->DevicePresent());
  bool ok = true;
  // Unlike an absent probe, which returns true with ok false, an absent module makes the call
  // itself fail.
  EXPECT_FALSE(io->SetLedBar(3, ok));
}

TEST_F(SimTest, UnpluggedModuleFailsEveryOperation) {
  ASSERT_TRUE(BringUp());
  // Unplugging follows a successful bring-up, so each failure below comes from the loss of the
  // module, not from a missing start.
  usb2sim::UnplugNow();
  int version = 0;
  std::vector<uint8_t> samples(100);
  EXPECT_FALSE(io->DevicePresent());
  EXPECT_FALSE(io->GetPicVersion(&version));
  EXPECT_FALSE(io->SetFrequency(1e10));
  EXPECT_FALSE(io->SetAttenuator(3));
  EXPECT_FALSE(io->SweepBytes(100, 0, 1e9, 1e6, samples.data()));
  EXPECT_FALSE(io->InitMeasureMode());
  EXPECT_FALSE(io->CheckAkku());
}

}  // namespace
