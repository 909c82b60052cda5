// Renders the window with a report in it to a PNG, for the README:
//   hazeboard_screenshot docs/window.png
// It answers the query from a loopback server of its own, on the offscreen platform.

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "Unit1.h"
#include "gui/guarded_application.h"
#include "gui/visual_style.h"
#include "support/loopback_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hazeboard_screenshot OUT.png\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  hazeboard::GuardedApplication application(argc, argv);
  hazeboard::ApplyVisualStyle(application, hazeboard::StyleCatalog::BuiltIn(),
                              QStringLiteral("Sky"));

  const std::string reply =
      R"({"errNum":0,"errMsg":"success","retData":{"city":"北京","time":"2026-12-15 14:00:00",)"
      R"("aqi":85,"level":"良","core":"PM10"}})";
  hazeboard::test::LoopbackServer server({{hazeboard::test::HttpReply(
      "200 OK", "Content-Type: application/json; charset=utf-8\r\n", reply)}});

  TForm1 form(server.Host());
  form.show();
  form.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
  QApplication::processEvents();
  return form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
