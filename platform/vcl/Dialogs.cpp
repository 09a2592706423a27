// Open, save and colour dialogs; headless they take scripted answers or are cancelled.
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Internal.h"

namespace {

// One filter of a dialog: its description and the name patterns of its files.
struct NamedFilter {
  QString description;
  QStringList patterns;
};

// "Text|*.a;*.b|Other|*.c" -> {"Text", {"*.a", "*.b"}}, {"Other", {"*.c"}}
QList<NamedFilter> FiltersOf(const std::string& filter) {
  const QStringList parts = vcl::ToQ(filter).split('|');
  QList<NamedFilter> filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters.append({parts[i], parts[i + 1].split(';', Qt::SkipEmptyParts)});
  return filters;
}

// -> "Text (*.a *.b);;Other (*.c)"
QString QtFilter(const QList<NamedFilter>& filters) {
  QStringList out;
  for (const NamedFilter& filter : filters)
    out << filter.description + " (" + filter.patterns.join(' ') + ")";
  return out.join(";;");
}

// The program's own file types, as a filter string (SetProgramFileTypes).
std::string& ProgramFileTypes() {
  static std::string types;
  return types;
}

// A dialog's DefaultExt as the toolkit's default suffix: "fng" of ".fng" or "fng".
QString SuffixOf(const std::string& defaultExt) {
  const QString ext = vcl::ToQ(defaultExt);
  return ext.startsWith('.') ? ext.mid(1) : ext;
}

// The path with the default suffix where its file name has no extension: no dot ("a.b" and ".hidden"
// keep theirs).
QString WithDefaultSuffix(const QString& path, const QString& suffix) {
  return suffix.isEmpty() || path.section('/', -1).contains('.') ? path : path + '.' + suffix;
}

// Names a file's type by filters: a file that a filter's pattern matches is of the filter's
// description ("Fingerprint" for segment.fng under "Fingerprint|*.fng"); the first filter that takes
// it wins. Patterns that take any name ("*", "*.*") tell no type. Names match regardless of case, as
// the dialog's list does.
class TypesByFilter {
 public:
  explicit TypesByFilter(const QList<NamedFilter>& filters) {
    for (const NamedFilter& filter : filters)
      for (const QString& pattern : filter.patterns)
        if (pattern != "*" && pattern != "*.*")
          patterns_.append({QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                               QRegularExpression::CaseInsensitiveOption),
                            filter.description});
  }

  // The description of the first filter whose pattern matches; empty when none does.
  QString TypeOf(const QString& fileName) const {
    for (const auto& [pattern, description] : patterns_)
      if (pattern.match(fileName).hasMatch()) return description;
    return QString();
  }

 private:
  QList<std::pair<QRegularExpression, QString>> patterns_;
};

// Tells a listed file's type and icon by its name and by what the listing's stat() learnt (folder,
// file, link), never by its content. The dialog's model asks for them on the GUI thread for every
// file of a folder it lists; reading a file there can block the program for good (a device file
// such as a kernel log, a stalled network share). A file that one of the given filters takes is of
// that filter's type.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  explicit NameOnlyIconProvider(const TypesByFilter& typesByFilter) : typesByFilter_(typesByFilter) {}
  using QFileIconProvider::icon;

  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir()) return icon(info.isRoot() ? Drive : Folder);
    const QIcon themed = QIcon::fromTheme(TypeByName(info).iconName());
    return themed.isNull() ? icon(File) : themed;
  }

  QString type(const QFileInfo& info) const override {
    if (info.isDir())
      return info.isRoot() ? Translated("Drive") : Translated("Folder", "All other platforms");
    if (info.isFile()) {
      if (const QString byFilter = typesByFilter_.TypeOf(info.fileName()); !byFilter.isEmpty())
        return byFilter;
      const QMimeType mime = TypeByName(info);
      return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    if (info.isSymLink()) return Translated("Shortcut", "All other platforms");  // a dangling link
    return Translated("Unknown");
  }

 private:
  QMimeType TypeByName(const QFileInfo& info) const {
    return mimeDatabase_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }
  // The toolkit's own words for these types, so that its translations apply.
  static QString Translated(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("QAbstractFileIconProvider", text, disambiguation);
  }

  const TypesByFilter& typesByFilter_;
  QMimeDatabase mimeDatabase_;
};

// The toolkit's file dialog, which takes no name that names no file and stays open instead: a name
// with wildcards ('*', '?') becomes the list's filter unless a file of that name exists, a name of
// blanks only is left as it is, and a name whose folder is missing (a broken link on the way:
// "link/", "link/name") is named in a box. A name with no file part is never taken: an existing
// folder is entered, as the toolkit does. Any other name is the toolkit's to take, with the default
// extension where it has none: the save dialog asks before it replaces the file of that final name,
// also where the dialog returns the name as chosen and its caller adds the extension.
class FileNameDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // Whether the chosen name is returned with the default extension, or as chosen, its caller adding it.
  enum class Extension { Returned, AddedByCaller };

  // Not the toolkit's own default suffix: it adds it to a typed folder's name ("sub" -> "sub.fng").
  void SetDefaultExtension(const QString& suffix, Extension extension) {
    suffix_ = suffix;
    extension_ = extension;
  }

  void accept() override {
    const QString path = selectedFiles().value(0);
    const QString folder = FolderOf(path);
    const QString name = path.section('/', -1);
    const QString final = WithDefaultSuffix(path, suffix_);
    if (path.isEmpty() || QFileInfo(path).isDir()) {
      QFileDialog::accept();  // enters the folder
    } else if (!QFileInfo(folder).isDir()) {
      TellFolderMissing(folder);
    } else if (IsPattern(name) && !QFileInfo::exists(path) && !QFileInfo::exists(final)) {
      ShowOnly(folder, name);
    } else if (NamesAFile(name)) {
      if (final == path)
        QFileDialog::accept();
      else if (extension_ == Extension::Returned)
        AcceptAs(final);
      else if (MayReplace(final))
        AcceptWithoutQuestion();  // the toolkit would ask about the name without the extension
    }
  }

 private:
  static bool IsPattern(const QString& name) { return name.contains('*') || name.contains('?'); }
  static bool NamesAFile(const QString& name) {
    return !name.trimmed().isEmpty() && name != "." && name != "..";
  }

  // Puts the file into the name field in place of the name typed or picked in the list, for the
  // toolkit to judge and take (a pick in the list ends as the name field changes).
  void AcceptAs(const QString& path) {
    if (auto* nameField = findChild<QLineEdit*>("fileNameEdit"))
      nameField->setText(directory().relativeFilePath(path));
    QFileDialog::accept();
  }

  // The save dialog may write the file: it does not exist, the dialog does not ask, or the operator
  // says Yes to the toolkit's own question, in its own words so that its translations apply.
  bool MayReplace(const QString& path) {
    if (acceptMode() != AcceptSave || testOption(DontConfirmOverwrite) || !QFileInfo::exists(path))
      return true;
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QFileInfo(path).fileName());
    return QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
  }

  void AcceptWithoutQuestion() {
    const bool asks = !testOption(DontConfirmOverwrite);
    setOption(DontConfirmOverwrite, true);
    QFileDialog::accept();
    setOption(DontConfirmOverwrite, !asks);
  }

  static QString FolderOf(const QString& path) {
    const QString folder = path.section('/', 0, -2);
    return folder.isEmpty() ? QStringLiteral("/") : folder;
  }

  // Lists the folder's files that the pattern takes: the type of that pattern is chosen, or the
  // pattern is offered as a type of its own. It stays in the name field, now relative to the folder.
  void ShowOnly(const QString& folder, const QString& pattern) {
    setDirectory(folder);
    QStringList filters = nameFilters();
    const auto same = std::find_if(filters.cbegin(), filters.cend(), [&](const QString& filter) {
      return filter == pattern || filter.endsWith(" (" + pattern + ")");
    });
    if (same != filters.cend()) {
      selectNameFilter(*same);
    } else {
      filters.prepend(pattern);
      setNameFilters(filters);
      selectNameFilter(pattern);
    }
    if (auto* nameField = findChild<QLineEdit*>("fileNameEdit")) {
      nameField->setText(pattern);
      nameField->selectAll();
    }
  }

  // In the toolkit's own words, so that its translations apply.
  void TellFolderMissing(const QString& folder) {
    QMessageBox::warning(this, windowTitle(),
                         QCoreApplication::translate("QFileDialog",
                                                     "%1\nDirectory not found.\nPlease verify the "
                                                     "correct directory name was given.")
                             .arg(folder));
  }

  QString suffix_;
  Extension extension_ = Extension::Returned;
};

// True when no person can answer the dialog (no display, dismissed, or not the GUI thread): it is
// noted and recorded as cancelled. Otherwise a headless dialog notes that it waits to be closed.
bool CancelledWithoutPerson(const std::string& caption, const std::string& recorded) {
  if (vcl::AnswersAtOnce() || !vcl::IsGuiThread()) {
    vcl::WriteHeadlessNote(caption,
                           Application->DialogsDismissed() ? "(dismissed)" : "(no display: cancelled)");
    vcl::RecordShown(caption, recorded, mrCancel);
    return true;
  }
  if (vcl::IsHeadless()) vcl::WriteHeadlessNote(caption, "(waiting)");
  return false;
}

// Opens the dialog on `start`: a folder, or a file (existing or proposed) to select in its folder.
// Without such a folder the dialog stays on the working folder.
void ShowStart(QFileDialog& dialog, const QString& start) {
  if (start.isEmpty()) return;
  const QFileInfo info(start);
  if (info.isDir()) {
    dialog.setDirectory(info.absoluteFilePath());
    return;
  }
  if (QFileInfo(info.absolutePath()).isDir()) dialog.setDirectory(info.absolutePath());
  dialog.selectFile(info.fileName());
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute() { return Run(false); }

bool TSaveDialog::Execute() { return Run(true); }

bool TOpenDialog::Run(bool save) {
  std::string caption = !title_.empty() ? title_ : save ? "Save as" : "Open";
  vcl::Answer answer;
  if (vcl::TakeAnswer(vcl::AnswerKind::File, answer)) {
    bool chosen = answer.kind == vcl::AnswerKind::File;
    vcl::WriteHeadlessNote(caption, chosen ? answer.fileName : "(cancelled)");
    vcl::RecordShown(caption, fileName_, chosen ? mrOk : mrCancel);
    if (chosen) fileName_ = vcl::FromQ(WithDefaultSuffix(vcl::ToQ(answer.fileName), SuffixOf(defaultExt_)));
    return chosen;
  }
  if (CancelledWithoutPerson(caption, fileName_)) return false;
  QString start = vcl::ToQ(fileName_.empty() ? initialDir_ : fileName_);
  if (!fileName_.empty() && ExtractFilePath(fileName_).empty() && !initialDir_.empty())
    start = vcl::ToQ(IncludeTrailingPathDelimiter(initialDir_) + fileName_);
  // Our own dialog widget, never the desktop's: a termination request must be able to close it.
  // It is given its folder and file only once it judges files by name: the selected file would be
  // judged at once. The judge outlives the dialog's model.
  const QList<NamedFilter> filters = FiltersOf(filter_);
  const TypesByFilter typesByFilter(filters + FiltersOf(ProgramFileTypes()));
  NameOnlyIconProvider iconProvider(typesByFilter);
  FileNameDialog dialog(nullptr, vcl::ToQ(caption), QString(), QtFilter(filters));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&iconProvider);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A DefaultExt goes with the name returned, and its caller adds no AddedExt.
  if (!defaultExt_.empty())
    dialog.SetDefaultExtension(SuffixOf(defaultExt_), FileNameDialog::Extension::Returned);
  else
    dialog.SetDefaultExtension(SuffixOf(addedExt_), FileNameDialog::Extension::AddedByCaller);
  if (!save) dialog.setFileMode(QFileDialog::ExistingFile);
  if (save && !(options_ & ofOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  ShowStart(dialog, start);
  QString chosen;
  if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles().value(0);
  vcl::RecordShown(caption, fileName_, chosen.isEmpty() ? mrCancel : mrOk);
  if (chosen.isEmpty()) return false;
  fileName_ = vcl::FromQ(chosen);
  return true;
}

void SetProgramFileTypes(const std::string& filter) { ProgramFileTypes() = filter; }

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TColorDialog::Execute() {
  const std::string caption = "Colour";
  vcl::Answer answer;
  if (vcl::TakeAnswer(vcl::AnswerKind::Color, answer)) {
    bool chosen = answer.kind == vcl::AnswerKind::Color;
    vcl::WriteHeadlessNote(caption, chosen ? "colour " + std::to_string(answer.color) : "(cancelled)");
    vcl::RecordShown(caption, "", chosen ? mrOk : mrCancel);
    if (chosen) color_ = answer.color;
    return chosen;
  }
  if (CancelledWithoutPerson(caption, "")) return false;
  QColorDialog dialog(vcl::ToQColor(color_));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const QColor chosen = accepted ? dialog.selectedColor() : QColor();
  vcl::RecordShown(caption, "", chosen.isValid() ? mrOk : mrCancel);
  if (!chosen.isValid()) return false;
  color_ = vcl::FromQColor(chosen);
  return true;
}

void ShowMessage(const std::string& text) {
  std::string title =
      Application->Title().empty() ? ExtractFileName(Application->ExeName()) : Application->Title();
  MessageBox(text, title, MB_OK);
}
