// Message boxes and dialogs without a display: defaults, stderr notes and scripted answers.
#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <string>
#include <thread>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"

namespace {

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    // The assertion stops the test at once when a display is in use, since every expectation below
    // relies on boxes and dialogs answering without one.
    ASSERT_TRUE(VclTest::Headless());
    VclTest::ClearScriptedAnswers();
    VclTest::ClearShownBoxes();
  }
  // Clearing again here keeps answers that a test scripted but never used from reaching the next
  // test.
  void TearDown() override { VclTest::ClearScriptedAnswers(); }
};

// Each case pairs the flags of an unscripted box with the answer expected from its default button.
struct DefaultCase {
  const char* name;
  unsigned flags;
  int expected;
};

// With this, gtest prints the case's name instead of the struct's raw bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultAnswer : public DialogsTest, public ::testing::WithParamInterface<DefaultCase> {};

// With no answer scripted, the box answers at once with its default button, writes its caption and
// text to stderr, and is recorded once. For example, MB_YESNO | MB_DEFBUTTON2 gives IDNO.
TEST_P(DefaultAnswer, IsReturnedWithoutBlockingAndWrittenToStderr) {
  testing::internal::CaptureStderr();
  int result = MessageBox("Schwerer Fehler im Gerät", "Error", GetParam().flags);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_NE(err.find("Error"), std::string::npos);
  EXPECT_NE(err.find("Schwerer Fehler im Gerät"), std::string::npos);
  auto shown = VclTest::ShownBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[0].answer, GetParam().expected);
}

// The last case names a third default button on a box with one button and still expects IDOK.
INSTANTIATE_TEST_SUITE_P(
    MessageBox, DefaultAnswer,
    ::testing::Values(DefaultCase{"Ok", MB_OK, IDOK}, DefaultCase{"OkCancel", MB_OKCANCEL, IDOK},
                      DefaultCase{"OkCancelSecond", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                      DefaultCase{"YesNo", MB_YESNO | MB_ICONQUESTION, IDYES},
                      DefaultCase{"YesNoSecond", MB_YESNO | MB_DEFBUTTON2, IDNO},
                      DefaultCase{"YesNoCancelThird", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                      DefaultCase{"DefaultBeyondButtons", MB_OK | MB_DEFBUTTON3, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

// The lambda captures result by reference, and join() comes before the read, so the worker's write
// is complete when it is checked.
TEST_F(DialogsTest, MessageBoxFromAWorkerThreadReturnsTheDefault) {
  int result = 0;
  testing::internal::CaptureStderr();
  std::thread worker(
      [&] { result = MessageBox("Event oder OnTerminate = NULL", "Schwerer Fehler in Thread", MB_OK); });
  worker.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(err.find("Schwerer Fehler in Thread"), std::string::npos);
}

// Four answers of different kinds are queued. Each dialog or box takes the next answer of its own
// kind, so one kind's answer is never used by another.
TEST_F(DialogsTest, ScriptedAnswersAreTakenInOrderByTheMatchingKind) {
  VclTest::ScriptMessageBoxAnswer(IDNO);
  VclTest::ScriptFileDialogAnswer("/tmp/Finger/segment.fng");
  VclTest::ScriptColorDialogAnswer(clRed);
  VclTest::ScriptDialogCancel();
  testing::internal::CaptureStderr();

  EXPECT_EQ(MessageBox("Überschreiben?", "Frage", MB_YESNO), IDNO);

  TSaveDialog save(nullptr);
  save.SetFilter("Fingerprint|*.fng");
  save.SetFileName("proposed.fng");
  // The only box answer was used by the first box, so this box falls back to its default even
  // though a file answer is still queued.
  EXPECT_EQ(MessageBox("not scripted for a box", "Info", MB_OK), IDOK)
      << "a file answer does not answer a box";
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/Finger/segment.fng");

  TColorDialog colour(nullptr);
  colour.SetColor(clBlack);
  EXPECT_TRUE(colour.Execute());
  EXPECT_EQ(colour.Color(), clRed);

  TOpenDialog open(nullptr);
  open.SetFileName("keep.fng");
  // The queued cancel answers this dialog: Execute returns false and the proposed name stays.
  EXPECT_FALSE(open.Execute()) << "cancelled";
  EXPECT_EQ(open.FileName(), "keep.fng");
  // Zero left shows that each of the four scripted answers was used exactly once.
  EXPECT_EQ(VclTest::ScriptedAnswersLeft(), 0);
  // The captured output is read only to end the capture.
  testing::internal::GetCapturedStderr();
}

struct DefaultExtCase {
  const char* name;
  const char* defaultExt;
  const char* answered;  // the scripted answer: the name the operator gives
  const char* chosen;    // FileName afterwards
};

void PrintTo(const DefaultExtCase& c, std::ostream* os) { *os << c.name; }

class DefaultExtension : public DialogsTest, public ::testing::WithParamInterface<DefaultExtCase> {};

// A scripted answer is a name given as in the dialog: the default extension is added where the name
// has none, as the dialog adds it to a typed name.
TEST_P(DefaultExtension, IsAddedToAScriptedNameWithoutExtension) {
  // Worked cases: "fng" with "/tmp/Finger/room" gives "room.fng", and ".fng" gives the same, so
  // the dot is not doubled. Dots in folder names do not count as an extension, while
  // "/tmp/.hidden" stays unchanged.
  const DefaultExtCase& c = GetParam();
  VclTest::ScriptFileDialogAnswer(c.answered);
  TSaveDialog save(nullptr);
  save.SetDefaultExt(c.defaultExt);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(save.Execute());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(save.FileName(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DefaultExtension,
    ::testing::Values(DefaultExtCase{"Added", "fng", "/tmp/Finger/room", "/tmp/Finger/room.fng"},
                      DefaultExtCase{"GivenWithItsDot", ".fng", "/tmp/Finger/room", "/tmp/Finger/room.fng"},
                      DefaultExtCase{"OtherExtensionKept", "fng", "/tmp/Finger/room.dat",
                                     "/tmp/Finger/room.dat"},
                      DefaultExtCase{"DotsInTheFolderOnly", "fng", "/tmp/a.d/room", "/tmp/a.d/room.fng"},
                      DefaultExtCase{"HiddenName", "fng", "/tmp/.hidden", "/tmp/.hidden"},
                      DefaultExtCase{"NoDefault", "", "/tmp/Finger/room", "/tmp/Finger/room"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no scripted answer, each dialog returns false and keeps its file name or colour, yet each
// still counts as shown, which gives two.
TEST_F(DialogsTest, UnscriptedDialogsAreCancelledAndChangeNothing) {
  testing::internal::CaptureStderr();
  TOpenDialog open(nullptr);
  open.SetFileName("a.fng");
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName(), "a.fng");
  TColorDialog colour(nullptr);
  colour.SetColor(clLime);
  EXPECT_FALSE(colour.Execute());
  EXPECT_EQ(colour.Color(), clLime);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(VclTest::ShownBoxes().size(), 2u);
}

TEST_F(DialogsTest, ExceptionBoxUsesTheApplicationsHandlerWhenSet) {
  std::string seen;
  Application->OnException = [&](TObject*, const std::exception& e) { seen = e.what(); };
  Application->ShowException(Exception("Zugriff verweigert"));
  // The handler is reset before the expectations run, so it does not keep a reference to `seen`
  // after the test returns.
  Application->OnException = nullptr;
  EXPECT_EQ(seen, "Zugriff verweigert");
  // With a handler set, the exception is passed to the handler and no box is recorded.
  EXPECT_TRUE(VclTest::ShownBoxes().empty());
}

}  // namespace
