#include <gtest/gtest.h>

#include "gui/guarded_application.h"

// GoogleTest with the program's own application object, on the offscreen
// platform unless the caller chose another.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  hazeboard::GuardedApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
