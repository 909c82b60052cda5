#pragma once

#include <QApplication>

namespace hazeboard {

// The application object. An exception that escapes an event handler ends up
// in an error box instead of ending the program.
class GuardedApplication final : public QApplication {
  Q_OBJECT

 public:
  GuardedApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void ReportLater(const QString& text);

  bool reporting_ = false;
};

}  // namespace hazeboard
