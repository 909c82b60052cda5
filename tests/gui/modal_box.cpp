#include "modal_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace hazeboard::test {
namespace {

constexpr int kPollMillis = 10;
constexpr qint64 kGiveUpMillis = 5000;

}  // namespace

SeenBox CloseNextModalBox(const std::function<void()>& action) {
  SeenBox seen;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(kPollMillis);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (clock.elapsed() > kGiveUpMillis) poll.stop();
      return;
    }
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    poll.stop();
    box->done(0);
  });
  poll.start();
  action();
  // The box may be shown later from the event loop (deferred reports).
  while (poll.isActive()) QApplication::processEvents(QEventLoop::AllEvents, kPollMillis);
  return seen;
}

}  // namespace hazeboard::test
