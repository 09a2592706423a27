/*
 * Checks the module loader. ModuleFileName maps Windows-style library names to shared objects in
 * the program folder. LoadModule, GetModuleSymbol and FreeModule load a test library and call its
 * function, and they report failures through null results and ModuleError text. SetProgramFolder
 * overrides the folder used for bare names, and an empty string brings back the default.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/rtl/Modules.h"
#include "platform/rtl/SysUtils.h"

namespace {

TEST(ModulesTest, NamesMapToSharedObjects) {
  const std::string folder = GetProgramFolder();
  // A ".dll" suffix, in either case, becomes a "lib" prefix and a ".so" suffix.
  EXPECT_EQ(ModuleFileName("usb2.dll"), folder + "libusb2.so");
  EXPECT_EQ(ModuleFileName("usb2.DLL"), folder + "libusb2.so");
  EXPECT_EQ(ModuleFileName("libfoo.so"), folder + "libfoo.so");
  // An absolute path is kept unchanged.
  EXPECT_EQ(ModuleFileName("/opt/rt/libusb2.so"), "/opt/rt/libusb2.so");
  // Backslashes become slashes, and a name that has a folder is not placed under the program
  // folder.
  EXPECT_EQ(ModuleFileName("drivers\\libx.so"), "drivers/libx.so");
}

TEST(ModulesTest, LoadsModuleAndFindsItsFunction) {
  TModuleHandle module = LoadModule("rttestmod.dll");
  ASSERT_NE(module, nullptr) << ModuleError();
  using AddFn = int (*)(int, int);
  auto add = reinterpret_cast<AddFn>(GetModuleSymbol(module, "RtTestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  // A missing symbol gives null, and the error text names it.
  EXPECT_EQ(GetModuleSymbol(module, "UsbNoSuchFunction"), nullptr);
  EXPECT_NE(ModuleError().find("UsbNoSuchFunction"), std::string::npos);
  FreeModule(module);
}

TEST(ModulesTest, FullPathLoadsToo) {
  TModuleHandle module = LoadModule(std::string(RT_TEST_PROGRAM_DIR) + "librttestmod.so");
  ASSERT_NE(module, nullptr) << ModuleError();
  EXPECT_NE(GetModuleSymbol(module, "RtTestAdd"), nullptr);
  FreeModule(module);
}

TEST(ModulesTest, MissingModuleGivesNull) {
  EXPECT_EQ(LoadModule("nosuchmodule.dll"), nullptr);
  EXPECT_FALSE(ModuleError().empty());
  EXPECT_EQ(LoadModule(""), nullptr);
  EXPECT_EQ(GetModuleSymbol(nullptr, "RtTestAdd"), nullptr);
  FreeModule(nullptr);  // harmless
}

TEST(ModulesTest, FollowsTheProgramFolderOverride) {
  SetProgramFolder("/nowhere");
  EXPECT_EQ(LoadModule("rttestmod.dll"), nullptr);
  // Clears the override, so the bare name resolves against the default folder again.
  SetProgramFolder("");
  TModuleHandle module = LoadModule("rttestmod.dll");
  EXPECT_NE(module, nullptr);
  FreeModule(module);
}

}  // namespace
