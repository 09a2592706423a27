// Drives the program's real open and save dialogs in tests as a person would: a folder of files
// watched for opens, the dialog shown, its name field typed into, its list read as a view reads it.
#pragma once
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"

namespace filedialogdriver {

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

inline QFileDialog* ShownFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

inline QFileSystemModel* ModelOf(QFileDialog& dialog) { return dialog.findChild<QFileSystemModel*>(); }

// The name of each row the model shows of `folder` (none before the model knows the folder).
inline std::set<QString> RowNames(QFileSystemModel& model, const QString& folder) {
  std::set<QString> names;
  const QModelIndex parent = model.index(folder);
  for (int row = 0; row < model.rowCount(parent); ++row)
    names.insert(model.index(row, 0, parent).data().toString());
  return names;
}

inline bool Lists(QFileSystemModel& model, const QString& folder, const std::vector<QString>& names) {
  const std::set<QString> rows = RowNames(model, folder);
  for (const QString& name : names)
    if (!rows.count(name)) return false;
  return true;
}

// Asks for every column's text, icon and tip of each row of `folder`, as a detail view showing
// them would; returns the type column's text by name.
inline std::map<QString, QString> AskAsTheDetailViewDoes(QFileSystemModel& model, const QString& folder) {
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

// The dialog is the active window, so that its name field has the keyboard as a person's typing
// finds it (the dialog then judges the typed name, not the list's selection); asks for it if not.
inline bool ReadyForKeys(QFileDialog& dialog) {
  if (!dialog.isActiveWindow()) dialog.activateWindow();
  return dialog.isActiveWindow();
}

// Types `text` into the dialog's file name field key by key, as a person would, over what it holds.
inline void TypeIntoNameField(QFileDialog& dialog, const QString& text) {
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

// Presses Return in the name field, as a person would: with the completer's list of names open, the
// list has the key first. Posted, not sent: what the key starts (a box of the dialog's own) waits in
// a loop of its own, which the caller's timer tick must not hold up.
inline void PressReturnInNameField(QFileDialog& dialog) {
  auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(field, nullptr);
  QWidget* target = field;
  if (QCompleter* completer = field->completer(); completer && completer->popup()->isVisible())
    target = completer->popup();
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
}

// Types `text` into the name field and presses Return, as a person enters a name.
inline void EnterInNameField(QFileDialog& dialog, const QString& text) {
  TypeIntoNameField(dialog, text);
  PressReturnInNameField(dialog);
}

inline QString NameField(QFileDialog& dialog) {
  auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
  return field ? field->text() : QString();
}

// Picks the file of the dialog's folder in its list, as a click on it does: the name field then
// shows its name. False while the list does not show it yet.
inline bool PickInList(QFileDialog& dialog, const QString& name) {
  auto* list = dialog.findChild<QAbstractItemView*>("listView");
  QFileSystemModel* model = dialog.findChild<QFileSystemModel*>();
  if (!list || !model) return false;
  const QModelIndex file = model->index(dialog.directory().absoluteFilePath(name));
  if (!file.isValid()) return false;
  list->setFocus();
  list->selectionModel()->setCurrentIndex(file,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return true;
}

// Presses the dialog's Open or Save button. Posted, as PressReturnInNameField.
inline void PressAcceptButton(QFileDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QPushButton* accept = buttons->button(
      dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
  ASSERT_NE(accept, nullptr);
  QMetaObject::invokeMethod(accept, &QPushButton::click, Qt::QueuedConnection);
}

// Calls `then` once the events posted so far (a key pressed, a button) have been handled.
inline void AfterPostedEvents(QObject& receiver, std::function<void()> then) {
  QMetaObject::invokeMethod(&receiver, std::move(then), Qt::QueuedConnection);
}

// The box the dialog shows over itself, if one is open.
inline QMessageBox* ShownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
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

// Runs `run`, which shows a file dialog and returns once it has closed, and calls `act` with the shown
// dialog on each tick of a timer until it returns true (it has closed the dialog, or asked for that).
// A bound turns a state never reached, or a dialog left open after that, into a failure: the dialog
// is then cancelled.
inline void RunActing(const std::function<void()>& run, const std::function<bool(QFileDialog&)>& act) {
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
      if (QMessageBox* box = ShownBox()) box->reject();
      shown->reject();
    }
  };
  testing::internal::CaptureStderr();  // the dialog's "(waiting)" note
  run();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(acted) << "the dialog closed before it was acted on";
}

// Acts on a save dialog as an operator who gives a name and answers the dialog's question whether to
// replace a file: `give` gives the name (false while the dialog is not ready for it); the question is
// noted in `asked` and answered Yes or No; a dialog still open after No is cancelled.
inline std::function<bool(QFileDialog&)> GiveANameAndAnswer(std::function<bool(QFileDialog&)> give, bool yes,
                                                            QString& asked) {
  return [give = std::move(give), yes, &asked, given = false](QFileDialog& shown) mutable {
    if (!given) {
      given = give(shown);
      return false;
    }
    if (QMessageBox* box = ShownBox()) {
      if (!asked.isEmpty()) return false;  // the answer closes it
      asked = box->text();
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
      return yes;
    }
    if (asked.isEmpty()) return false;
    shown.reject();  // still open after No: the operator leaves it
    return true;
  };
}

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

  // Executes `dialog` and acts on it as RunActing does; whether the dialog returned a file.
  bool ExecuteActing(TOpenDialog& dialog, const std::function<bool(QFileDialog&)>& act) {
    bool chosen = false;
    RunActing([&] { chosen = dialog.Execute(); }, act);
    return chosen;
  }
};

}  // namespace filedialogdriver
