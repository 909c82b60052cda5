/*
 * Takes the translations folder next to the running executable.
 */
#include <QCoreApplication>

#include "gui/qt_translations_dir.h"

namespace hazeboard {

QString QtTranslationsDir() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

}  // namespace hazeboard
