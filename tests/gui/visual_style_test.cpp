#include "gui/visual_style.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "modal_box.h"

namespace hazeboard {
namespace {

TEST(VisualStyle, BuiltInSkyIsFoundWithoutRegardToCase) {
  const StyleCatalog catalog = StyleCatalog::BuiltIn();
  EXPECT_TRUE(catalog.StyleSheetResource(QStringLiteral("Sky")));
  EXPECT_TRUE(catalog.StyleSheetResource(QStringLiteral("sKY")));
  EXPECT_FALSE(catalog.StyleSheetResource(QStringLiteral("Skyline")));

  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  EXPECT_TRUE(ApplyVisualStyle(*application, catalog, QStringLiteral("SKY")));
  EXPECT_FALSE(application->styleSheet().isEmpty());
  application->setStyleSheet(QString());
}

TEST(VisualStyle, MissingStyleIsReportedAndTheSystemLookStays) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  bool applied = true;
  const test::SeenBox box = test::CloseNextModalBox(
      [&] { applied = ApplyVisualStyle(*application, StyleCatalog(), QStringLiteral("Sky")); });
  EXPECT_FALSE(applied);
  EXPECT_TRUE(application->styleSheet().isEmpty());
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.title, QStringLiteral("Error"));
  EXPECT_EQ(box.text, QStringLiteral("Style 'Sky' not found"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QStringList{QStringLiteral("&Close")});
}

}  // namespace
}  // namespace hazeboard
