#include "gui/guarded_application.h"

#include <QTimer>
#include <exception>

#include "gui/message_boxes.h"

namespace hazeboard {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ReportLater(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportLater(QStringLiteral("Unknown error"));
  }
  return false;
}

// The box waits for the event loop, so its own message pass cannot re-enter the
// handler that failed while that handler is still on the stack.
void GuardedApplication::ReportLater(const QString& text) {
  if (reporting_) return;
  reporting_ = true;
  QTimer::singleShot(0, this, [this, text] {
    ShowUncaughtError(text);
    reporting_ = false;
  });
}

}  // namespace hazeboard
