// Linked with the program's own entry point (src/Project1.cpp): when the first window shows,
// checks that Qt's Chinese translation was installed before that window was built (the tab bar
// names its scroll buttons once, when it is made) and ends the process: 0 if it was, else 1.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <cstdio>

namespace {

bool ScrollButtonsAreChinese(const QWidget& window) {
  QStringList names;
  for (const QTabBar* tabBar : window.findChildren<QTabBar*>()) {
    for (const QToolButton* button : tabBar->findChildren<QToolButton*>()) {
      names << button->accessibleName();
    }
  }
  const bool chinese = names == QStringList{QStringLiteral("向左滚动"), QStringLiteral("向右滚动")};
  if (!chinese) std::fprintf(stderr, "scroll buttons: %s\n", qUtf8Printable(names.join(u',')));
  return chinese;
}

class FirstShowCheck final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!checked_ && event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      checked_ = true;
      const int code = ScrollButtonsAreChinese(*static_cast<QWidget*>(watched)) ? 0 : 1;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool checked_ = false;
};

void InstallFirstShowCheck() {
  QCoreApplication* application = QCoreApplication::instance();
  application->installEventFilter(new FirstShowCheck(application));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstShowCheck)
