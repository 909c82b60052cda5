// Linked with the program's own entry point (src/Project1.cpp): when the first window shows,
// checks that Qt's Chinese translation was installed before that window was built (the tab bar
// names its scroll buttons once, when it is made) and ends the process: 0 if it was, else 1.
#include <QCoreApplication>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <cstdio>

#include "support/first_window_event.h"

namespace {

int ScrollButtonsAreChinese(QWidget& window) {
  QStringList names;
  for (const QTabBar* tabBar : window.findChildren<QTabBar*>()) {
    for (const QToolButton* button : tabBar->findChildren<QToolButton*>()) {
      names << button->accessibleName();
    }
  }
  if (names == QStringList{QStringLiteral("向左滚动"), QStringLiteral("向右滚动")}) return 0;
  std::fprintf(stderr, "scroll buttons: %s\n", qUtf8Printable(names.join(u',')));
  return 1;
}

void InstallFirstShowCheck() {
  hazeboard::test::ExitAtFirstWindowEvent(QEvent::Show, ScrollButtonsAreChinese);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstShowCheck)
