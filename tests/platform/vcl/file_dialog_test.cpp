// The open and save dialogs list a folder without opening any file in it (an inotify watch on the
// folder sees every open), also on a display under a desktop theme that looks files' icons up by
// their content; they take no name that names no file (wildcards, a bare folder, a missing folder);
// a termination signal closes a dialog that lists /proc; and on the program's way out the save
// dialog, and what its caller then tells of the save, wait for the operator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"
#include "tests/platform/vcl/FileDialogDriver.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using namespace filedialogdriver;

// Runs this test program again with the arguments, and the environment changed as given (a variable
// given empty is removed); its standard output and error go to the file named. "exit code N", or
// what kept it from ending.
std::string RunThisProgram(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& changed, const std::string& output) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    if (!changed.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : changed)
    if (!value.empty()) environment.push_back(name + "=" + value);
  std::vector<std::string> command{"/proc/self/exe"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& argument : command) argv.push_back(argument.data());
  for (std::string& entry : environment) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "no output file " + output;
  programprocess::ChildProcess child;
  child.pid = fork();
  if (child.pid == 0) {  // only what is safe after a fork in a process with threads
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fd);
  const int code = child.WaitForExit(std::chrono::seconds(240));
  return code < 0 ? "no end within 240 s" : "exit code " + std::to_string(code);
}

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
  EXPECT_EQ(types["segment.fng"].toStdString(), "Fingerprint")
      << "a file of a filter is of the filter's type";
  EXPECT_EQ(completions, 1) << "the completer offers \"kernel\"";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ListedFolder,
                         ::testing::Values(DialogCase{"Open", false, ""},
                                           DialogCase{"SaveOverAFileWithoutExtension", true, "kernel"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt's own icon lookup, which the dialogs leave aside, reads a file to tell its icon under a desktop
// theme: the fault that the run on a display below must be able to show. It runs there only.
TEST(ToolkitIconsOnADisplay, ReadAFileUnderTheDesktopTheme) {
  Application->Initialize();
  const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
  if (QGuiApplication::platformName() != "xcb" || !theme || !*theme)
    GTEST_SKIP() << "needs a display under a desktop theme: FileDialogOnADisplay runs it there";
  WatchedFolder folder;
  QFileIconProvider().icon(QFileInfo(folder.QPath() + "/start"));
  EXPECT_EQ(folder.FilesOpened(), std::set<std::string>{"start"})
      << "the theme " << theme << " no longer reads a file for its icon: the run shows nothing";
}

// The listing above runs again on a virtual display under GNOME's platform theme, which the toolkit
// has built in and which looks a file's icon up by its content (ToolkitIconsOnADisplay): a file
// whose icon were left to the toolkit would be read there, never offscreen.
TEST(FileDialogOnADisplay, ListsAFolderUnderADesktopThemeWithoutOpeningAFile) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  const VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  const TempFolder out;
  const std::string output = out / "output";
  const std::string run = RunThisProgram({"--gtest_filter=Dialogs/ListedFolder.*:ToolkitIconsOnADisplay.*"},
                                         {{"QT_QPA_PLATFORM", "xcb"},
                                          {"DISPLAY", display.Name()},
                                          {"XAUTHORITY", ""},
                                          {"QT_QPA_PLATFORMTHEME", "gnome"}},
                                         output);
  const std::string printed = out.Read("output");
  EXPECT_EQ(run, "exit code 0") << printed;
  EXPECT_NE(printed.find("[       OK ] ToolkitIconsOnADisplay.ReadAFileUnderTheDesktopTheme"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("[       OK ] Dialogs/ListedFolder.OpensNoFileOfIt/"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("SKIPPED"), std::string::npos) << printed;
}

struct PatternCase {
  const char* name;
  bool save;
  const char* typed;            // a name with wildcards, typed before Return
  std::vector<QString> listed;  // files it then lists
  std::vector<QString> left;    // files it leaves out
  const char* type;             // the type then chosen: the dialog's own one of that pattern, or the pattern
  const char* chosen;           // a listed file, typed and taken afterwards
  const char* defaultExt;       // the dialog's
  const char* result;           // the file the dialog then returns
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class WildcardName : public FileDialogListing, public ::testing::WithParamInterface<PatternCase> {};

// A name with wildcards is no name to save under or open: typed with Return, it filters the list and
// the dialog stays open; a file of the filtered list is then taken as usual.
TEST_P(WildcardName, FiltersTheListAndIsTakenForNoFile) {
  const PatternCase& c = GetParam();
  WatchedFolder folder;
  std::ofstream(folder.Path() / "sub" / "inner.fng") << "fingerprint";
  std::ofstream(folder.Path() / "sub" / "other.txt") << "words";
  const QString listedFolder = QDir::cleanPath(folder.QPath() + "/" + QString(c.typed).section('/', 0, -2));
  std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
  dialog->SetInitialDir(folder.Path().string());
  dialog->SetFilter("All files|*|Fingerprint|*.fng");
  dialog->SetDefaultExt(c.defaultExt);
  bool typed = false;
  std::set<QString> rows;
  QString type;
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(*dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model) return false;
    if (!typed) {
      if (!Lists(*model, folder.QPath(), WatchedFolder::Entries()) || !ReadyForKeys(shown)) return false;
      EnterInNameField(shown, c.typed);
      typed = true;
      return false;
    }
    rows = RowNames(*model, listedFolder);
    if (NameField(shown) != QString(c.typed).section('/', -1) || !Lists(*model, listedFolder, c.listed))
      return false;
    for (const QString& name : c.left)
      if (rows.count(name)) return false;
    type = shown.selectedNameFilter();
    EnterInNameField(shown, c.chosen);
    return true;
  });
  EXPECT_EQ(type.toStdString(), c.type);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(dialog->FileName(), (listedFolder + "/" + c.result).toStdString());
}

constexpr const char* Fingerprints = "Fingerprint (*.fng)";

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WildcardName,
    ::testing::Values(
        PatternCase{
            "SaveAsStar", true, "*", {"notes.txt", "kernel"}, {}, "All files (*)", "kernel", "", "kernel"},
        PatternCase{"SaveFingerprints",
                    true,
                    "*.fng",
                    {"segment.fng"},
                    {"kernel"},
                    Fingerprints,
                    "segment.fng",
                    "",
                    "segment.fng"},
        PatternCase{"SaveInAFolderTyped",
                    true,
                    "sub/*.fng",
                    {"inner.fng"},
                    {"other.txt"},
                    Fingerprints,
                    "inner.fng",
                    "",
                    "inner.fng"},
        PatternCase{"OpenText",
                    false,
                    "*.txt",
                    {"notes.txt"},
                    {"segment.fng"},
                    "*.txt",
                    "notes.txt",
                    "",
                    "notes.txt"},
        PatternCase{
            "OpenOneCharacter", false, "kerne?", {"kernel"}, {"start"}, "kerne?", "kernel", "", "kernel"},
        // The pattern as typed: the default extension is no part of it.
        PatternCase{"SaveAsStarWithADefaultExtension",
                    true,
                    "*",
                    {"notes.txt", "kernel"},
                    {},
                    "All files (*)",
                    "kernel",
                    "fng",
                    "kernel.fng"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExactNameCase {
  const char* name;
  bool save;
  const char* existing;    // a file of the folder whose name holds wildcards
  const char* defaultExt;  // the dialog's
  const char* typed;       // its name as typed
};

void PrintTo(const ExactNameCase& c, std::ostream* os) { *os << c.name; }

class NameWithWildcardsOfAFile : public FileDialogListing,
                                 public ::testing::WithParamInterface<ExactNameCase> {};

// Wildcards are legal in a file's name: the name of an existing file is taken as that file's, with
// the default extension or without, never as a pattern.
TEST_P(NameWithWildcardsOfAFile, IsTakenForThatFile) {
  const ExactNameCase& c = GetParam();
  WatchedFolder folder;
  std::ofstream(folder.Path() / c.existing) << "kept";
  std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
  dialog->SetInitialDir(folder.Path().string());
  dialog->SetFilter("All files|*|Fingerprint|*.fng");
  dialog->SetDefaultExt(c.defaultExt);
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(*dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model || !Lists(*model, folder.QPath(), {QString(c.existing)}) || !ReadyForKeys(shown)) return false;
    EnterInNameField(shown, c.typed);
    return true;
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(dialog->FileName(), (folder.Path() / c.existing).string());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NameWithWildcardsOfAFile,
                         ::testing::Values(ExactNameCase{"OpenAStar", false, "a*b", "", "a*b"},
                                           ExactNameCase{"OpenAQuestionMark", false, "what?", "", "what?"},
                                           ExactNameCase{"SaveOverAQuestionMark", true, "what?", "", "what?"},
                                           ExactNameCase{"SaveOverAStarWithTheDefaultExtension", true,
                                                         "star*.fng", "fng", "star*"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplaceCase {
  const char* name;
  const char* typed;              // the name typed into the dialog; none: `picked` is picked in the list
  const char* picked;             // a file without extension beside the file it will be saved as
  const char* saved;              // the existing file the dialog will save as, with its default extension
  bool yes;                       // the answer to the question whether to replace it
  bool addedByCaller = false;     // the extension is the caller's to add (AddedExt), not DefaultExt
  const char* besides = nullptr;  // another file that exists: the name as chosen
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceQuestion : public FileDialogListing, public ::testing::WithParamInterface<ReplaceCase> {};

// The save dialog asks about the file that will be written: the name given with the default extension,
// whether the dialog returns it so or its caller adds the extension. No keeps the file and the dialog
// open; Yes returns the file, or the name as chosen where the caller adds the extension, after that one
// question.
TEST_P(ReplaceQuestion, IsAskedAboutTheNameWithItsDefaultExtension) {
  const ReplaceCase& c = GetParam();
  WatchedFolder folder;
  const std::string recording = "a recording that must not be lost";
  std::ofstream(folder.Path() / c.saved) << recording;
  if (c.besides) std::ofstream(folder.Path() / c.besides) << "another file";
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path().string());
  dialog.SetFilter("All files|*|Fingerprint|*.fng");
  if (c.addedByCaller)
    dialog.SetAddedExt("fng");
  else
    dialog.SetDefaultExt("fng");
  dialog.SetOptions(ofOverwritePrompt | ofHideReadOnly);
  QString asked;
  FreezeGuard guard(std::chrono::seconds(120));
  const auto give = [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    const QString listed = c.picked ? c.picked : c.saved;
    if (!model || !Lists(*model, folder.QPath(), {QString(c.saved), listed}) || !ReadyForKeys(shown))
      return false;
    if (c.typed) {
      EnterInNameField(shown, c.typed);
      return true;
    }
    if (!PickInList(shown, c.picked)) return false;
    PressAcceptButton(shown);
    return true;
  };
  const bool chosen = ExecuteActing(dialog, GiveANameAndAnswer(give, c.yes, asked));
  EXPECT_EQ(asked.section('\n', 0, 0).toStdString(), std::string(c.saved) + " already exists.");
  EXPECT_EQ(chosen, c.yes);
  const char* returned = c.addedByCaller ? (c.typed ? c.typed : c.picked) : c.saved;
  EXPECT_EQ(dialog.FileName(), c.yes ? (folder.Path() / returned).string() : "");
  std::ifstream file(folder.Path() / c.saved);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), recording) << "the dialog writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ReplaceQuestion,
    ::testing::Values(
        ReplaceCase{"TypedWithoutExtensionAnsweredNo", "precious", nullptr, "precious.fng", false},
        ReplaceCase{"TypedWithoutExtensionAnsweredYes", "precious", nullptr, "precious.fng", true},
        ReplaceCase{"PickedWithoutExtensionAnsweredNo", nullptr, "kernel", "kernel.fng", false},
        ReplaceCase{"AddedByTheCallerAnsweredNo", "precious", nullptr, "precious.fng", false, true},
        ReplaceCase{"AddedByTheCallerAnsweredYes", "precious", nullptr, "precious.fng", true, true},
        ReplaceCase{"AddedByTheCallerBesideTheNameAsChosen", "precious", nullptr, "precious.fng", true, true,
                    "precious"},
        ReplaceCase{"PickedAddedByTheCallerAnsweredYes", nullptr, "kernel", "kernel.fng", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without extension picked in the list is saved as the file of its name with the default
// extension, without a question where there is none such.
TEST_F(FileDialogListing, AFilePickedWithoutExtensionIsSavedWithTheDefaultExtension) {
  WatchedFolder folder;
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path().string());
  dialog.SetFilter("All files|*|Fingerprint|*.fng");
  dialog.SetDefaultExt("fng");
  dialog.SetOptions(ofOverwritePrompt | ofHideReadOnly);
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model || !Lists(*model, folder.QPath(), {"kernel"}) || !PickInList(shown, "kernel")) return false;
    PressAcceptButton(shown);
    return true;
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(dialog.FileName(), (folder.Path() / "kernel.fng").string());
}

class BlankName : public FileDialogListing, public ::testing::WithParamInterface<const char*> {};

// A name of blanks only names no file: the save dialog stays open and takes the name given next.
TEST_P(BlankName, IsNotTakenAndTheDialogStaysOpen) {
  WatchedFolder folder;
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path().string());
  dialog.SetFilter("All files|*|Fingerprint|*.fng");
  dialog.SetDefaultExt(GetParam());
  bool entered = false;
  bool handled = false;
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model || !Lists(*model, folder.QPath(), WatchedFolder::Entries()) || !ReadyForKeys(shown))
      return false;
    if (!entered) {
      EnterInNameField(shown, "  ");
      AfterPostedEvents(shown, [&] { handled = true; });
      entered = true;
      return false;
    }
    if (!handled) return false;
    EnterInNameField(shown, "after");
    return true;
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(dialog.FileName(), (folder.Path() / "after").string() + (*GetParam() ? ".fng" : ""));
  EXPECT_FALSE(fs::exists(folder.Path() / "  ")) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, BlankName, ::testing::Values("", "fng"), [](const auto& info) {
  return std::string(*info.param ? "WithADefaultExtension" : "WithoutDefaultExtension");
});

struct TypeCase {
  const char* name;
  bool save;
  const char* filter;        // the dialog's own
  const char* programTypes;  // SetProgramFileTypes
  std::vector<QString> listed;
  const char* typeOfFng;  // the type named for segment.fng and SEGMENT.FNG; none: the toolkit's
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class NamedTypes : public FileDialogListing, public ::testing::WithParamInterface<TypeCase> {
 protected:
  void TearDown() override {
    SetProgramFileTypes("");
    FileDialogListing::TearDown();
  }
};

// A file that a dialog's own filter takes is named by that filter's description, else by the
// program's own file types, whatever the case of its name; neither changes what the dialog lists.
TEST_P(NamedTypes, NameTheFilesOfTheirPatternsAndListWhatTheFilterTakes) {
  const TypeCase& c = GetParam();
  WatchedFolder folder;
  std::ofstream(folder.Path() / "SEGMENT.FNG") << "fingerprint";
  SetProgramFileTypes(c.programTypes);
  std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
  dialog->SetInitialDir(folder.Path().string());
  dialog->SetFilter(c.filter);
  std::set<QString> rows;
  std::map<QString, QString> types;
  FreezeGuard guard(std::chrono::seconds(120));
  ExecuteActing(*dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model || !Lists(*model, folder.QPath(), c.listed)) return false;
    rows = RowNames(*model, folder.QPath());
    types = AskAsTheDetailViewDoes(*model, folder.QPath());
    shown.reject();
    return true;
  });
  EXPECT_EQ(rows, std::set<QString>(c.listed.begin(), c.listed.end()));
  const std::string expected = c.typeOfFng
                                   ? c.typeOfFng
                                   : QMimeDatabase()
                                         .mimeTypeForFile("segment.fng", QMimeDatabase::MatchExtension)
                                         .comment()
                                         .toStdString();
  EXPECT_EQ(types["segment.fng"].toStdString(), expected);
  EXPECT_EQ(types["SEGMENT.FNG"].toStdString(), expected);
  if (rows.count("notes.txt")) {
    EXPECT_EQ(types["notes.txt"].toStdString(),
              QMimeDatabase().mimeTypeForName("text/plain").comment().toStdString());
  }
}

const std::vector<QString> AllFiles = {"notes.txt",   "README",      "start", "kernel",
                                       "segment.fng", "SEGMENT.FNG", "link",  "sub"};

INSTANTIATE_TEST_SUITE_P(
    Dialogs, NamedTypes,
    ::testing::Values(
        TypeCase{
            "OwnFilter", true, "Fingerprint|*.fng", "", {"segment.fng", "SEGMENT.FNG", "sub"}, "Fingerprint"},
        TypeCase{"ProgramTypeWithoutFilter", false, "", "Fingerprint|*.fng", AllFiles, "Fingerprint"},
        TypeCase{"ProgramTypeAfterOwnFilters", true, "All files|*|Recording|*.fng", "Fingerprint|*.fng",
                 AllFiles, "Recording"},
        TypeCase{"NoTypesNamed", false, "", "", AllFiles, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderNameCase {
  const char* name;
  bool save;
  const char* typed;    // a name with no file part, typed before Return
  const char* missing;  // the folder the dialog names as missing, within the dialog's folder
  const char* entered;  // else the folder the dialog enters
  const char* defaultExt;
};

void PrintTo(const FolderNameCase& c, std::ostream* os) { *os << c.name; }

class NameWithoutFile : public FileDialogListing, public ::testing::WithParamInterface<FolderNameCase> {};

// A name that ends at a folder names no file: the dialog enters the folder, or names it as missing
// where a link on the way is broken, and stays open; nothing is chosen.
TEST_P(NameWithoutFile, IsTakenForNoFile) {
  const FolderNameCase& c = GetParam();
  WatchedFolder folder;
  fs::create_directory_symlink(folder.Path() / "sub", folder.Path() / "dirlink");
  fs::create_symlink(folder.Path() / "nowhere", folder.Path() / "broken");
  fs::create_symlink(folder.Path() / "nowhere", folder.Path() / "sub" / "gone");
  std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
  dialog->SetInitialDir(folder.Path().string());
  dialog->SetFileName("proposed.fng");
  dialog->SetFilter("Fingerprint|*.fng");
  dialog->SetDefaultExt(c.defaultExt);
  bool typed = false;
  bool boxClosed = false;
  QString told;
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(*dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model) return false;
    if (!typed) {
      // a broken link is not listed
      if (!Lists(*model, folder.QPath(), {"sub", "dirlink"}) || !ReadyForKeys(shown)) return false;
      EnterInNameField(shown, c.typed);
      typed = true;
      return false;
    }
    if (QMessageBox* box = ShownBox()) {
      told = box->text();
      box->reject();
      boxClosed = true;
      return false;
    }
    const bool done = c.missing ? boxClosed  // the dialog is still shown after its box
                                : QFileInfo(shown.directory().absolutePath()).canonicalFilePath() ==
                                      QFileInfo(folder.QPath() + "/" + c.entered).canonicalFilePath();
    if (done) shown.reject();
    return done;
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(dialog->FileName(), "proposed.fng") << "cancelled: nothing changes";
  if (c.missing)
    EXPECT_EQ(told.section('\n', 0, 0).toStdString(), folder.Path().string() + "/" + c.missing);
  else
    EXPECT_EQ(told.toStdString(), "") << "an existing folder is entered without a box";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, NameWithoutFile,
    ::testing::Values(
        FolderNameCase{"SaveIntoABrokenLink", true, "broken/", "broken", nullptr, ""},
        FolderNameCase{"SaveIntoABrokenLinkBehindALink", true, "dirlink/gone/", "dirlink/gone", nullptr, ""},
        FolderNameCase{"OpenABrokenLink", false, "broken/", "broken", nullptr, ""},
        FolderNameCase{"SaveIntoALinkToAFolder", true, "dirlink/", nullptr, "sub", ""},
        // A folder's name is no file's name that lacks its extension.
        FolderNameCase{"SaveIntoAFolderWithADefaultExtension", true, "sub", nullptr, "sub", "fng"},
        FolderNameCase{"SaveIntoABrokenLinkWithADefaultExtension", true, "broken/", "broken", nullptr,
                       "fng"}),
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

// The program ends on its own (DismissDialogsButSaves, again and again, as a timer calls it) while
// the operator saves: the save dialog stays open and takes the name typed, and a box raised from
// elsewhere while it is open is answered at once. The box its caller raises once it has closed (what
// came of the save) waits for the operator through the dismissals, until the message loop runs
// again; a box raised after that is answered at once.
TEST_F(FileDialogListing, DismissalOnTheWayOutLeavesTheSaveToTheOperator) {
  WatchedFolder folder;
  TForm* main = nullptr;
  Application->CreateForm(main);
  int dismissals = 0;
  TTimer ending(nullptr);
  ending.SetInterval(10);
  ending.OnTimer = [&](TObject*) {
    Application->DismissDialogsButSaves();
    ++dismissals;
  };
  ending.SetEnabled(true);
  // The operator answers the caller's box once it has outlasted two dismissals.
  int dismissalsAtTheBox = -1;
  TTimer person(nullptr);
  person.SetInterval(5);
  person.OnTimer = [&](TObject*) {
    QMessageBox* box = ShownBox();
    if (!box || ShownFileDialog()) return;
    if (dismissalsAtTheBox < 0) dismissalsAtTheBox = dismissals;
    if (dismissals >= dismissalsAtTheBox + 2) box->button(QMessageBox::Yes)->click();
  };
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path().string());
  dialog.SetFileName("proposed.fng");
  bool chosen = false, handled = false;
  int boxWhileOpen = 0, boxAfterTheSave = 0, boxInTheLoop = 0;
  FreezeGuard guard(std::chrono::seconds(120));
  QueueToMainThread([&] {  // as the click on a save button is handled
    chosen = ExecuteActing(dialog, [&](QFileDialog& shown) {
      if (dismissals < 2 || !ModelOf(shown) || !ReadyForKeys(shown)) return false;
      boxWhileOpen = MessageBox("From elsewhere", "Info", MB_YESNO);
      EnterInNameField(shown, "kept");
      return true;
    });
    person.SetEnabled(true);
    testing::internal::CaptureStderr();  // the box's "(waiting)" note
    boxAfterTheSave = MessageBox("Saved as kept?", "Save", MB_YESNO);
    testing::internal::GetCapturedStderr();
    handled = true;
  });
  Application->OnIdle = [&](TObject*, bool&) {
    if (!handled || !main) return;
    boxInTheLoop = MessageBox("Later", "Info", MB_YESNO);
    main->Close();
    main = nullptr;
  };
  Application->Run();
  Application->OnIdle = nullptr;
  EXPECT_TRUE(chosen);
  EXPECT_EQ(dialog.FileName(), (folder.Path() / "kept").string());
  EXPECT_EQ(boxWhileOpen, IDNO) << "answered at once";
  EXPECT_EQ(boxAfterTheSave, IDYES) << "answered by the operator";
  EXPECT_GE(dismissals, dismissalsAtTheBox + 2);
  EXPECT_EQ(boxInTheLoop, IDNO) << "answered at once";
}

}  // namespace
