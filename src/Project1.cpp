#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include "Unit1.h"
#include "gui/guarded_application.h"
#include "gui/qt_translation.h"
#include "gui/visual_style.h"

namespace {

// Read as PNG outright: asked to guess, Qt loads every image-format plugin to offer it the file.
QPixmap ReadPng(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

}  // namespace

int main(int argc, char** argv) {
  hazeboard::GuardedApplication application(argc, argv);
  // Without Qt's catalogue the program still starts, quietly, with Qt's texts in English.
  hazeboard::InstallQtTranslation(application);
  // Lets the desktop (Wayland above all) match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.hazeboard.Hazeboard"));
  QIcon icon;
  icon.addPixmap(ReadPng(QStringLiteral(":/icons/hazeboard-128.png")));
  icon.addPixmap(ReadPng(QStringLiteral(":/icons/hazeboard-256.png")));
  QApplication::setWindowIcon(icon);

  hazeboard::ApplyVisualStyle(application, hazeboard::StyleCatalog::BuiltIn(),
                              QStringLiteral("Sky"));

  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
