// Where a file's stamp is judged: by a time written on the file system that holds the file's data,
// past any symbolic link; a time of another file system settles no stamp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/rtl/FileStamp.h"
#include "tests/support/FileClockHeld.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using rtl_detail::FileStamp;
using rtl_detail::StampOf;
using rtl_detail::StampReference;

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// A file on another file system than the temporary folder's, and the temporary folder itself.
class FileStampElsewhereTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!elsewhere.ok()) GTEST_SKIP() << elsewhere.why();
  }
  // Both file systems' clocks past every change made so far.
  static void LetBothClocksMoveOn(const FolderOnAnotherFileSystem& other) {
    LetFileTimesMoveOn();
    LetFileTimesMoveOn(other.path());
  }

  TempFolder temp;
  FolderOnAnotherFileSystem elsewhere;
};

// The rule itself: a time later than the file's times settles its stamp only when it was written on
// the file's own file system.
TEST_F(FileStampElsewhereTest, ATimeWrittenOnAnotherFileSystemSettlesNoStamp) {
  const std::string file = elsewhere / "RT7731IV.INI";
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
  LetBothClocksMoveOn(elsewhere);
  const struct stat info = StatOf(file);
  EXPECT_TRUE(StampOf(info, StampReference(file)).settled)
      << "a later time of the file's own file system did not settle its stamp";
  EXPECT_FALSE(StampOf(info, StampReference(temp / "RT7731IV.INI")).settled)
      << "a time written on another file system than the file's settled its stamp";
  EXPECT_FALSE(StampOf(info, rtl_detail::FileSystemTime{}).settled)
      << "a stamp settled without any time written";
}

// A file on a file system whose times keep whole seconds, reached through links on a tmpfs, whose
// clock is finer: both the test's own, so the two differ wherever the temporary and working folders
// lie.
class FileStampThroughALinkTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!data.ok()) GTEST_SKIP() << data.why();
    if (!links.ok()) GTEST_SKIP() << links.why();
  }
  FileSystemOfItsOwn data{FileSystemOfItsOwn::Times::WholeSeconds};
  FileSystemOfItsOwn links{FileSystemOfItsOwn::Times::Fine};
};

// The time is written where the file's data lie: a stamp taken within the second of the file's
// change has not settled, however far the link's own file system's clock has moved on, and it
// settles once the file's file system's clock has. A round counts when that clock, read after the
// stamp, had not moved on from the file's times; rounds start at its tick, so the first one nearly
// always does.
TEST_F(FileStampThroughALinkTest, TheTimeIsWrittenWhereALinkedFileLies) {
  const std::string file = data / "user.ini";
  struct LinkCase {
    const char* name;
    std::string text;  // what the link holds
  };
  TempFolder::WriteBytes(file, "");
  fs::create_symlink(file, links / "hop.ini");
  for (const LinkCase& link : {LinkCase{"absolute", file}, LinkCase{"chain", "hop.ini"}}) {
    SCOPED_TRACE(link.name);
    const std::string path = links / (std::string(link.name) + ".INI");
    fs::create_symlink(link.text, path);
    EXPECT_EQ(StampReference(path).device, StatOf(file).st_dev)
        << "the time was written in the link's folder, on another file system than the file's";
    for (int missed = 0;; ++missed) {
      LetFileTimesMoveOn(data.path());
      TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
      const int64_t changed = LatestFileTimeNs(StatOf(file));
      LetFileTimesMoveOn(links.path());
      FileStamp stamp;
      ASSERT_TRUE(rtl_detail::ReadStamp(path, stamp));
      rtl_detail::FileSystemTime now;
      ASSERT_TRUE(rtl_detail::FileSystemTimeIn(data.path(), now));
      if (now.timeNs <= changed) {
        EXPECT_FALSE(stamp.settled) << "a stamp taken within the tick of the file's change settled";
        break;
      }
      ASSERT_LT(missed, MissedTicksAllowed)
          << "the file's file system's clock moved on before the stamp was taken in every round (the file's "
          << "times " << changed << " ns, the clock then " << now.timeNs << " ns)";
    }
    LetFileTimesMoveOn(data.path());
    FileStamp stamp;
    ASSERT_TRUE(rtl_detail::ReadStamp(path, stamp));
    EXPECT_TRUE(stamp.exists);
    EXPECT_TRUE(stamp.settled) << "a linked file's stamp did not settle by its own file system's clock";
  }
}

// A link that cannot be followed to its end gives no time: no stamp judged against it settles.
TEST(FileStampLinkTest, ALoopOfLinksGivesNoTime) {
  TempFolder temp;
  fs::create_symlink("other.ini", temp / "RT7731IV.INI");
  fs::create_symlink("RT7731IV.INI", temp / "other.ini");
  EXPECT_EQ(StampReference(temp / "RT7731IV.INI").timeNs, rtl_detail::NoFileSystemTime)
      << "a time was written somewhere for a file that no path reaches";
}

// A file bind-mounted over a path in a folder of another file system (root only): the folder's clock
// says nothing of the file's, so its stamp never settles and only its bytes tell.
TEST_F(FileStampElsewhereTest, AFileBoundOverAPathOfAnotherFileSystemNeverSettles) {
  const std::string data = temp / "data.ini", path = elsewhere / "RT7731IV.INI";
  TempFolder::WriteBytes(data, "[FORM]\nLeft=1\n");
  TempFolder::WriteBytes(path, "");
  const BindMount bound(data, path);
  if (!bound.ok()) GTEST_SKIP() << bound.why();
  ASSERT_EQ(StatOf(path).st_ino, StatOf(data).st_ino);
  LetBothClocksMoveOn(elsewhere);
  FileStamp stamp;
  ASSERT_TRUE(rtl_detail::ReadStamp(path, stamp));
  EXPECT_TRUE(stamp.exists);
  EXPECT_FALSE(stamp.settled) << "a bound file's stamp settled by the clock of the folder it is bound into";
}

}  // namespace
