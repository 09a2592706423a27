// The program on a German desktop, whose locale writes numbers with a decimal comma: typed
// frequencies, mesh files, scenarios and result lines keep '.' as the decimal point. The locale is made
// from the system's locale sources into a temporary folder, so the test runs the same on any machine.
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "platform/rtl/SysUtils.h"
#include "platform/scene/Scene.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/locate/SilentSearch.h"
#include "screens/locate/Ufastdetectframev2unit.h"
#include "screens/locate/Umobilframev2unit.h"
#include "screens/locate/Usilentframeunit.h"
#include "service/ServicePrograms.h"
#include "shell/CategoryFrames.h"
#include "sim/Instrument.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/SimInstrument.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr const char* German = "de_DE.UTF-8";

// The decimal point a locale writes, "" when the locale cannot be loaded.
std::string DecimalPointOf(const char* name) {
  const locale_t loc = newlocale(LC_NUMERIC_MASK, name, nullptr);
  if (!loc) return "";
  const std::string point = nl_langinfo_l(RADIXCHAR, loc);
  freelocale(loc);
  return point;
}

// 868.3 as the C library writes it with the numeric locale in force.
std::string Printed() {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 868.3);
  return text;
}

// Makes the German locale once per process and sets the environment a German desktop session has
// (LANG and LC_ALL), before the application object takes the locale from it. Returns what went wrong,
// "" when the locale is ready.
std::string MakeGermanSession() {
  static TempFolder folder;
  static const std::string problem = [] {
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder.path() + German + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, pipe)) output += line;
      pclose(pipe);
    }
    setenv("LOCPATH", folder.path().c_str(), 1);
    setenv("LANG", German, 1);
    setenv("LC_ALL", German, 1);
    if (DecimalPointOf(German) != ",")
      return "localedef could not make " + std::string(German) +
             " (the locales package gives its sources): " + output;
    return std::string();
  }();
  return problem;
}

// The C library's numeric locale of the calling thread is German while the object lives: the reads
// below must not depend on the process's numeric locale at all.
class GermanNumbersOnThisThread {
 public:
  GermanNumbersOnThisThread()
      : locale_(newlocale(LC_NUMERIC_MASK, German, duplocale(LC_GLOBAL_LOCALE))),
        previous_(uselocale(locale_)) {}
  ~GermanNumbersOnThisThread() {
    uselocale(previous_);
    freelocale(locale_);
  }

 private:
  locale_t locale_;
  locale_t previous_;
};

class GermanDesktop : public MainWinTest {
 protected:
  void SetUp() override {
    const std::string problem = MakeGermanSession();
    ASSERT_EQ(problem, "");
    MainWinTest::SetUp();
    siminstrument::Bind();
    ASSERT_TRUE(siminstrument::Load(""));
  }

  // The main window on the instrument's scenario as loaded last.
  void StartProgram() {
    Start();
    freq = static_cast<TFreqControlFrame*>(FreqControlFrame);
  }

  // Center, then the text typed over the edit's contents, then Return: all through the key path.
  void TypeCentre(const std::string& text) {
    ASSERT_TRUE(VclTest::Click(freq->Panel1));
    ASSERT_TRUE(VclTest::Click(freq->Edit1));
    ASSERT_TRUE(VclTest::KeyDown(freq->Edit1, 'A', ssCtrl));  // select all
    ASSERT_TRUE(VclTest::TypeText(freq->Edit1, text));
    ASSERT_EQ(freq->Edit1->Text(), text);
    ASSERT_TRUE(VclTest::KeyDown(freq->Edit1, VK_RETURN));
  }

  TFreqControlFrame* freq = nullptr;
};

// The application object takes the user's locale from the environment; numbers written and read through
// the C library keep the point for the whole run, while the rest of the locale stays the user's.
TEST_F(GermanDesktop, TheNumericLocaleIsCForTheWholeRun) {
  StartProgram();
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), German);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(Printed(), "868.3");
  EXPECT_EQ(std::strtod("868.3", nullptr), 868.3);
}

TEST_F(GermanDesktop, TheCentreEntryTunesToWhatWasTyped) {
  StartProgram();
  TypeCentre("868.3");
  EXPECT_DOUBLE_EQ(freq->Center, 868.3);
  EXPECT_EQ(freq->Edit1->Text(), "868.300");
  ASSERT_TRUE(VclTest::KeyDown(freq->Edit1, VK_RETURN));  // Return on the value shown keeps it
  EXPECT_DOUBLE_EQ(freq->Center, 868.3);

  // The entry reads its text without the C library's numeric locale.
  GermanNumbersOnThisThread german;
  ASSERT_EQ(Printed(), "868,3");
  TypeCentre("433.92");
  EXPECT_DOUBLE_EQ(freq->Center, 433.92);
  EXPECT_EQ(freq->Edit1->Text(), "433.920");
}

// A German operator types the decimal comma his desktop writes: a lone comma is read as the point, in
// the centre entry as in the other edits that take numbers, whatever the C library's numeric locale.
TEST_F(GermanDesktop, ACommaTypedForThePointIsTheDecimalPoint) {
  StartProgram();
  TypeCentre("433,92");
  EXPECT_DOUBLE_EQ(freq->Center, 433.92);
  EXPECT_EQ(freq->Edit1->Text(), "433.920");

  GermanNumbersOnThisThread german;
  TypeCentre("868,3");
  EXPECT_DOUBLE_EQ(freq->Center, 868.3);
  EXPECT_EQ(freq->Edit1->Text(), "868.300");

  double start = 0, stop = 0, mhz = 0;
  std::string message;
  EXPECT_TRUE(ParseSilentRange("100,5", "2450,25", start, stop, message)) << message;
  EXPECT_DOUBLE_EQ(start, 100.5e6);
  EXPECT_DOUBLE_EQ(stop, 2450.25e6);
  EXPECT_TRUE(ReadTestCenterFreq("433,5", mhz, message)) << message;
  EXPECT_DOUBLE_EQ(mhz, 433.5);
}

// Every other place that reads numbers from text reads them without the C library's numeric locale.
TEST_F(GermanDesktop, FilesListsAndEditsReadTheirNumbersWithAPoint) {
  GermanNumbersOnThisThread german;
  ASSERT_EQ(Printed(), "868,3");

  std::vector<std::string> messages;
  EXPECT_TRUE(
      usb2sim::LoadScenarioText("[scene]\nnoise_floor_dbm=-99.5\n[emitter1]\nfrequency_mhz=868.3\n"
                                "level_dbm=-50.5\nbandwidth_khz=12.5\n",
                                &messages));
  EXPECT_TRUE(messages.empty()) << messages.front();
  StartProgram();

  std::string error;
  const auto mesh = scene::Mesh::LoadFromX(std::string(RT_BIN_DIR) + "/meshes/Text001.X", &error);
  EXPECT_TRUE(mesh) << error;
  if (mesh) {
    EXPECT_EQ(mesh->Vertices()[0].x, -50.0f);
    ASSERT_EQ(mesh->Materials().size(), 1u);
    EXPECT_FLOAT_EQ(mesh->Materials()[0].Mat.Diffuse.g, 0.75f);
  }

  double start = 0, stop = 0;
  std::string message;
  EXPECT_TRUE(ParseSilentRange("100.5", "2450.25", start, stop, message)) << message;
  EXPECT_DOUBLE_EQ(start, 100.5e6);
  EXPECT_DOUBLE_EQ(stop, 2450.25e6);

  double mhz = 0;
  EXPECT_TRUE(ReadTestCenterFreq("433.5", mhz, message)) << message;
  EXPECT_DOUBLE_EQ(mhz, 433.5);

  // A fast-detect result line, clicked, hands its frequency to the analyser.
  win->OnMainButClick(win->MainBut2);
  TAutoFrame* autoFrame = win->AutoFrame;
  autoFrame->MobilFrame->Leave();
  autoFrame->SilentFrame->Leave();
  TFastDetectFrameV2* fast = autoFrame->FastDetectFrame;
  fast->Leave();
  fast->Enter();
  fast->lb->SetVisible(true);
  fast->lb->Items()->Add("418.70 MHz");
  VclTest::MouseDown(fast->lb, mbLeft, 20, 6);
  ASSERT_TRUE(VclTest::MouseUp(fast->lb, mbLeft, 20, 6));
  ASSERT_EQ(fast->lb->ItemIndex(), 0);
  EXPECT_DOUBLE_EQ(GlobalIOSettings->Center, 418.7e6);
  fast->Leave();
}

}  // namespace
