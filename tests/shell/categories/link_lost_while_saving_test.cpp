// The instrument is lost while the operator saves a fingerprint, in the whole program: its main window
// and message loop with the simulated instrument in process, the save dialog shown and waiting as
// with a display, and typed into as a person does. What the operator answers is carried out (the
// file saved, after the question before it replaces one; a failed save told in a box), and the
// program then ends through its exit screen. A termination signal still closes the dialog as
// cancelled, and a dialog that holds no work (the comparison's open dialog) is closed as before.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/FingerBuffer.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "screens/locate/Ufingerframeunit.h"
#include "shell/CategoryFrames.h"
#include "shell/Splashinunit.h"
#include "shell/Splashoutunit.h"
#include "sim/Instrument.h"
#include "tests/platform/vcl/FileDialogDriver.h"
#include "tests/shell/OnScreen.h"
#include "tests/shell/main/MainWinFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SimInstrument.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using filedialogdriver::EnterInNameField;
using filedialogdriver::ModelOf;
using filedialogdriver::ReadyForKeys;
using filedialogdriver::ShownBox;
using filedialogdriver::ShownFileDialog;

// What happens once the program has seen the instrument lost with the dialog open.
enum class Then {
  NameTyped,          // the operator types a new name
  ReplaceConfirmed,   // the operator types the name of a file there and answers Yes to the question
  SaveFails,          // the operator types a new name; the disk is full
  Signal,             // SIGTERM comes
  SignalAtQuestion,   // the operator types the name of a file there; SIGTERM comes at the question
  CompareDialogOpen,  // the comparison's open dialog was open instead: nothing is typed
};

struct LostLinkCase {
  const char* name;
  Then then;
};

void PrintTo(const LostLinkCase& c, std::ostream* out) { *out << c.name; }

// The name the operator types: the file kept.fng of the fingerprint folder.
constexpr const char* TypedName = "kept";
// The akku timer's runs with the link down that the program is left before a step goes on: the
// first of them has seen the loss, the others run while the dialog waits.
constexpr int TicksSeen = 2;

class LinkLostWhileSaving : public MainWinTest, public testing::WithParamInterface<LostLinkCase> {
 protected:
  void SetUp() override {
    MainWinTest::SetUp();
    siminstrument::Bind();
    ASSERT_TRUE(siminstrument::Load(""));
    Application->Initialize();  // before the wait mode is set: the first start reads it afresh
    VclTest::ClearShownBoxes();
    VclTest::SetHeadlessDialogsWait(true);  // the dialogs are shown and wait, as with a display
    fingerFolder = fs::path(folder.path()) / "Finger";
    target = fingerFolder / (std::string(TypedName) + ".fng");
  }
  void TearDown() override {
    VclTest::SetHeadlessDialogsWait(false);
    VclTest::ResetTermination();
    MainWinTest::TearDown();
  }

  // One step of the operator's script: once ready() holds, act() runs and the next step waits.
  struct Step {
    const char* awaited;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  TUFingerFrame* View() const { return main->FingerFrame->FingerFrame; }
  bool LossSeenSince(int ticks) const { return akkuTicksWithLinkDown >= ticks + TicksSeen; }

  // The way to the open dialog: the fingerprint category, a recording, and the save (or compare)
  // panel clicked; the instrument is unplugged once the dialog shows.
  std::vector<Step> ToTheDialog(bool compare) {
    return {
        {"the link is up", [] { return LinkUp == 1; },
         [this] { VclTest::PostClick(onscreen::MainButton(main, 6)); }},
        {"the fingerprint view is entered", [this] { return View()->IsEntered(); },
         [this] { VclTest::PostClick(View()->Panel1); }},
        {"a recording is made", [this] { return !View()->Scanning() && View()->Panel2->Visible(); },
         [this, compare] { VclTest::PostClick(compare ? View()->Panel3 : View()->Panel2); }},
        {"the dialog shows", [] { return DialogReady(); },
         [this] {
           recording = RecordingBytes(View()->Recorded());
           usb2sim::UnplugNow();
         }},
    };
  }

  // A dialog shown, listing its folder and with the keyboard for the name typed.
  static bool DialogReady() {
    QFileDialog* dialog = ShownFileDialog();
    return dialog && ModelOf(*dialog) && ReadyForKeys(*dialog);
  }

  // The steps after the dialog shows, by the case.
  std::vector<Step> AfterTheLoss(Then then) {
    const auto lossSeen = [this] { return LossSeenSince(0) && Application->DialogsDismissed(); };
    const auto stillOpen = [lossSeen] { return lossSeen() && ShownFileDialog(); };
    const auto typeName = [](const std::string& name) {
      return [name] { EnterInNameField(*ShownFileDialog(), QString::fromStdString(name)); };
    };
    const auto boxWaits = [this] { return ShownBox() && LossSeenSince(ticksAtBox); };
    const auto noteBox = [this] {
      ticksAtBox = akkuTicksWithLinkDown;
      boxText = ShownBox()->text().toStdString();
    };
    const auto signal = [] { kill(getpid(), SIGTERM); };
    switch (then) {
      case Then::NameTyped:
        return {{"the loss is seen with the save dialog open", stillOpen, typeName(TypedName)}};
      case Then::ReplaceConfirmed:
        return {{"the loss is seen with the save dialog open", stillOpen, typeName(existingName)},
                {"the question before the file is replaced", [] { return ShownBox() != nullptr; }, noteBox},
                {"the question waits while the akku timer runs", boxWaits,
                 [] { ShownBox()->button(QMessageBox::Yes)->click(); }}};
      case Then::SaveFails:
        return {{"the loss is seen with the save dialog open", stillOpen,
                 [this] {
                   fullDisk.emplace(FingerBufferBase::FileSize - 1);
                   EnterInNameField(*ShownFileDialog(), TypedName);
                 }},
                {"the failed save is told", [] { return ShownBox() != nullptr; },
                 [this, noteBox] {
                   fullDisk.reset();
                   noteBox();
                 }},
                {"the report waits while the akku timer runs", boxWaits,
                 [] { ShownBox()->button(QMessageBox::Ok)->click(); }}};
      case Then::Signal:
        return {{"the loss is seen with the save dialog open", stillOpen, signal}};
      case Then::SignalAtQuestion:
        return {{"the loss is seen with the save dialog open", stillOpen, typeName(existingName)},
                {"the question before the file is replaced", [] { return ShownBox() != nullptr; }, noteBox},
                {"the question waits while the akku timer runs", boxWaits, signal}};
      case Then::CompareDialogOpen:
        return {{"the open dialog is closed",
                 [this] { return akkuTicksWithLinkDown > 0 && !ShownFileDialog(); }, [] {}}};
    }
    return {};
  }

  // Builds the program as its entry routine does and runs its message loop with the operator's
  // script of the case, until the loop ends.
  void RunProgram(const LostLinkCase& c) {
    Application->Initialize();
    SplashIn = new TSplashIn(nullptr);
    SplashIn->Show();
    Application->ProcessMessages();
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    WatchAkkuTimer();
    SplashOut->OnShow = [this](TObject*) {
      exitScreenShown = true;
      savedAtTheExitScreen = fs::exists(target);
    };

    std::vector<Step> steps = ToTheDialog(c.then == Then::CompareDialogOpen);
    for (Step& step : AfterTheLoss(c.then)) steps.push_back(std::move(step));
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    bool acting = false;
    TTimer operatorAt(nullptr);
    operatorAt.SetInterval(5);
    operatorAt.OnTimer = [&](TObject*) {
      if (acting || done == steps.size()) return;
      acting = true;
      if (steps[done].ready()) {
        steps[done].act();
        ++done;
      } else if (std::chrono::steady_clock::now() > bound) {
        ADD_FAILURE() << "never came: " << steps[done].awaited;
        done = steps.size();
        Application->DismissDialogs();
        Application->Terminate();
      }
      acting = false;
    };
    operatorAt.SetEnabled(true);
    filedialogdriver::FreezeGuard guard(std::chrono::seconds(280));
    testing::internal::CaptureStderr();
    Application->Run();
    stderrText = testing::internal::GetCapturedStderr();
    operatorAt.SetEnabled(false);
    if (done < steps.size()) stoppedAt = steps[done].awaited;
    main = nullptr;
    MainWin = nullptr;
  }

  // Counts the akku timer's runs that end with the link down.
  void WatchAkkuTimer() {
    const TNotifyEvent tick = main->AkkuTimer->OnTimer;
    main->AkkuTimer->OnTimer = [this, tick](TObject* sender) {
      tick(sender);
      if (!LinkUp) ++akkuTicksWithLinkDown;
    };
  }

  static std::string RecordingBytes(const FingerBufferBase& fingerprint) {
    return std::string(reinterpret_cast<const char*>(fingerprint.Analog), FingerBufferBase::AnalogSize) +
           std::string(reinterpret_cast<const char*>(fingerprint.Digital), FingerBufferBase::DigitalSize);
  }

  // The answers the save dialog was recorded with.
  static std::vector<int> SaveDialogAnswers() {
    std::vector<int> answers;
    for (const VclTest::ShownBox& box : VclTest::ShownBoxes())
      if (box.caption == "Save as") answers.push_back(box.answer);
    return answers;
  }

  const std::string existingName = std::string(TypedName) + ".fng";
  fs::path fingerFolder, target;
  TMainWin* main = nullptr;
  size_t done = 0;
  std::string stoppedAt;  // the step the script did not get past
  int akkuTicksWithLinkDown = 0;
  int ticksAtBox = 0;
  std::string boxText;
  std::string recording;  // the recording's bytes while the dialog is open
  std::optional<FileSizeLimit> fullDisk;
  bool exitScreenShown = false;
  bool savedAtTheExitScreen = false;
  std::string stderrText;
};

TEST_P(LinkLostWhileSaving, TheOperatorsAnswerIsCarriedOutAndTheProgramEnds) {
  const LostLinkCase& c = GetParam();
  const bool replaces = c.then == Then::ReplaceConfirmed || c.then == Then::SignalAtQuestion;
  const std::string old = "an older fingerprint";
  if (replaces) {
    fs::create_directories(fingerFolder);
    std::ofstream(target, std::ios::binary) << old;
  }
  RunProgram(c);
  EXPECT_EQ(stoppedAt, "") << "the script stopped here: the dialog or its box closed before it was answered\n"
                           << stderrText;
  EXPECT_EQ(Application->MainForm(), nullptr) << "the program ends: its message loop returned";
  ASSERT_NE(recording.find_first_not_of('\0'), std::string::npos) << "no recording, or an empty one";

  switch (c.then) {
    case Then::NameTyped:
    case Then::ReplaceConfirmed:
      EXPECT_TRUE(TempFolder::ReadBytes(target) == recording) << target << " does not hold the recording";
      EXPECT_EQ(SaveDialogAnswers(), std::vector<int>{mrOk});
      EXPECT_TRUE(savedAtTheExitScreen) << "the exit screen came before the file was saved";
      break;
    case Then::SaveFails:
      EXPECT_FALSE(fs::exists(target));
      EXPECT_NE(boxText.find(existingName), std::string::npos) << "the report names the file: " << boxText;
      break;
    case Then::Signal:
    case Then::SignalAtQuestion:
      EXPECT_EQ(TempFolder::ReadBytes(target), replaces ? old : "");
      EXPECT_EQ(SaveDialogAnswers(), std::vector<int>{mrCancel});
      EXPECT_TRUE(Application->TerminationRequested());
      break;
    case Then::CompareDialogOpen:
      EXPECT_FALSE(fs::exists(target));
      break;
  }
  if (c.then != Then::Signal && c.then != Then::SignalAtQuestion) {
    EXPECT_TRUE(exitScreenShown);
    EXPECT_NE(stderrText.find(LinkLostMessage), std::string::npos) << "the exit screen's reason\n"
                                                                   << stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LinkLostWhileSaving,
                         testing::Values(LostLinkCase{"NameTyped", Then::NameTyped},
                                         LostLinkCase{"ReplaceConfirmed", Then::ReplaceConfirmed},
                                         LostLinkCase{"SaveFails", Then::SaveFails},
                                         LostLinkCase{"Signal", Then::Signal},
                                         LostLinkCase{"SignalAtQuestion", Then::SignalAtQuestion},
                                         LostLinkCase{"CompareDialogOpen", Then::CompareDialogOpen}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
