/*
 * Checks TIniFile against real files in a temporary folder. A table of read cases writes raw
 * bytes, opens the file and compares what the reader returns, rendered as text, with the expected
 * text; anything absent or unparsable falls back to that type's default. The write tests check
 * several behaviours: writes create the file with CRLF lines, keep unrelated lines and the file's
 * own line ends, and every call sees the file as it is now. Writes also refuse names that would
 * break the line format, and return false instead of throwing where the path cannot be written.
 * Each test has its own TempFolder, so tests share no state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/rtl/IniFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

using namespace std::string_literals;

namespace {

// Selects which Read method ReadAsText calls for a case.
enum class Type { String, Integer, Bool, Float };

struct ReadCase {
  const char* name;
  std::string file;  // content; "<missing>" for no file
  const char* section;
  const char* key;
  Type type;
  const char* expected;  // what the reader returns, as text
};
// Lets gtest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

// Each type gets its own default ("default", 100, false, 0.25), so an expected text equal to that
// default shows the key counted as absent or unreadable. For example, NotANumber expects "100".
std::string ReadAsText(const TIniFile& ini, const ReadCase& c) {
  switch (c.type) {
    case Type::String:
      return ini.ReadString(c.section, c.key, "default");
    case Type::Integer:
      return std::to_string(ini.ReadInteger(c.section, c.key, 100));
    case Type::Bool:
      return ini.ReadBool(c.section, c.key, false) ? "true" : "false";
    case Type::Float:
      // Rendered through FloatToStr, so the expected text follows its formatting: 1.5E8 is
      // expected as "150000000".
      return FloatToStr(ini.ReadFloat(c.section, c.key, 0.25));
  }
  // Reached only if c.type holds a value outside the four enumerators.
  return "";
}

// Empty fixture: every case brings its data through GetParam().
class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsValueOrDefault) {
  TempFolder temp;
  const std::string file = temp / "RT7731IV.INI";
  // "<missing>" writes no file at all, which differs from EmptyFile, where a file of zero bytes
  // exists.
  if (GetParam().file != "<missing>") TempFolder::WriteBytes(file, GetParam().file);
  TIniFile ini(file);
  EXPECT_EQ(ReadAsText(ini, GetParam()), GetParam().expected);
}

using T = Type;
// Names match regardless of case and of surrounding blanks, and the first of two equal keys wins.
// Integers must fit in 32 bits with no trailing text, and a "$" prefix is hex ($808080 gives
// 8421504). Floats accept only '.', and bools are true for any nonzero integer. Strings keep
// everything after the first '=' and lose one pair of enclosing quotes. A last line cut after its
// value still counts, but a cut header or garbage bytes around a header hide that section; the s
// suffix keeps the embedded NUL bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, IniReadTest,
    testing::Values(
        ReadCase{"CrLf", "[FORM]\r\nLeft=12\r\nTop=7\r\n", "FORM", "Top", T::Integer, "7"},
        ReadCase{"Lf", "[FORM]\nLeft=12\n", "FORM", "Left", T::Integer, "12"},
        ReadCase{"CaseOfNames", "[form]\nleft=12\n", "FORM", "LEFT", T::Integer, "12"},
        ReadCase{"Blanks", "  [ FORM ]  \n  Left =  12  \n", "FORM", "Left", T::Integer, "12"},
        ReadCase{"Negative", "[FORM]\nLeft=-30\n", "FORM", "Left", T::Integer, "-30"},
        ReadCase{"NotANumber", "[FORM]\nLeft=abc\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"TrailingText", "[FORM]\nLeft=12px\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"Empty", "[FORM]\nLeft=\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"TooLarge", "[FORM]\nLeft=99999999999\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"MissingFile", "<missing>", "FORM", "Left", T::Integer, "100"},
        ReadCase{"EmptyFile", "", "FORM", "Left", T::Integer, "100"},
        ReadCase{"MissingKey", "[FORM]\nTop=1\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"OtherSection", "[GRID]\nLeft=5\n[FORM]\nTop=1\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"KeyBeforeSections", "Left=5\n[FORM]\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"FirstOfTwo", "[FORM]\nLeft=1\nLeft=2\n", "FORM", "Left", T::Integer, "1"},
        ReadCase{"Comment", "[FORM]\n;Left=5\n", "FORM", "Left", T::Integer, "100"},
        ReadCase{"TruncatedKey", "[FORM]\nTop=3\nLef", "FORM", "Left", T::Integer, "100"},
        ReadCase{"TruncatedValue", "[FORM]\nLeft=4", "FORM", "Left", T::Integer, "4"},
        ReadCase{"TruncatedHeader", "[FORM]\nTop=3\n[GRI", "GRI", "Top", T::Integer, "100"},
        ReadCase{"HeaderCutBeforeKeys", "[FO\nLeft=9\n", "FO", "Left", T::Integer, "100"},
        ReadCase{"Garbage", "\0\xff[FORM]\0\nLeft=7\n\xfe\xfe"s, "FORM", "Left", T::Integer, "100"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[FORM]\r\nLeft=3\r\n", "FORM", "Left", T::Integer, "3"},
        ReadCase{"Hex", "[GRID]\nColor=$808080\n", "GRID", "Color", T::Integer, "8421504"},
        ReadCase{"Float", "[SYSTEM]\r\nXO400_OFFSET=-12.5\r\n", "SYSTEM", "XO400_OFFSET", T::Float, "-12.5"},
        ReadCase{"FloatExponent", "[TEST]\nTESTDDS-0=1.5E8\n", "TEST", "TESTDDS-0", T::Float, "150000000"},
        ReadCase{"FloatComma", "[TEST]\nTESTDDS-0=1,5\n", "TEST", "TESTDDS-0", T::Float, "0.25"},
        ReadCase{"FloatNan", "[TEST]\nTESTDDS-0=NAN\n", "TEST", "TESTDDS-0", T::Float, "0.25"},
        ReadCase{"BoolOne", "[FORM]\nMAXIMIZED=1\n", "FORM", "MAXIMIZED", T::Bool, "true"},
        ReadCase{"BoolZero", "[FORM]\nMAXIMIZED=0\n", "FORM", "MAXIMIZED", T::Bool, "false"},
        ReadCase{"BoolTwo", "[FORM]\nMAXIMIZED=2\n", "FORM", "MAXIMIZED", T::Bool, "true"},
        ReadCase{"BoolWord", "[FORM]\nMAXIMIZED=yes\n", "FORM", "MAXIMIZED", T::Bool, "false"},
        ReadCase{"String", "[SKIN]\nName=Blue Steel\n", "SKIN", "Name", T::String, "Blue Steel"},
        ReadCase{"StringEmpty", "[SKIN]\nName=\n", "SKIN", "Name", T::String, ""},
        ReadCase{"StringQuoted", "[SKIN]\nName=\"  a b  \"\n", "SKIN", "Name", T::String, "  a b  "},
        ReadCase{"StringUtf8", "[SKIN]\nName=Lautstärke\n", "SKIN", "Name", T::String, "Lautstärke"},
        ReadCase{"StringEquals", "[SKIN]\nName=a=b\n", "SKIN", "Name", T::String, "a=b"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Gives each test a fresh temporary folder and the path of a settings file that does not yet
// exist.
class IniWriteTest : public testing::Test {
 protected:
  TempFolder temp;
  // Declared after temp, so temp is constructed first and the path can be built from it.
  std::string file = temp / "RT7731IV.INI";
};

TEST_F(IniWriteTest, FirstWriteCreatesTheFile) {
  TIniFile ini(file);
  // Constructing the object alone must not create the file.
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(ini.WriteInteger("FORM", "Left", 100));
  EXPECT_EQ(TempFolder::ReadBytes(file), "[FORM]\r\nLeft=100\r\n");
  EXPECT_TRUE(ini.WriteInteger("FORM", "Top", 20));
  EXPECT_TRUE(ini.WriteBool("FORM", "MAXIMIZED", true));
  EXPECT_TRUE(ini.WriteInteger("GRID", "Color", 8421504));
  // A new key goes to the end of its section, and a new section follows a blank line. A file the
  // program creates uses CRLF throughout.
  EXPECT_EQ(TempFolder::ReadBytes(file),
            "[FORM]\r\nLeft=100\r\nTop=20\r\nMAXIMIZED=1\r\n\r\n[GRID]\r\nColor=8421504\r\n");
  EXPECT_EQ(temp.Entries(), std::vector<std::string>{"RT7731IV.INI"});  // no temporary file left
}

// Every write is read straight back through the same object, and floats are compared for exact
// equality.
TEST_F(IniWriteTest, EveryTypeReadsBackAsWritten) {
  TIniFile ini(file);
  // Exact double equality means the writer must store enough digits for each value to read back
  // unchanged.
  for (double v : {0.0, 0.1, -2.5e-7, 1e20, 123456.789, 3999999999.5}) {
    ASSERT_TRUE(ini.WriteFloat("SYSTEM", "XO400_OFFSET", v));
    EXPECT_EQ(ini.ReadFloat("SYSTEM", "XO400_OFFSET", -1), v);
  }
  for (int v : {0, -1, 2147483647, -2147483647 - 1}) {
    ASSERT_TRUE(ini.WriteInteger("GRID", "Color", v));
    EXPECT_EQ(ini.ReadInteger("GRID", "Color", 5), v);
  }
  for (bool v : {true, false}) {
    ASSERT_TRUE(ini.WriteBool("DISPLAY", "Dims", v));
    EXPECT_EQ(ini.ReadBool("DISPLAY", "Dims", !v), v);
  }
  // The reader trims blanks and strips enclosing quotes (see Blanks and StringQuoted), so these
  // values read back unchanged only if the writer protects them. A ';' after '=' belongs to the
  // value.
  for (std::string v : {"", "plain", "  outer blanks ", "\"quoted\"", "a=b;c", "Lautstärke °C"}) {
    ASSERT_TRUE(ini.WriteString("SKIN", "Name", v));
    EXPECT_EQ(ini.ReadString("SKIN", "Name", "default"), v);
  }
  // Reading the float key as a string shows its stored text for the last value in the loop.
  EXPECT_EQ(ini.ReadString("SYSTEM", "XO400_OFFSET", ""), "3999999999.5");  // '.' separator
}

TEST_F(IniWriteTest, WriteKeepsOtherLinesAndUpdatesInPlace) {
  // Mixes a ';' line, a '#' line, a blank line and a section spelled [Form], and uses LF line
  // ends.
  TempFolder::WriteBytes(file, "; settings\n[Form]\nLeft=1\n# note\nTop=2\n\n[GRID]\nSize=3\n");
  TIniFile ini(file);
  EXPECT_TRUE(ini.WriteInteger("FORM", "left", 50));  // matches [Form] and Left
  // The new key is placed after Top, the section's last key, and before the blank line that
  // separates it from [GRID].
  EXPECT_TRUE(ini.WriteInteger("form", "Width", 800));
  // A missing section is appended after a blank line, using the file's LF line ends.
  EXPECT_TRUE(ini.WriteInteger("LANGUAGE", "LANG_NR", 1));
  EXPECT_EQ(TempFolder::ReadBytes(file),
            "; settings\n[Form]\nLeft=50\n# note\nTop=2\nWidth=800\n\n[GRID]\nSize=3\n\n"
            "[LANGUAGE]\nLANG_NR=1\n");  // the file's own LF line ends stay
}

// A file kept with CRLF line ends (as the program writes a new one) keeps them through a rewrite:
// the comment, the changed key, the added key and the added section all end in CRLF.
TEST_F(IniWriteTest, WriteKeepsTheFilesCrLfLineEnds) {
  TempFolder::WriteBytes(file, "; settings\r\n[FORM]\r\nLeft=1\r\nTop=2\r\n\r\n[GRID]\r\nSize=3\r\n");
  TIniFile ini(file);
  EXPECT_TRUE(ini.WriteInteger("FORM", "Left", 50));
  // Color follows Size, the last key of the file's last section, and keeps CRLF.
  EXPECT_TRUE(ini.WriteInteger("GRID", "Color", 255));
  EXPECT_TRUE(ini.WriteInteger("LANGUAGE", "LANG_NR", 1));
  EXPECT_EQ(TempFolder::ReadBytes(file),
            "; settings\r\n[FORM]\r\nLeft=50\r\nTop=2\r\n\r\n[GRID]\r\nSize=3\r\nColor=255\r\n\r\n"
            "[LANGUAGE]\r\nLANG_NR=1\r\n");
}

TEST_F(IniWriteTest, EveryReadSeesTheFileAsItIsNow) {
  TIniFile ini(file);
  // The file does not exist yet, so the default is returned.
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 1), 1);
  // Written behind the object's back; the next read sees it, so contents are not cached.
  TempFolder::WriteBytes(file, "[SKIN]\nSKIN_NR=3\n");
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 1), 3);
  TIniFile other(file);
  // A second object on the same path writes, and the first object reads the new value.
  EXPECT_TRUE(other.WriteInteger("SKIN", "SKIN_NR", 4));
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 1), 4);
}

TEST_F(IniWriteTest, WriteOverACorruptFileKeepsItsReadableParts) {
  // Valid lines, then NUL and high bytes, then a header cut off at the end of the file.
  TempFolder::WriteBytes(file, "[FORM]\nLeft=7\n\0\xff\xfe junk\n[GRI"s);
  TIniFile ini(file);
  // The write succeeds despite the corrupt bytes; afterwards the readable key survives and the new
  // key reads back.
  EXPECT_TRUE(ini.WriteInteger("GRID", "Size", 30));
  EXPECT_EQ(ini.ReadInteger("FORM", "Left", 0), 7);
  EXPECT_EQ(ini.ReadInteger("GRID", "Size", 0), 30);
}

TEST_F(IniWriteTest, SectionsAndKeysCanBeQueriedAndRemoved) {
  TIniFile ini(file);
  ini.WriteInteger("TEST", "TESTDDS-0", 1);
  ini.WriteBool("TEST", "TESTDDS-0-ON", true);
  ini.WriteInteger("SKIN", "SKIN_NR", 2);
  // Section and key names are matched regardless of case.
  EXPECT_TRUE(ini.SectionExists("test"));
  EXPECT_TRUE(ini.ValueExists("TEST", "testdds-0-on"));
  EXPECT_FALSE(ini.ValueExists("TEST", "TESTDDS-1"));
  TStringList keys;
  // Fills keys with the section's key names in the order written, so index 1 is the second key.
  ini.ReadSection("TEST", keys);
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys[1], "TESTDDS-0-ON");
  EXPECT_TRUE(ini.DeleteKey("TEST", "TESTDDS-0"));
  EXPECT_FALSE(ini.ValueExists("TEST", "TESTDDS-0"));
  EXPECT_TRUE(ini.EraseSection("Test"));
  EXPECT_FALSE(ini.SectionExists("TEST"));
  // Erasing TEST leaves the SKIN section intact.
  EXPECT_EQ(ini.ReadInteger("SKIN", "SKIN_NR", 1), 2);
  EXPECT_TRUE(ini.EraseSection("NONE"));  // nothing to erase is no failure
}

// A write whose section, key or value would break the file's line format.
struct BadWrite {
  const char* name;
  const char* section;
  const char* key;
  const char* value;
};
std::ostream& operator<<(std::ostream& os, const BadWrite& c) { return os << c.name; }

class IniBadWriteTest : public testing::TestWithParam<BadWrite> {};

TEST_P(IniBadWriteTest, RefusedAndFileUnchanged) {
  TempFolder temp;
  const std::string file = temp / "RT7731IV.INI";
  // The file is prefilled with CRLF lines. After the refused write its bytes must be identical, so
  // the check happens before any rewrite.
  const std::string before = "[FORM]\r\nLeft=1\r\n";
  TempFolder::WriteBytes(file, before);
  TIniFile ini(file);
  EXPECT_FALSE(ini.WriteString(GetParam().section, GetParam().key, GetParam().value));
  EXPECT_EQ(TempFolder::ReadBytes(file), before);
}

// The refused inputs are a line break in a value or section, '=' in a key, an empty key or
// section, a key shaped like a header, and ']' inside a section name.
INSTANTIATE_TEST_SUITE_P(Names, IniBadWriteTest,
                         testing::Values(BadWrite{"ValueLineBreak", "FORM", "Left", "1\r\n[EVIL]"},
                                         BadWrite{"KeyWithEquals", "FORM", "a=b", "1"},
                                         BadWrite{"EmptyKey", "FORM", "", "1"},
                                         BadWrite{"KeyLikeSection", "FORM", "[X]", "1"},
                                         BadWrite{"SectionBracket", "FO]RM", "Left", "1"},
                                         BadWrite{"SectionLineBreak", "FORM\n", "Left", "1"},
                                         BadWrite{"EmptySection", "", "Left", "1"}),
                         [](const testing::TestParamInfo<BadWrite>& info) {
                           // Each parameter's name becomes the test's name.
                           return std::string(info.param.name);
                         });

// Places a write cannot go: each gives false, never an exception, and leaves nothing behind.
TEST(IniUnwritableTest, WriteReturnsFalse) {
  TempFolder temp;
  // A plain file that the loop below uses as if it were a folder.
  TempFolder::WriteBytes(temp / "plainfile", "x");
  // A folder that carries a settings file's name.
  ForceDirectories(temp / "folder.INI");
  // The unwritable paths are missing parent folders, a parent that is a file, a path that is a
  // folder, and an empty path.
  for (std::string path : {temp / "no/such/folder/RT7731IV.INI", temp / "plainfile/RT7731IV.INI",
                           temp / "folder.INI", std::string()}) {
    TIniFile ini(path);
    EXPECT_FALSE(ini.WriteInteger("FORM", "Left", 1)) << path;
    EXPECT_FALSE(ini.WriteFloat("SYSTEM", "XO400_OFFSET", 1.5)) << path;
    // The failed writes leave nothing that could be read back.
    EXPECT_EQ(ini.ReadInteger("FORM", "Left", 100), 100) << path;
  }
  // Only plainfile and folder.INI remain, so the failed writes created no file, folder or
  // temporary file.
  EXPECT_EQ(temp.Entries().size(), 2u);
}

TEST(IniUnwritableTest, ReadOnlyFileIsLeftAlone) {
  TempFolder temp;
  const std::string file = temp / "RT7731IV.INI";
  TempFolder::WriteBytes(file, "[FORM]\nLeft=1\n");
  ::chmod(file.c_str(), 0444);
  // The lambda returns a description of every mismatch: empty when the write is refused and Left
  // still reads 1.
  ExpectAsUnprivilegedUser({temp.path(), file}, [&] {
    TIniFile ini(file);
    std::string differs;
    if (ini.WriteInteger("FORM", "Left", 2)) differs = "the write to the read-only file reported success";
    if (const int left = ini.ReadInteger("FORM", "Left", 0); left != 1)
      differs += (differs.empty() ? "" : "; ") + "Left reads "s + std::to_string(left) + ", not the file's 1";
    return differs;
  });
  // Checked again in the test's own process: the bytes must be exactly as first written.
  EXPECT_EQ(TempFolder::ReadBytes(file), "[FORM]\nLeft=1\n");
}

}  // namespace
