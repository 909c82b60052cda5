// Linked with the program's own entry point (src/Project1.cpp): when the first window shows,
// checks that it is the main window (no box came before it) and that its tab bar's scroll
// buttons, which are named once, when the tab bar is made, carry Qt's texts in the language
// expected: Chinese when Qt's catalogue was there, English when it was not. Then ends the
// process: 0 if so, else 1.
#include <QCoreApplication>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <cstdio>

#include "support/first_window_event.h"

namespace {

#ifdef HAZEBOARD_EXPECT_CHINESE_QT_TEXTS
const QStringList kScrollButtons = {QStringLiteral("向左滚动"), QStringLiteral("向右滚动")};
#else
const QStringList kScrollButtons = {QStringLiteral("Scroll Left"), QStringLiteral("Scroll Right")};
#endif

int FirstWindowIsTheMainOneWithExpectedTexts(QWidget& window) {
  if (window.objectName() != QStringLiteral("Form1")) {
    std::fprintf(stderr, "first window shown: %s\n", qUtf8Printable(window.objectName()));
    return 1;
  }
  QStringList names;
  for (const QTabBar* tabBar : window.findChildren<QTabBar*>()) {
    for (const QToolButton* button : tabBar->findChildren<QToolButton*>()) {
      names << button->accessibleName();
    }
  }
  if (names == kScrollButtons) return 0;
  std::fprintf(stderr, "scroll buttons: %s\n", qUtf8Printable(names.join(u',')));
  return 1;
}

void InstallFirstShowCheck() {
  hazeboard::test::ExitAtFirstWindowEvent(QEvent::Show, FirstWindowIsTheMainOneWithExpectedTexts);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstShowCheck)
