// The parsed copy behind TIniFile and TRegistry: one parse for many reads, and every change of the file
// (by this process or another writer) seen at the next use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/IniCache.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "tests/support/FileClockHeld.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TempFolder.h"

namespace {

using rtl_detail::IniFileParseCount;

// A file changed within the file system's current tick is read again at every use; the counting
// tests wait for the next tick after a foreign change so that the copy is trusted.
void WaitOutRacyWindow() { LetFileTimesMoveOn(); }

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Every way the program reads, N times over: the count of parses after the first read.
uint64_t ParsesForManyReads(const TIniFile& ini, int rounds) {
  const uint64_t before = IniFileParseCount();
  TStringList keys;
  for (int i = 0; i < rounds; ++i) {
    ini.ReadInteger("FORM", "Left", 100);
    ini.ReadBool("FORM", "MAXIMIZED", false);
    ini.ReadFloat("SYSTEM", "XO400_OFFSET", 0.0);
    ini.ReadString("SKIN", "SKIN_TEXT_COLOR_" + std::to_string(i), "");
    ini.SectionExists("GRID");
    ini.ValueExists("GRID", "Size");
    ini.ReadSection("FOREIGN", keys);
  }
  return IniFileParseCount() - before;
}

std::string ForeignSection(int keys) {
  std::string text = "[FOREIGN]\n; kept by another tool\n";
  for (int i = 0; i < keys; ++i) text += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  return text;
}

class IniCacheTest : public testing::Test {
 protected:
  TempFolder temp;
  std::string file = temp / "RT7731IV.INI";

  // Another writer's change that keeps the size and the modification time, as an in-place rewrite
  // within the same second could.
  void RewriteKeepingSizeAndTime(const std::string& content) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_EQ(size_t(before.st_size), content.size());
    TempFolder::WriteBytes(file, content);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
};

TEST_F(IniCacheTest, ManyReadsParseAnUnchangedFileOnce) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft=12\n[GRID]\nSize=3\n" + ForeignSection(2000));
  WaitOutRacyWindow();
  TIniFile ini(file);
  EXPECT_EQ(ParsesForManyReads(ini, 100), 1u);
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 100), 12);
  TIniFile second(file);  // a second object on the same file shares the copy
  EXPECT_EQ(ParsesForManyReads(second, 10), 0u);
}

TEST_F(IniCacheTest, OwnWritesNeedNoParseToReadBack) {
  TIniFile ini(file);
  const uint64_t before = IniFileParseCount();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(ini.WriteInteger("GRID", "Size", i));
    ASSERT_EQ(ini.ReadInteger("GRID", "Size", -1), i);
  }
  EXPECT_EQ(IniFileParseCount() - before, 0u);
  EXPECT_EQ(TempFolder::ReadBytes(file), "[GRID]\r\nSize=49\r\n");
}

TEST_F(IniCacheTest, ChangesByAnotherWriterAreSeen) {
  TempFolder::WriteBytes(file, "[SKIN]\nSKIN_NR=1\n");
  WaitOutRacyWindow();
  TIniFile ini(file);
  ASSERT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 0), 1);

  RewriteKeepingSizeAndTime("[SKIN]\nSKIN_NR=2\n");  // only the status-change time differs
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 0), 2);

  TempFolder::WriteBytes(file + ".new", "[SKIN]\nSKIN_NR=3\n");  // replaced through a rename
  ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 0), 3);

  TempFolder::WriteBytes(file, "[SKIN]\nSKIN_NR=40\n");  // another size
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 0), 40);

  ASSERT_EQ(::unlink(file.c_str()), 0);  // gone
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 0), 0);
  TempFolder::WriteBytes(file, "[SKIN]\nSKIN_NR=5\n");  // and back
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 0), 5);
}

// A copy read while its stamp was unsettled keeps the hash of those bytes; once our write leaves a
// settled stamp, that hash must not stand for the new content: another writer who puts the first
// bytes back (same size, other times) is seen.
TEST_F(IniCacheTest, OldBytesPutBackAfterOurSettledWriteAreSeen) {
  TIniFile ini(file);
  {
    FileClockHeld clock;
    TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
    ASSERT_EQ(ini.ReadString("FORM", "Left", ""), "1");  // read within the tick: unsettled
  }
  LetFileTimesMoveOn();
  ASSERT_TRUE(ini.WriteInteger("FORM", "Left", 2));  // settles at once where file times are fine-grained
  ASSERT_EQ(TempFolder::ReadBytes(file), "[FORM]\nLeft=2\n");
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
  EXPECT_EQ(ini.ReadString("FORM", "Left", ""), "1")
      << "the bytes read before our write were taken for the file our write left";
}

TEST_F(IniCacheTest, ChangeByAnotherWriterIsReadOnceItIsOld) {
  TIniFile ini(file);
  ASSERT_TRUE(ini.WriteInteger("FORM", "Left", 1));
  TempFolder::WriteBytes(file, "[FORM]\nLeft=2\n" + ForeignSection(10));
  WaitOutRacyWindow();
  EXPECT_EQ(ParsesForManyReads(ini, 50), 1u);
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 2);
}

TEST_F(IniCacheTest, WriteKeepsWhatAnotherWriterAddedAfterTheLastRead) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
  WaitOutRacyWindow();
  TIniFile ini(file);
  ASSERT_EQ(ini.ReadInteger("FORM", "Left", 0), 1);
  const std::string foreign = ForeignSection(3);
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n\n" + foreign);
  ASSERT_TRUE(ini.WriteInteger("FORM", "Top", 7));
  EXPECT_EQ(TempFolder::ReadBytes(file), "[FORM]\nLeft=1\nTop=7\n\n" + foreign);
}

TEST_F(IniCacheTest, WritingTheStoredValueAgainLeavesTheFileAlone) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft = 1\n");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  TIniFile ini(file);
  EXPECT_TRUE(ini.WriteInteger("form", "LEFT", 1));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
  EXPECT_EQ(TempFolder::ReadBytes(file), "[FORM]\nLeft = 1\n");
  EXPECT_TRUE(ini.WriteInteger("FORM", "Left", 2));
  EXPECT_EQ(TempFolder::ReadBytes(file), "[FORM]\nLeft=2\n");
}

TEST_F(IniCacheTest, FailedWriteLeavesFileAndReadsAsTheyWere) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
  TIniFile ini(file);
  ASSERT_EQ(ini.ReadInteger("FORM", "Left", 0), 1);
  {
    FileSizeLimit fullDisk(8);
    EXPECT_FALSE(ini.WriteInteger("FORM", "Left", 2));
  }
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 1);
  EXPECT_EQ(TempFolder::ReadBytes(file), "[FORM]\nLeft=1\n");
  EXPECT_EQ(temp.Entries(), std::vector<std::string>{"RT7731IV.INI"});  // no temporary file left
  EXPECT_TRUE(ini.WriteInteger("FORM", "Left", 3));
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 3);
}

// A file far beyond any settings file: its head holds a key, the rest is a sparse hole.
TEST_F(IniCacheTest, FileTooLargeReadsAsDefaultsAndIsNeverWritten) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft=12\n");
  ASSERT_EQ(::truncate(file.c_str(), rtl_detail::MaxIniFileBytes + 1), 0);
  TIniFile ini(file);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 100), 100);
  EXPECT_EQ(ini.ReadInteger("FORM", "Top", 100), 100);
  EXPECT_FALSE(ini.WriteInteger("FORM", "Left", 5));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(file), std::string::npos) << said;
  EXPECT_NE(said.find("not written"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, rtl_detail::MaxIniFileBytes + 1);
  EXPECT_EQ(TempFolder::ReadBytes(file).substr(0, 15), "[FORM]\nLeft=12\n");
}

TEST_F(IniCacheTest, RegistryStoreIsParsedOnceForManyReads) {
  const std::string store = temp / "config/RT7731IV/registry.ini";
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (temp.path() + "config").c_str(), 1);
  temp.Write("config/RT7731IV/registry.ini", "[Software\\RT7731IV]\nInstallPath=/opt/x\n" + ForeignSection(500));
  WaitOutRacyWindow();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\RT7731IV", false));
  const uint64_t before = IniFileParseCount();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(registry.ReadString("InstallPath"), "/opt/x");
    EXPECT_TRUE(registry.KeyExists("\\FOREIGN"));
  }
  EXPECT_EQ(IniFileParseCount() - before, 0u);  // parsed by OpenKey already
  ASSERT_TRUE(registry.WriteString("Language", "1"));
  EXPECT_NE(TempFolder::ReadBytes(store).find(ForeignSection(500)), std::string::npos);
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// Another writer rewrites the file in place (same inode, same size) within the clock tick of the file
// system that our copy's stamp was taken in: the stamp stays as it was, and only the bytes tell.
class IniCacheOnHeldClockTest : public IniCacheTest {
 protected:
  FileClockHeld clock;

  rtl_detail::FileStamp StampNow() const {
    rtl_detail::FileStamp stamp;
    EXPECT_TRUE(rtl_detail::ReadStamp(file, stamp));
    return stamp;
  }
  // The file's content with `from` replaced by `to` (of the same length), written in place.
  void RewriteInPlace(const std::string& from, const std::string& to) {
    std::string content = TempFolder::ReadBytes(file);
    const size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos) << content;
    ASSERT_EQ(from.size(), to.size());
    content.replace(at, from.size(), to);
    const rtl_detail::FileStamp before = StampNow();
    TempFolder::WriteBytes(file, content);
    ASSERT_TRUE(StampNow().SameVersion(before)) << "the rewrite changed the stamp: nothing to test";
  }
};

struct CopyCase {
  const char* name;
  void (*make)(const std::string& file, TIniFile& ini);  // leaves Left=1 in the file and the copy
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class IniCacheCopyTest : public IniCacheOnHeldClockTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(IniCacheCopyTest, InPlaceRewriteWithinTheTickIsSeenAndKeptByTheNextWrite) {
  TIniFile ini(file);
  GetParam().make(file, ini);
  ASSERT_EQ(ini.ReadString("FORM", "Left", ""), "1");
  RewriteInPlace("Left=1", "Left=2");
  EXPECT_EQ(ini.ReadString("FORM", "Left", ""), "2");
  ASSERT_TRUE(ini.WriteInteger("FORM", "Top", 7));
  const std::string written = TempFolder::ReadBytes(file);
  EXPECT_NE(written.find("Left=2"), std::string::npos) << written;
  EXPECT_NE(written.find("Top=7"), std::string::npos) << written;
}

// The same long after the copy was made, as on a file system whose tick is a whole second or two
// (ext4 with 128-byte inodes, FAT): no fixed wait after a change tells a stamp that can be trusted.
TEST_P(IniCacheCopyTest, InPlaceRewriteLongAfterTheCopyWithinTheTickIsSeen) {
  TIniFile ini(file);
  GetParam().make(file, ini);
  ASSERT_EQ(ini.ReadString("FORM", "Left", ""), "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // longer than any window a constant could give
  ASSERT_EQ(ini.ReadString("FORM", "Left", ""), "1");
  RewriteInPlace("Left=1", "Left=2");
  EXPECT_EQ(ini.ReadString("FORM", "Left", ""), "2") << "another writer's same-size rewrite within the tick was not seen";
  ASSERT_TRUE(ini.WriteInteger("FORM", "Top", 7));
  const std::string written = TempFolder::ReadBytes(file);
  EXPECT_NE(written.find("Left=2"), std::string::npos) << "another writer's line was lost:\n" << written;
}

INSTANTIATE_TEST_SUITE_P(
    MadeBy, IniCacheCopyTest,
    testing::Values(CopyCase{"OurWrite", [](const std::string&, TIniFile& ini) { ini.WriteInteger("FORM", "Left", 1); }},
                    CopyCase{"ARead",
                             [](const std::string& file, TIniFile& ini) {
                               TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
                               ini.ReadString("FORM", "Left", "");
                             }}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Within the window every use reads the bytes again, but parses them only when they differ; once the
// window has passed the stamp alone answers.
TEST_F(IniCacheOnHeldClockTest, ParsesOnlyWhenTheBytesDiffer) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n" + ForeignSection(50));
  TIniFile ini(file);
  EXPECT_EQ(ParsesForManyReads(ini, 20), 1u);
  ASSERT_TRUE(ini.WriteInteger("FORM", "Left", 3));
  EXPECT_EQ(ParsesForManyReads(ini, 20), 0u);
  RewriteInPlace("Left=3", "Left=4");
  EXPECT_EQ(ParsesForManyReads(ini, 20), 1u);
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 4);
  clock.EndTheTick();
  EXPECT_EQ(ParsesForManyReads(ini, 20), 0u);
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 4);
}

// On the file system's own clock (no test clock): another writer's same-size rewrite a while after
// our write, within the file system's tick when that is long (whole seconds on ext4 with 128-byte
// inodes, as the whole_seconds tests run it), is seen and kept by our next write, through the settings
// file and the registry alike.
struct ForeignRewriteCase {
  const char* name;
  const char* file;  // below the temporary folder
  void (*write)(const std::string& file, const char* key, int value);
  std::string (*read)(const std::string& file, const char* key);
};

void PrintTo(const ForeignRewriteCase& c, std::ostream* os) { *os << c.name; }

// Points the registry at the test's folder for the life of the object.
struct ConfigHome {
  std::optional<std::string> old;
  explicit ConfigHome(const std::string& path) {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) old = value;
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigHome() { old ? ::setenv("XDG_CONFIG_HOME", old->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME"); }
};

class IniCacheForeignRewriteTest : public IniCacheTest, public testing::WithParamInterface<ForeignRewriteCase> {};

TEST_P(IniCacheForeignRewriteTest, SameSizeRewriteLaterInTheSameTickIsKept) {
  const ConfigHome home(temp.path() + "config");
  file = temp / GetParam().file;
  GetParam().write(file, "Left", 1);
  ASSERT_EQ(GetParam().read(file, "Left"), "1");
  // From the start of a tick of the file system's clock, so that what follows falls in one tick
  // where the tick is long.
  LetFileTimesMoveOn();
  GetParam().write(file, "Left", 3);
  ASSERT_EQ(GetParam().read(file, "Left"), "3");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(GetParam().read(file, "Left"), "3");
  std::string content = TempFolder::ReadBytes(file);
  const size_t at = content.find("Left=3");
  ASSERT_NE(at, std::string::npos) << content;
  content.replace(at, 6, "Left=4");
  TempFolder::WriteBytes(file, content);  // in place, the same size
  EXPECT_EQ(GetParam().read(file, "Left"), "4") << "another writer's same-size rewrite was read stale";
  GetParam().write(file, "Top", 7);
  const std::string written = TempFolder::ReadBytes(file);
  EXPECT_NE(written.find("Left=4"), std::string::npos) << "another writer's line was lost:\n" << written;
  EXPECT_NE(written.find("Top=7"), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(
    Through, IniCacheForeignRewriteTest,
    testing::Values(
        ForeignRewriteCase{"SettingsFile", "RT7731IV.INI",
                           [](const std::string& file, const char* key, int value) {
                             ASSERT_TRUE(TIniFile(file).WriteInteger("FORM", key, value));
                           },
                           [](const std::string& file, const char* key) {
                             return TIniFile(file).ReadString("FORM", key, "");
                           }},
        ForeignRewriteCase{"Registry", "config/RT7731IV/registry.ini",
                           [](const std::string&, const char* key, int value) {
                             TRegistry registry;
                             ASSERT_TRUE(registry.OpenKey("\\Software\\RT7731IV", true));
                             ASSERT_TRUE(registry.WriteString(key, std::to_string(value)));
                           },
                           [](const std::string&, const char* key) {
                             TRegistry registry;
                             return registry.OpenKey("\\Software\\RT7731IV", false) ? registry.ReadString(key)
                                                                                     : std::string("(no key)");
                           }}),
    [](const testing::TestParamInfo<ForeignRewriteCase>& info) { return std::string(info.param.name); });

// The registry store goes through the same copy: another program's lines written in place just
// after our write survive our next write.
TEST_F(IniCacheOnHeldClockTest, RegistryKeepsAnotherWritersInPlaceChange) {
  const ConfigHome home(temp.path() + "config");
  file = temp / "config/RT7731IV/registry.ini";
  temp.Write("config/RT7731IV/registry.ini", "[Software\\Other]\nx=1\n");
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\RT7731IV", true));
    ASSERT_TRUE(registry.WriteString("Distributor", "Tarvix"));
    RewriteInPlace("x=1", "x=2");
    ASSERT_TRUE(registry.WriteString("Language", "1"));
    EXPECT_EQ(registry.ReadString("Distributor"), "Tarvix");
  }
  const std::string written = TempFolder::ReadBytes(file);
  EXPECT_NE(written.find("x=2"), std::string::npos) << written;
  EXPECT_NE(written.find("Language=1"), std::string::npos) << written;
}

// The settings file on a file system whose times keep whole seconds, reached through a link on a
// tmpfs, whose clock is finer (both the test's own, wherever the temporary and working folders lie):
// another writer's same-size rewrite within the second of our read leaves the file's times as they
// were, and is seen all the same, and kept by our next write. Rounds start at a tick of the file's
// file system; one in which the rewrite moved the file's times (the second ended meanwhile) tests
// only that the change is seen, so rounds go on until two fell within a tick.
TEST_F(IniCacheTest, SameSizeRewriteInTheTickOfAReadThroughALinkIsSeenAndKept) {
  const FileSystemOfItsOwn data(FileSystemOfItsOwn::Times::WholeSeconds);
  if (!data.ok()) GTEST_SKIP() << data.why();
  const FileSystemOfItsOwn links(FileSystemOfItsOwn::Times::Fine);
  if (!links.ok()) GTEST_SKIP() << links.why();
  const std::string target = data / "user.ini", link = links / "RT7731IV.INI";
  std::filesystem::create_symlink(target, link);
  for (int round = 0, roundsWithinATick = 0; roundsWithinATick < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LetFileTimesMoveOn(data.path());
    TempFolder::WriteBytes(target, "[FORM]\nLeft=1\nTop=0\n");  // another writer's file
    ASSERT_EQ(TIniFile(link).ReadString("FORM", "Left", ""), "1");
    const int64_t read = LatestFileTimeNs(StatOf(target));
    TempFolder::WriteBytes(target, "[FORM]\nLeft=2\nTop=0\n");  // in place, the same size
    const int64_t rewritten = LatestFileTimeNs(StatOf(target));
    if (rewritten == read) ++roundsWithinATick;
    ASSERT_LE(round - roundsWithinATick, MissedTicksAllowed)
        << "the rewrite moved the file's times in every round but " << roundsWithinATick << " (from " << read
        << " to " << rewritten << " ns)";
    EXPECT_EQ(TIniFile(link).ReadString("FORM", "Left", ""), "2")
        << "another writer's same-size rewrite was read stale through the link";
    ASSERT_TRUE(TIniFile(link).WriteInteger("FORM", "Top", 7));
    const std::string written = TempFolder::ReadBytes(target);
    EXPECT_NE(written.find("Left=2"), std::string::npos) << "another writer's line was lost:\n" << written;
    EXPECT_NE(written.find("Top=7"), std::string::npos) << written;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// A settings file in a folder where no one can make a file: no stamp settles there, so every read
// reads and hashes the file's bytes, but parses them only when they differ from those parsed.
TEST_F(IniCacheTest, AFileInAReadOnlyFolderIsParsedOnlyWhenItsBytesChange) {
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n" + ForeignSection(200));
  LetFileTimesMoveOn();
  const ReadOnlyView view(temp.path());
  if (!view.ok()) GTEST_SKIP() << view.why();
  const std::string seen = view / "RT7731IV.INI";
  rtl_detail::FileStamp stamp;
  ASSERT_TRUE(rtl_detail::ReadStamp(seen, stamp));
  ASSERT_FALSE(stamp.settled) << "the folder took a new file: nothing to test";
  TIniFile ini(seen);
  EXPECT_EQ(ParsesForManyReads(ini, 50), 1u) << "the unchanged file was parsed again";
  RewriteKeepingSizeAndTime("[FORM]\nLeft=2\n" + ForeignSection(200));  // through the folder's own path
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 2) << "another writer's same-size rewrite was read stale";
  EXPECT_EQ(ParsesForManyReads(ini, 50), 0u);
  EXPECT_FALSE(ini.WriteInteger("FORM", "Left", 3));
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 2);
}

// Sections found through the index stay right while the document changes.
TEST(IniDocumentIndexTest, LookupsFollowEdits) {
  rtl_detail::IniDocument document;
  document.Parse("[A]\nx=1\n[b]\ny=2\n[a]\nx=3\n");
  std::string value;
  ASSERT_TRUE(document.Find("a", "x", value));
  EXPECT_EQ(value, "1");  // the first section of a name counts
  document.Set("C", "z", "4");
  document.Set("b", "w", "5");  // an insertion before later sections
  ASSERT_TRUE(document.Find("c", "z", value));
  EXPECT_EQ(value, "4");
  ASSERT_TRUE(document.Find("B", "w", value));
  EXPECT_EQ(value, "5");
  EXPECT_TRUE(document.EraseSection("A"));  // both of that name
  EXPECT_FALSE(document.HasSection("a"));
  ASSERT_TRUE(document.Find("C", "z", value));
  EXPECT_EQ(value, "4");
  EXPECT_TRUE(document.DeleteKey("b", "y"));
  ASSERT_TRUE(document.Find("b", "w", value));
  EXPECT_EQ(document.Serialize(), "[b]\nw=5\n[C]\nz=4\n");
}

}  // namespace
