#include "modal_box.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>

namespace hazeboard::test {
namespace {

constexpr int kPollMillis = 10;
constexpr qint64 kGiveUpMillis = 5000;

// Runs `action` while asking `closeShownWindow` every few milliseconds, for a bounded time,
// whether the window it waits for has shown (and been closed).
void RunWhileWatching(const std::function<void()>& action,
                      const std::function<bool()>& closeShownWindow) {
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(kPollMillis);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (closeShownWindow() || clock.elapsed() > kGiveUpMillis) poll.stop();
  });
  poll.start();
  action();
  // The window may be shown later from the event loop (deferred reports).
  while (poll.isActive()) QApplication::processEvents(QEventLoop::AllEvents, kPollMillis);
}

}  // namespace

SeenBox CloseNextModalBox(const std::function<void()>& action) {
  SeenBox seen;
  RunWhileWatching(action, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return false;
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    box->done(0);
    return true;
  });
  return seen;
}

QStringList CloseNextPopupMenu(const std::function<void()>& action) {
  QStringList texts;
  RunWhileWatching(action, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return false;
    for (const QAction* item : menu->actions()) {
      if (!item->isSeparator()) texts << item->text();
    }
    menu->close();
    return true;
  });
  return texts;
}

}  // namespace hazeboard::test
