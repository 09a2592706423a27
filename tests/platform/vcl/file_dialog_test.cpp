// The open and save dialogs list a folder without opening any file in it (an inotify watch on the
// folder sees every open), and a termination signal closes a dialog that lists /proc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeDatabase>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder of files that a type guess by content would read (no extension, a script, an
// executable's header), watched for opens and reads of the files in it.
class WatchedFolder {
 public:
  WatchedFolder() {
    std::string pattern = (fs::temp_directory_path() / "rt_dialog_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temp folder: " + pattern);
    path_ = pattern;
    Write("notes.txt", "plain words\n");
    Write("README", "plain words in a file whose name tells little\n");
    Write("start", "#!/bin/sh\necho started\n");
    Write("kernel", std::string("\177ELF") + std::string(12, '\0'));
    Write("segment.fng", std::string(64, '\0'));
    fs::create_symlink("notes.txt", path_ / "link");
    fs::create_directory(path_ / "sub");
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0 || inotify_add_watch(inotify_, path_.c_str(), IN_OPEN | IN_ACCESS) < 0)
      ADD_FAILURE() << "no inotify watch on " << path_;
  }
  ~WatchedFolder() {
    close(inotify_);
    fs::remove_all(path_);
  }
  WatchedFolder(const WatchedFolder&) = delete;
  WatchedFolder& operator=(const WatchedFolder&) = delete;

  const fs::path& Path() const { return path_; }
  QString QPath() const { return QString::fromStdString(path_.string()); }
  static std::vector<QString> Entries() {
    return {"notes.txt", "README", "start", "kernel", "segment.fng", "link", "sub"};
  }

  // The files of the folder that were opened or read since the watch began (the folder's own
  // listing is no file of it).
  std::set<std::string> FilesOpened() const {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(inotify_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) names.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

  fs::path path_;
  int inotify_ = -1;
};

QFileDialog* ShownFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

QFileSystemModel* ModelOf(QFileDialog& dialog) { return dialog.findChild<QFileSystemModel*>(); }

// The name of each row the model shows of `folder` (none before the model knows the folder).
std::set<QString> RowNames(QFileSystemModel& model, const QString& folder) {
  std::set<QString> names;
  const QModelIndex parent = model.index(folder);
  for (int row = 0; row < model.rowCount(parent); ++row)
    names.insert(model.index(row, 0, parent).data().toString());
  return names;
}

bool Lists(QFileSystemModel& model, const QString& folder, const std::vector<QString>& names) {
  const std::set<QString> rows = RowNames(model, folder);
  for (const QString& name : names)
    if (!rows.count(name)) return false;
  return true;
}

// Asks for every column's text, icon and tip of each row of `folder`, as a detail view showing
// them would; returns the type column's text by name.
std::map<QString, QString> AskAsTheDetailViewDoes(QFileSystemModel& model, const QString& folder) {
  std::map<QString, QString> types;
  const QModelIndex parent = model.index(folder);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    for (int column = 0; column < model.columnCount(parent); ++column)
      for (int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole})
        model.index(row, column, parent).data(role);
    types[model.index(row, 0, parent).data().toString()] = model.index(row, 2, parent).data().toString();
  }
  return types;
}

// Types `text` into the dialog's file name field key by key, as a person would, over what it holds.
void TypeIntoNameField(QFileDialog& dialog, const QString& text) {
  auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  for (const QChar c : text) {
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
  }
}

// Ends the process with a failure when the test does not end within the bound: the GUI thread,
// blocked in the toolkit, would never reach the test's own bounded waits.
class FreezeGuard {
 public:
  explicit FreezeGuard(std::chrono::seconds bound)
      : thread_([this, bound] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
            // stdout: the test may hold stderr captured
            std::printf("FAILED: the GUI thread is blocked (the test did not end in %llds)\n",
                        static_cast<long long>(bound.count()));
            std::fflush(stdout);
            std::_Exit(1);
          }
        }) {}
  ~FreezeGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

class FileDialogListing : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    VclTest::ClearScriptedAnswers();
    VclTest::ClearShownBoxes();
    VclTest::SetHeadlessDialogsWait(true);  // the dialog is shown and waits, as with a display
  }
  void TearDown() override {
    VclTest::SetHeadlessDialogsWait(false);
    VclTest::ResetTermination();
  }

  // Executes `dialog` and calls `act` with the shown dialog on each tick of a timer until it returns
  // true (it has closed the dialog, or asked for that). A bound turns a state never reached, or a
  // dialog left open after that, into a failure: the dialog is then cancelled.
  bool ExecuteActing(TOpenDialog& dialog, std::function<bool(QFileDialog&)> act) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool acted = false;
    TTimer ticks(nullptr);
    ticks.SetInterval(5);
    ticks.OnTimer = [&](TObject*) {
      QFileDialog* shown = ShownFileDialog();
      if (!shown) return;
      if (!acted) acted = act(*shown);
      if (std::chrono::steady_clock::now() > bound) {
        ADD_FAILURE() << (acted ? "the dialog stayed open" : "the dialog never reached the state waited for");
        acted = true;
        shown->reject();
      }
    };
    testing::internal::CaptureStderr();  // the dialog's "(waiting)" note
    const bool chosen = dialog.Execute();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(acted) << "the dialog closed before it was acted on";
    return chosen;
  }
};

struct DialogCase {
  const char* name;
  bool save;
  const char* proposedFile;  // an existing file of the folder, selected as the dialog opens
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class ListedFolder : public FileDialogListing, public ::testing::WithParamInterface<DialogCase> {};

// The dialog lists the folder, a detail view asks for each row's type and icon, the completer
// offers names for a typed beginning: no file of the folder is opened, and the types still follow
// the names.
TEST_P(ListedFolder, OpensNoFileOfIt) {
  WatchedFolder folder;
  const QString path = folder.QPath();
  std::unique_ptr<TOpenDialog> dialog(GetParam().save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
  dialog->SetInitialDir(folder.Path().string());
  dialog->SetFileName(GetParam().proposedFile);
  dialog->SetFilter("All files|*|Fingerprint|*.fng");
  std::map<QString, QString> types;
  int completions = 0;
  std::string nameField;
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(*dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model || !Lists(*model, path, WatchedFolder::Entries())) return false;
    nameField = shown.findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    types = AskAsTheDetailViewDoes(*model, path);
    TypeIntoNameField(shown, "kern");
    completions = shown.findChild<QLineEdit*>("fileNameEdit")->completer()->completionCount();
    shown.reject();
    return true;
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(dialog->FileName(), GetParam().proposedFile) << "cancelled: nothing changes";
  EXPECT_EQ(folder.FilesOpened(), std::set<std::string>{});
  EXPECT_EQ(nameField, GetParam().proposedFile) << "the dialog opens on the proposed file";
  const QMimeDatabase mimes;
  EXPECT_EQ(types["notes.txt"].toStdString(), mimes.mimeTypeForName("text/plain").comment().toStdString());
  EXPECT_EQ(types["sub"].toStdString(), "Folder");
  EXPECT_EQ(types["start"].toStdString(),
            mimes.mimeTypeForName("application/octet-stream").comment().toStdString())
      << "without an extension nothing tells more";
  EXPECT_EQ(completions, 1) << "the completer offers \"kernel\"";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ListedFolder,
                         ::testing::Values(DialogCase{"Open", false, ""},
                                           DialogCase{"SaveOverAFileWithoutExtension", true, "kernel"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run as root, the type of /proc/kmsg guessed by content reads the kernel's log: a read that waits
// for the next kernel message, for good. /proc/ typed into the save dialog's name field is listed,
// its files are asked for their types and icons, and SIGTERM then closes the dialog as cancelled.
TEST_F(FileDialogListing, ProcTypedIntoTheNameFieldIsListedAndSigtermClosesTheDialog) {
  if (geteuid() != 0 || !fs::exists("/proc/kmsg")) GTEST_SKIP() << "only root may read /proc/kmsg";
  WatchedFolder folder;
  TForm form(nullptr);  // a program with a form lives on after the signal, to end by its own path
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path().string());
  dialog.SetFileName("proposed.fng");
  bool typed = false;
  bool procLoaded = false;
  std::string kmsgType;
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model) return false;
    if (!typed) {
      QObject::connect(model, &QFileSystemModel::directoryLoaded, model,
                       [&](const QString& loaded) { procLoaded = procLoaded || loaded == "/proc"; });
      TypeIntoNameField(shown, "/proc/");
      typed = true;
    }
    if (!procLoaded || !RowNames(*model, "/proc").count("kmsg")) return false;
    kmsgType = AskAsTheDetailViewDoes(*model, "/proc")["kmsg"].toStdString();
    kill(getpid(), SIGTERM);
    return true;
  });
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(Application->TerminationRequested());
  EXPECT_EQ(dialog.FileName(), "proposed.fng");
  EXPECT_EQ(kmsgType, QMimeDatabase().mimeTypeForName("application/octet-stream").comment().toStdString())
      << "typed by its name, not by the kernel's messages";
  const auto shown = VclTest::ShownBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].answer, mrCancel);
}

}  // namespace
