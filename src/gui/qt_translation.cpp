#include "gui/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>
#include <stdexcept>

namespace hazeboard {

void InstallQtTranslation(QCoreApplication& application) {
  auto translator = std::make_unique<QTranslator>();
  // Stored uncompressed, so the translator reads the catalogue where it lies in the program.
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QStringLiteral(":/translations"))) {
    throw std::runtime_error("Qt's Chinese translation is missing from the program's resources");
  }
  translator->setParent(&application);
  QCoreApplication::installTranslator(translator.release());
}

}  // namespace hazeboard
