// The scenario file: every key reaches the model, a malformed line is reported with its line
// number and leaves that key at its default, and the file is found where the program keeps it.
#include "SimCaller.h"
#include "tests/support/TempFolder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace simtest;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  // Binary mode writes the text byte for byte, so the CRLF lines of the scenario tests reach the
  // parser unchanged.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(SimScenario, BuiltInDefault) {
  Fresh();
  // Fresh() with no scenario text loads the built-in scene: four emitters with the third pulsed,
  // and battery 184, the level the malformed-line cases check for.
  const auto emitters = usb2sim::GetEmitters();
  ASSERT_EQ(emitters.size(), 4u);
  EXPECT_DOUBLE_EQ(emitters[0].spec.frequencyHz, 433.92e6);
  EXPECT_DOUBLE_EQ(emitters[1].spec.frequencyHz, 868.3e6);
  EXPECT_DOUBLE_EQ(emitters[2].spec.frequencyHz, 1880e6);
  EXPECT_TRUE(emitters[2].spec.pulsed);
  EXPECT_DOUBLE_EQ(emitters[3].spec.frequencyHz, 2450e6);
  const auto s = usb2sim::GetState();
  EXPECT_TRUE(s.present);
  EXPECT_TRUE(s.probePresent);
  EXPECT_EQ(s.battery, 184);
}

TEST(SimScenario, KeysReachTheModel) {
  // The text mixes CRLF and LF endings, spaces around '=', trailing ';' comments, whole-line ';'
  // and '#' comments, a capitalised section name and emitter sections numbered 1 and 7.
  const std::string text =
      "; a complete scenario\r\n"
      "[Device]\r\n"
      "present = 1\r\n"
      "pace=fast   ; trailing comment\n"
      "seed=42\n"
      "pic_version=0x0203\n"
      "par_timeout_ms=250\n"
      "[eeprom]\n"
      "cell.50=1\n"
      "cell.17 = 99\n"
      "record.2=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\n"
      "[battery]\nlevel=140\n"
      "[probe]\npresent=0\nlevel=200\n"
      "# emitters replace the default scene\n"
      "[emitter1]\nfrequency_mhz=100.5\nlevel_dbm=-30\nbandwidth_khz=200\npulsed=1\ntone_hz=1500\n"
      "[emitter7]\nfrequency_mhz=3000\necho=1\n"
      "[faults]\nabsent_i2c=0x26,0x2C\n";
  std::vector<std::string> messages;
  // On failure the first parser message is printed.
  EXPECT_TRUE(usb2sim::LoadScenarioText(text, &messages)) << (messages.empty() ? "" : messages[0]);
  const auto s = usb2sim::GetState();
  EXPECT_EQ(s.eeprom[50], 1);
  EXPECT_EQ(s.eeprom[17], 99);
  EXPECT_EQ(s.filterRecords[2][0], 1);
  EXPECT_EQ(s.filterRecords[2][17], 18);
  EXPECT_EQ(s.battery, 140);
  EXPECT_FALSE(s.probePresent);
  EXPECT_EQ(s.parTimeoutMs, 250u);
  // pic_version 0x0203 comes back from command 5 high byte first.
  ASSERT_TRUE(Out({5}));
  EXPECT_EQ(In(2), (Bytes{0x02, 0x03}));
  // Addresses in absent_i2c make writes to those chips fail with 0.
  EXPECT_EQ(UsbI2CWriteByte(0, 0x26, 0x7F), 0);
  EXPECT_EQ(UsbI2CWriteByte(0, 0x2C, 0), 0);
  const auto emitters = usb2sim::GetEmitters();
  // The emitter sections replace the four default emitters, and the gap between 1 and 7 still
  // leaves just two.
  ASSERT_EQ(emitters.size(), 2u);
  EXPECT_DOUBLE_EQ(emitters[0].spec.frequencyHz, 100.5e6);
  EXPECT_DOUBLE_EQ(emitters[0].spec.levelDbm, -30);
  EXPECT_DOUBLE_EQ(emitters[0].spec.bandwidthHz, 200e3);
  EXPECT_TRUE(emitters[0].spec.pulsed);
  EXPECT_DOUBLE_EQ(emitters[0].spec.toneHz, 1500);
  EXPECT_DOUBLE_EQ(emitters[1].spec.frequencyHz, 3000e6);
  EXPECT_TRUE(emitters[1].spec.echo);
}

TEST(SimScenario, EmptySceneOnRequest) {
  // default_emitters=0 with no emitter sections leaves the scene empty.
  Fresh("[scene]\ndefault_emitters=0\n");
  EXPECT_TRUE(usb2sim::GetEmitters().empty());
}

// One malformed input: where is the required prefix of the first message with its line number
// counted from 1, mentions is text that message must contain, and defaultKept checks the model
// after the load.
struct Malformed {
  const char* name;
  std::string text;
  std::string where;  // "scenario:<line>:"
  std::string mentions;
  std::function<bool()> defaultKept;
};

TEST(SimScenario, MalformedLinesAreReportedAndKeepTheDefault) {
  auto battery184 = [] { return usb2sim::GetState().battery == 184; };
  auto fourEmitters = [] { return usb2sim::GetEmitters().size() == 4; };
  const std::vector<Malformed> cases = {
      {"not a number", "[battery]\nlevel=abc\n", "scenario:2:", "level", battery184},
      {"out of range", "[battery]\n\nlevel=300\n", "scenario:3:", "level", battery184},
      {"trailing junk", "[battery]\nlevel=150x\n", "scenario:2:", "level", battery184},
      {"no equals sign", "[battery]\nlevel\n", "scenario:2:", "key=value", battery184},
      {"outside a section", "level=5\n", "scenario:1:", "outside", battery184},
      {"broken header", "[battery\nlevel=100\n", "scenario:1:", "section header", battery184},
      {"unknown section", "[batery]\nlevel=100\n", "scenario:2:", "unknown section", battery184},
      {"unknown key", "[battery]\nlvl=100\n", "scenario:2:", "lvl", battery184},
      {"bad pace", "[device]\npace=slow\n", "scenario:2:", "pace", [] { return true; }},
      {"bad boolean", "[probe]\npresent=maybe\n", "scenario:2:", "present",
       [] { return usb2sim::GetState().probePresent; }},
      {"bad address list", "[faults]\nabsent_i2c=0x21,0x200\n", "scenario:2:", "absent_i2c",
       [] { return UsbI2CWriteByte(0, 0x21, 2) != 0; }},
      {"bad cell number", "[eeprom]\ncell.300=1\n", "scenario:2:", "cell.300",
       [] { return usb2sim::GetState().eeprom[44] == 0; }},
      {"short record", "[eeprom]\nrecord.1=1,2,3\n", "scenario:2:", "record.1",
       [] { return usb2sim::GetState().filterRecords[1][0] == 128; }},
      {"negative frequency", "[emitter1]\nfrequency_mhz=-5\nlevel_dbm=-20\n", "scenario:2:", "frequency_mhz",
       [] {
         auto e = usb2sim::GetEmitters();
         return e.size() == 1 && e[0].spec.frequencyHz == 100e6;
       }},
      {"bad emitter section", "[emitterX]\nfrequency_mhz=5\n", "scenario:2:", "emitterx", fourEmitters},
  };
  for (const auto& c : cases) {
    std::vector<std::string> messages;
    EXPECT_FALSE(usb2sim::LoadScenarioText(c.text, &messages)) << c.name;
    ASSERT_FALSE(messages.empty()) << c.name;
    // rfind with position 0 returns 0 only when the message begins with the prefix.
    EXPECT_EQ(messages[0].rfind(c.where, 0), 0u) << c.name << ": " << messages[0];
    EXPECT_NE(messages[0].find(c.mentions), std::string::npos) << c.name << ": " << messages[0];
    EXPECT_TRUE(c.defaultKept()) << c.name;
  }
}

TEST(SimScenario, GoodKeysAroundABadLineStillApply) {
  std::vector<std::string> messages;
  // One bad line makes the load return false with a single message, while the keys before and
  // after it still take effect.
  EXPECT_FALSE(
      usb2sim::LoadScenarioText("[battery]\nlevel=140\n[device]\nseed=x\n[probe]\nlevel=77\n", &messages));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(usb2sim::GetState().battery, 140);
  ASSERT_TRUE(Out({2, 4}));
  // Channel 4 returns the probe level that the [probe] section set after the bad line.
  ASSERT_TRUE(Out({1}));
  EXPECT_EQ(In(1), Bytes{77});
}

TEST(SimScenario, EnvironmentNamesTheFile) {
  const TempFolder temp;
  const fs::path dir = temp.path();
  const fs::path file = dir / "custom.ini";
  WriteFile(file, "[battery]\nlevel=150\n[eeprom]\ncell.50=1\n");
  // Reset reads the file the variable names; the third argument 1 replaces any earlier value.
  ASSERT_EQ(::setenv("USB2SIM_SCENARIO", file.c_str(), 1), 0);
  usb2sim::Reset();
  auto s = usb2sim::GetState();
  EXPECT_EQ(s.battery, 150);
  EXPECT_EQ(s.eeprom[50], 1);

  ASSERT_EQ(::setenv("USB2SIM_SCENARIO", (dir / "missing.ini").c_str(), 1), 0);
  usb2sim::Reset();
  // A missing file gives the built-in 184 rather than the 150 of the previous load.
  EXPECT_EQ(usb2sim::GetState().battery, 184) << "an unreadable file leaves the default";

  ::unsetenv("USB2SIM_SCENARIO");
  // With the variable cleared, LoadScenarioFile returns true for the readable file and false for
  // the missing one.
  std::vector<std::string> messages;
  EXPECT_TRUE(usb2sim::LoadScenarioFile(file.string(), &messages));
  EXPECT_EQ(usb2sim::GetState().battery, 150);
  EXPECT_FALSE(usb2sim::LoadScenarioFile((dir / "missing.ini").string(), &messages));
}

// A copy of the module in a folder of its own reads usb2sim.ini from that folder.
TEST(SimScenario, ProgramFolderFileBesideTheModule) {
  ::unsetenv("USB2SIM_SCENARIO");
  // The variable is cleared first so only the usb2sim.ini beside the module copy can set
  // present=0.
  const TempFolder temp;
  const fs::path dir = temp.path();
  fs::copy_file(fs::path(RT_BIN_DIR) / "libusb2.so", dir / "libusb2.so");
  WriteFile(dir / "usb2sim.ini", "[device]\npresent=0\n");
  void* module = ::dlopen((dir / "libusb2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  using PresentFn = int (*)(uint8_t);
  auto present = reinterpret_cast<PresentFn>(::dlsym(module, "UsbDevicePresent"));
  ASSERT_NE(present, nullptr);
  // The copy answers 0 for device 0 because that ini sets present=0.
  EXPECT_EQ(present(0), 0);
  ::dlclose(module);
}

TEST(SimScenario, AllEntryPointsAreExported) {
  static const char* const names[] = {"UsbInit",
                                      "UsbGetVersion",
                                      "UsbEEpSetAddr",
                                      "UsbParSetWaveforms",
                                      "UsbGetRdyState",
                                      "UsbGetError",
                                      "UsbGetErrorStringByNr",
                                      "UsbRetrieveAllErrors",
                                      "UsbDevicePresent",
                                      "UsbDeviceInitialized",
                                      "UsbI2CSetTimeout",
                                      "UsbEEpSetTimeout",
                                      "UsbParSetTimeout",
                                      "UsbSpiInit",
                                      "UsbSpiTransfer",
                                      "UsbSpiTransferByte",
                                      "UsbParSetTransferSize",
                                      "UsbWaituSec",
                                      "UsbSetIOState",
                                      "UsbSetIODir",
                                      "UsbGetIOState",
                                      "UsbSetPortState",
                                      "UsbSetPortDir",
                                      "UsbGetStatus",
                                      "UsbGetPortState",
                                      "UsbI2CSetSpeed",
                                      "UsbI2CWriteBytes",
                                      "UsbI2CWriteByte",
                                      "UsbI2CReadBytes",
                                      "UsbI2CReadByte",
                                      "UsbEEpWriteBytes",
                                      "UsbEEpWriteByte",
                                      "UsbEEpReadBytes",
                                      "UsbEEpReadByte",
                                      "UsbParInit",
                                      "UsbParInitUsingArray",
                                      "UsbParOut",
                                      "UsbParIn",
                                      "UsbCheckSpeed",
                                      "UsbOpen",
                                      "UsbClose",
                                      "UsbI2CWriteAndReadBytes",
                                      "UsbSetTimeout"};
  // The assertion fails to compile if a name is added or removed without changing the count.
  static_assert(sizeof(names) / sizeof(names[0]) == 43);
  void* module = ::dlopen((fs::path(RT_BIN_DIR) / "libusb2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  for (const char* name : names) EXPECT_NE(::dlsym(module, name), nullptr) << name;
  ::dlclose(module);
}

TEST(SimScenario, EepromFileKeepsWritesAcrossRuns) {
  const TempFolder temp;
  const fs::path dir = temp.path();
  const std::string scenario = "[eeprom]\nfile=" + (dir / "eeprom.bin").string() + "\n";
  // With a file key the EEPROM cells and records are kept in that file across runs.
  Fresh(scenario);
  ASSERT_TRUE(Out({33, 34, 0x40}));  // a clock offset byte
  Bytes record{13, 5};
  for (uint8_t i = 0; i < 18; ++i) record.push_back(static_cast<uint8_t>(i + 1));
  ASSERT_TRUE(Out(record));
  // The image holds the 256 cells followed by six 18-byte records: 256 + 108 = 364 bytes.
  EXPECT_EQ(fs::file_size(dir / "eeprom.bin"), 256u + 6u * 18u);

  // A second Fresh with the same file reads back both the cell and the record.
  Fresh(scenario);  // the next run
  ASSERT_TRUE(Out({32, 34}));
  EXPECT_EQ(In(1), Bytes{0x40});
  ASSERT_TRUE(Out({14, 5}));
  EXPECT_EQ(In(18), Bytes(record.begin() + 2, record.end()));
  // Cell 17 was never written, so it keeps its default 128.
  EXPECT_EQ(usb2sim::GetState().eeprom[17], 128);

  // A cell key in the scenario overrides the value the file holds.
  Fresh(scenario + "cell.34=7\n");  // explicit cells win over the file
  EXPECT_EQ(usb2sim::GetState().eeprom[34], 7);

  // A file whose size is not an image gives fresh contents: cell 34 back to 0 and record 5 back to
  // mid-scale 128.
  WriteFile(dir / "eeprom.bin", "short");  // not an image: fresh contents
  Fresh(scenario);
  EXPECT_EQ(usb2sim::GetState().eeprom[34], 0);
  EXPECT_EQ(usb2sim::GetState().filterRecords[5][0], 128);
}

TEST(SimScenario, ParTimeoutCanBeChanged) {
  Fresh();
  // UsbParSetTimeout changes the timeout that the scenario's par_timeout_ms otherwise sets.
  EXPECT_TRUE(UsbParSetTimeout(0, 5000));
  EXPECT_EQ(usb2sim::GetState().parTimeoutMs, 5000u);
}

}  // namespace
