#include <gtest/gtest.h>

#include <cstdio>

#include "gui/guarded_application.h"
#include "gui/qt_translation.h"

// GoogleTest with the program's own application object and Qt's Chinese texts, on the
// offscreen platform unless the caller chose another.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  hazeboard::GuardedApplication application(argc, argv);
  if (!hazeboard::InstallQtTranslation(application)) {
    std::fputs("Qt's catalogue qtbase_zh_CN.qm was not found\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
