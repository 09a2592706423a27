// What the fuzz drivers of the INI-style files found: a key stored twice in one section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "tests/support/TempFolder.h"

namespace {

// The two Distributor lines sit on either side of InstallPath, so removing both must step over a
// line that stays.
const char* const Doubled = "[Software\\RT7731IV]\nDistributor=first\nInstallPath=/opt\nDistributor=second\n";

TEST(IniFileFindings, DeletingAKeyStoredTwiceRemovesBothAndKeepsTheRest) {
  TempFolder temp;
  const std::string file = temp / "doubled.ini";
  TempFolder::WriteBytes(file, Doubled);
  TIniFile ini(file);
  // The key is given in another case than stored, and both stored lines are expected to go.
  EXPECT_TRUE(ini.DeleteKey("Software\\RT7731IV", "DISTRIBUTOR"));
  EXPECT_FALSE(ini.ValueExists("Software\\RT7731IV", "Distributor"));
  // Once deleted, the later Distributor line must not surface either, so the default comes back.
  EXPECT_EQ(ini.ReadString("Software\\RT7731IV", "Distributor", "none"), "none");
  EXPECT_EQ(ini.ReadString("Software\\RT7731IV", "InstallPath", ""), "/opt");
}

TEST(RegistryFindings, ADeletedValueStoredTwiceNoLongerReads) {
  TempFolder temp;
  // The registry store lies under XDG_CONFIG_HOME, so the old value is saved here and put back at
  // the end.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", temp.path().c_str(), 1);
  std::filesystem::create_directories(temp / "RT7731IV");
  TempFolder::WriteBytes(temp / "RT7731IV/registry.ini", Doubled);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\RT7731IV", false));
  // Of two stored copies, the first one is read.
  EXPECT_EQ(registry.ReadString("Distributor"), "first");
  EXPECT_TRUE(registry.DeleteValue("Distributor"));
  EXPECT_FALSE(registry.ValueExists("Distributor"));
  // A value that is gone reads as an empty string.
  EXPECT_EQ(registry.ReadString("Distributor"), "");
  EXPECT_EQ(registry.ReadString("InstallPath"), "/opt");
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
