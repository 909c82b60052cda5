#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "Unit1.h"
#include "find_widget.h"
#include "modal_box.h"

// Qt's own texts, from the translation the program carries: in English they stand out in a
// Chinese window.
namespace hazeboard {
namespace {

using test::Find;

QStringList ContextMenuOf(QWidget* target) {
  return test::CloseNextPopupMenu([target] {
    const QPoint centre = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, target->mapToGlobal(centre));
    QApplication::sendEvent(target, &event);
  });
}

TEST(QtTexts, ContextMenusOfTheTextFields) {
  TForm1 form;
  form.show();
  const QStringList chinese = {
      QStringLiteral("撤消(&U)\tCtrl+Z"), QStringLiteral("重做(&R)\tCtrl+Y"),
      QStringLiteral("剪切(&T)\tCtrl+X"), QStringLiteral("复制(&C)\tCtrl+C"),
      QStringLiteral("粘贴(&P)\tCtrl+V"), QStringLiteral("删除"),
      QStringLiteral("全选\tCtrl+A")};
  const struct {
    const char* field;
    QWidget* widget;
  } fields[] = {
      {"the report area", Find<QPlainTextEdit>(form, "Memo1")},
      {"the city box's edit field", Find<QComboBox>(form, "ComboBox_Url")->lineEdit()},
  };
  for (const auto& [field, widget] : fields) {
    SCOPED_TRACE(field);
    EXPECT_EQ(ContextMenuOf(widget), chinese);
  }
}

// The tab bar names these buttons once, when it is made: the translation must come first.
TEST(QtTexts, TabBarScrollButtons) {
  TForm1 form;
  QStringList names;
  for (const QToolButton* button :
       Find<QTabWidget>(form, "PageControl1")->tabBar()->findChildren<QToolButton*>()) {
    names << button->accessibleName();
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("向左滚动"), QStringLiteral("向右滚动")}));
}

}  // namespace
}  // namespace hazeboard
