/*
 * Uses the translations path that the Qt library was built to report.
 */
#include <QLibraryInfo>

#include "gui/qt_translations_dir.h"

namespace hazeboard {

QString QtTranslationsDir() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

}  // namespace hazeboard
