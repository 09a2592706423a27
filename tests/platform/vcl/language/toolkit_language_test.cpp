// On a German desktop the file dialog shows the toolkit's own words (its buttons, "Look in:", the
// type of a folder) in German where the system has the toolkit's translations, while the program's
// own words (a filter's description) and the decimal point of numbers stay as they are. The language
// is the session's before the application object is made; the toolkit takes it from the environment.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/vcl/Dialogs.h"
#include "tests/platform/vcl/FileDialogDriver.h"

namespace {

using namespace filedialogdriver;

constexpr const char* German = "de_DE.UTF-8";

QString TranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

// The toolkit's German words as its catalogue has them, read apart from the application's own
// translations.
class GermanCatalogue {
 public:
  GermanCatalogue() {
    loaded_ =
        catalogue_.load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_", TranslationsFolder());
  }
  bool Loaded() const { return loaded_; }
  QString Word(const char* context, const char* english, const char* disambiguation = nullptr) const {
    return catalogue_.translate(context, english, disambiguation);
  }

 private:
  QTranslator catalogue_;
  bool loaded_ = false;
};

QString Plain(QString text) { return text.remove('&'); }

// The session's language is German from the first test on, before the application object is made.
class FileDialogOnAGermanDesktop : public FileDialogListing {
 protected:
  void SetUp() override {
    if (!catalogue.Loaded())
      GTEST_SKIP() << "no German translations of the toolkit in " << TranslationsFolder().toStdString()
                   << " (Debian package qt6-translations-l10n)";
    setenv("LANG", German, 1);
    setenv("LC_ALL", German, 1);
    unsetenv("LANGUAGE");
    FileDialogListing::SetUp();
  }

  const GermanCatalogue catalogue;
};

// Where each of the toolkit's words shows in the save dialog, and the word as the toolkit has it.
struct ToolkitWord {
  const char* where;
  const char* context;
  const char* english;
  const char* disambiguation;
};

const ToolkitWord toolkitWords[] = {
    {"lookInLabel", "QFileDialog", "Look in:", nullptr},
    {"fileNameLabel", "QFileDialog", "File &name:", nullptr},
    {"fileTypeLabel", "QFileDialog", "Files of type:", nullptr},
    {"save button", "QFileDialog", "&Save", nullptr},
    {"cancel button", "QPlatformTheme", "Cancel", nullptr},
    {"type of a folder", "QAbstractFileIconProvider", "Folder", "All other platforms"},
};

TEST_F(FileDialogOnAGermanDesktop, ShowsTheToolkitsWordsInGerman) {
  WatchedFolder folder;
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path().string());
  dialog.SetFilter("Fingerprint|*.fng");
  std::map<std::string, QString> shownWords;
  std::map<QString, QString> types;
  FreezeGuard guard(std::chrono::seconds(120));
  const bool chosen = ExecuteActing(dialog, [&](QFileDialog& shown) {
    QFileSystemModel* model = ModelOf(shown);
    if (!model || !Lists(*model, folder.QPath(), {"sub", "segment.fng"})) return false;
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      shownWords[label] = Plain(shown.findChild<QLabel*>(label)->text());
    const auto* buttons = shown.findChild<QDialogButtonBox*>("buttonBox");
    shownWords["save button"] = Plain(buttons->button(QDialogButtonBox::Save)->text());
    shownWords["cancel button"] = Plain(buttons->button(QDialogButtonBox::Cancel)->text());
    types = AskAsTheDetailViewDoes(*model, folder.QPath());
    shownWords["type of a folder"] = types["sub"];
    shown.reject();
    return true;
  });
  EXPECT_FALSE(chosen);
  for (const ToolkitWord& word : toolkitWords) {
    const QString german = Plain(catalogue.Word(word.context, word.english, word.disambiguation));
    ASSERT_NE(german, "") << "the catalogue has no German for " << word.english;
    EXPECT_EQ(shownWords[word.where].toStdString(), german.toStdString()) << word.where;
  }
  EXPECT_EQ(types["segment.fng"].toStdString(), "Fingerprint") << "the program's own words stay as they are";
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "numbers keep '.' as the decimal point";
}

}  // namespace
