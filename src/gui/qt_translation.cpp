/*
 * Loads Qt's Simplified Chinese catalogue and installs it on the application.
 */
#include "gui/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

#include "gui/qt_translations_dir.h"

namespace hazeboard {

bool InstallQtTranslation(QCoreApplication& application) {
  // If loading fails, the unique_ptr frees the translator. Once it is parented to the application,
  // release hands ownership over to it.
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QtTranslationsDir())) return false;
  translator->setParent(&application);
  QCoreApplication::installTranslator(translator.release());
  return true;
}

}  // namespace hazeboard
