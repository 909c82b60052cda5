#pragma once

#include <QString>

namespace hazeboard {

// The folder of Qt's translation catalogues as Qt's deployment lays it out: on Windows the
// folder translations beside the program, where windeployqt puts it (Qt's own path there is
// one level up, beside bin), elsewhere the system Qt's (QLibraryInfo::TranslationsPath, on
// Debian /usr/share/qt6/translations). Needs the application object.
QString QtTranslationsDir();

}  // namespace hazeboard
