// What Qt's Chinese translation costs at start-up, in one process on the offscreen platform:
// loading and installing it, the first time, as the program does; and what its look-ups add to
// building the window, from builds with and without it in turn. Prints one JSON line of
// microseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "Unit1.h"
#include "gui/qt_translation.h"

namespace {

constexpr int kBuildsEach = 15;

double MicrosecondsOf(const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return static_cast<double>(timer.nsecsElapsed()) / 1000.0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double load = MicrosecondsOf([&] { hazeboard::InstallQtTranslation(application); });
  auto* translator = application.findChild<QTranslator*>();

  const auto build = [] { TForm1 form; };
  build();  // the first window also pays for fonts and the style
  std::vector<double> with;
  std::vector<double> without;
  for (int i = 0; i < kBuildsEach; ++i) {
    with.push_back(MicrosecondsOf(build));
    QCoreApplication::removeTranslator(translator);
    without.push_back(MicrosecondsOf(build));
    QCoreApplication::installTranslator(translator);
  }
  std::printf("{\"load_us\": %.1f, \"build_with_us\": %.1f, \"build_without_us\": %.1f}\n", load,
              Median(with), Median(without));
  return 0;
}
