#include <QIcon>

#include "Unit1.h"
#include "gui/guarded_application.h"
#include "gui/visual_style.h"

int main(int argc, char** argv) {
  hazeboard::GuardedApplication application(argc, argv);
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/hazeboard-128.png"));
  icon.addFile(QStringLiteral(":/icons/hazeboard-256.png"));
  QApplication::setWindowIcon(icon);

  hazeboard::ApplyVisualStyle(application, hazeboard::StyleCatalog::BuiltIn(),
                              QStringLiteral("Sky"));

  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
