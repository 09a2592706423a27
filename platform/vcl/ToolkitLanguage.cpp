// The toolkit's own words (dialog buttons, "Look in:", type words) in the desktop's language.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/vcl/Internal.h"

namespace vcl {

void InstallToolkitTranslations() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;  // no translations for that language: the toolkit's words stay English
}

}  // namespace vcl
