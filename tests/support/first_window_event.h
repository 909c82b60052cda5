#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

namespace hazeboard::test {

// Watches every event of the application for the first one of `type` that reaches a window,
// asks `verdict` about that window, and ends the event loop with the exit code it gives.
// For programs that run the real start-up and stop at a given moment of it.
inline void ExitAtFirstWindowEvent(QEvent::Type type, std::function<int(QWidget&)> verdict) {
  class Watch final : public QObject {
   public:
    Watch(QObject* parent, QEvent::Type type, std::function<int(QWidget&)> verdict)
        : QObject(parent), type_(type), verdict_(std::move(verdict)) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (!seen_ && event->type() == type_ && watched->isWidgetType() &&
          static_cast<QWidget*>(watched)->isWindow()) {
        seen_ = true;
        const int code = verdict_(*static_cast<QWidget*>(watched));
        // Queued, so the event (children included) is handled in full first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
            Qt::QueuedConnection);
      }
      return false;
    }

   private:
    QEvent::Type type_;
    std::function<int(QWidget&)> verdict_;
    bool seen_ = false;
  };
  QCoreApplication* application = QCoreApplication::instance();
  application->installEventFilter(new Watch(application, type, std::move(verdict)));
}

}  // namespace hazeboard::test
