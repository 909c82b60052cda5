#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

namespace hazeboard::test {

// What a modal message box showed before the test closed it.
struct SeenBox {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Runs `action`, which is expected to open a modal message box, records the box
// and closes it. Waits a bounded time for the box to appear.
SeenBox CloseNextModalBox(const std::function<void()>& action);

// Runs `action`, which is expected to pop up a menu and wait in it (as a context menu does),
// and returns the texts of the menu's actions, separators left out, after closing it. Empty
// when no menu showed within the same bounded time.
QStringList CloseNextPopupMenu(const std::function<void()>& action);

}  // namespace hazeboard::test
