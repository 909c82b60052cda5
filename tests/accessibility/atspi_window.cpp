// The program's start-up with the window's queries sent to HOST, for the accessibility test,
// which reads the window through AT-SPI and answers its query from a loopback server:
//   hazeboard_atspi_window HOST
#include <QApplication>
#include <cstdio>

#include "Unit1.h"
#include "gui/guarded_application.h"
#include "gui/qt_translation.h"
#include "gui/visual_style.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hazeboard_atspi_window HOST\n", stderr);
    return 2;
  }
  hazeboard::GuardedApplication application(argc, argv);
  hazeboard::InstallQtTranslation(application);
  hazeboard::ApplyVisualStyle(application, hazeboard::StyleCatalog::BuiltIn(),
                              QStringLiteral("Sky"));
  TForm1 form(argv[1]);
  form.show();
  // Under Xvfb no window manager activates the window, as a desktop does at start.
  form.activateWindow();
  return QApplication::exec();
}
