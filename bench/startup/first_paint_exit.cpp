// Linked only into the start-up bench programs: ends the process once its first window has
// painted, so a whole-process timing measures start-up to first paint. The shipped program
// has no such hook.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace {

class FirstPaintExit final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      painted_ = true;
      // Queued, so the paint (children included) finishes first.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool painted_ = false;
};

void InstallFirstPaintExit() {
  QCoreApplication* application = QCoreApplication::instance();
  application->installEventFilter(new FirstPaintExit(application));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintExit)
