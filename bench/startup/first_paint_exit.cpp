// Linked only into the start-up bench programs: ends the process once its first window has
// painted, so a whole-process timing measures start-up to first paint. The shipped program
// has no such hook.
#include <QCoreApplication>

#include "support/first_window_event.h"

namespace {

void InstallFirstPaintExit() {
  hazeboard::test::ExitAtFirstWindowEvent(QEvent::Paint, [](QWidget&) { return 0; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintExit)
