#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "Unit1.h"
#include "find_widget.h"
#include "modal_box.h"
#include "support/loopback_server.h"

namespace hazeboard {
namespace {

using test::CloseNextModalBox;
using test::Find;
using test::HttpReply;
using test::LoopbackServer;

const QString kReply = QStringLiteral(
    R"({"errNum":0,"retData":{"city":"北京","time":"10:00","aqi":85,"level":"良","core":"PM10"}})");

class MainWindow : public ::testing::Test {
 protected:
  void Open(const std::string& aqiHost = "127.0.0.1:9") {
    form = std::make_unique<TForm1>(aqiHost);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  QComboBox* City() { return Find<QComboBox>(*form, "ComboBox_Url"); }
  QPlainTextEdit* Memo() { return Find<QPlainTextEdit>(*form, "Memo1"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(*form, name); }

  void TypeIntoCity(const QString& text) {
    QTest::sendKeyEvent(QTest::Click, City()->lineEdit(), Qt::Key_unknown, text, Qt::NoModifier);
  }

  std::unique_ptr<TForm1> form;
};

TEST_F(MainWindow, ComposesCaptionAndTabsFromTheDefinition) {
  Open();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Hazeboard1.0.20150424"));
  auto* pages = Find<QTabWidget>(*form, "PageControl1");
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Hazeboard"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("关于"));
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(City()->count(), 190);
  EXPECT_EQ(City()->currentText(), QStringLiteral("北京"));
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  EXPECT_FALSE(Button("Button5")->isVisible());
  EXPECT_FALSE(Find<QLineEdit>(*form, "Edit_SoftVer")->isVisible());
}

// The version lives in the hidden edit, not in the code.
TEST_F(MainWindow, CaptionReadsTheVersionTextOfTheWindow) {
  Open();
  Find<QLineEdit>(*form, "Edit_SoftVer")->setText(QStringLiteral("2.0.1"));
  ASSERT_TRUE(QMetaObject::invokeMethod(form.get(), "FormCreate"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Hazeboard2.0.1"));
}

TEST_F(MainWindow, IsFixedSizeWithoutMaximizeButton) {
  Open();
  EXPECT_EQ(form->size(), QSize(406, 303));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(Find<QStatusBar>(*form, "StatusBar1")->isSizeGripEnabled());
}

TEST_F(MainWindow, EnterOrSpaceRightAfterStartCloses) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    Open();
    ASSERT_EQ(QApplication::focusWidget(), Button("Button1"));
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(form->isVisible());
  }
}

TEST_F(MainWindow, EscapeAndEnterInTheCityBoxDoNothing) {
  Open();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  City()->setFocus();
  QTest::keyClick(City()->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(City()->count(), 190);
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
}

TEST_F(MainWindow, TabVisitsTheControlsInOrder) {
  Open();
  const QStringList expected = {
      QStringLiteral("Button2"),      QStringLiteral("qt_tabwidget_tabbar"),
      QStringLiteral("ComboBox_Url"), QStringLiteral("Button3"),
      QStringLiteral("Memo1"),        QStringLiteral("Button4"),
      QStringLiteral("Button6"),      QStringLiteral("Button1")};
  QStringList visited;
  for (qsizetype i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    // The city box's edit field takes the focus on the box's behalf.
    if (focused == City()->lineEdit()) focused = City();
    visited << focused->objectName();
  }
  EXPECT_EQ(visited, expected);
}

TEST_F(MainWindow, CityBoxCompletesUntilItsListIsCleared) {
  Open();
  City()->setFocus();
  City()->lineEdit()->selectAll();
  TypeIntoCity(QStringLiteral("北"));
  EXPECT_EQ(City()->currentText(), QStringLiteral("北京"));
  EXPECT_EQ(City()->lineEdit()->selectedText(), QStringLiteral("京"));

  QTest::mouseDClick(City()->lineEdit(), Qt::LeftButton);
  EXPECT_EQ(City()->count(), 0);
  EXPECT_TRUE(City()->currentText().isEmpty());
  TypeIntoCity(QStringLiteral("北"));
  EXPECT_EQ(City()->currentText(), QStringLiteral("北"));
}

TEST_F(MainWindow, ClearEmptiesOnlyTheReportArea) {
  Open();
  Memo()->setPlainText(QStringLiteral("typed"));
  QTest::mouseClick(Button("Button4"), Qt::LeftButton);
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  EXPECT_EQ(City()->currentText(), QStringLiteral("北京"));
  EXPECT_EQ(City()->count(), 190);
}

TEST_F(MainWindow, EmptyCityWarnsInABoxCaptionedWithTheApplicationTitle) {
  LoopbackServer server({{HttpReply("200 OK", "", "")}});
  Open(server.Host());
  QTest::mouseDClick(City()->lineEdit(), Qt::LeftButton);
  Memo()->setPlainText(QStringLiteral("earlier"));
  const test::SeenBox box =
      CloseNextModalBox([&] { QTest::mouseClick(Button("Button3"), Qt::LeftButton); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
  EXPECT_EQ(box.text, QStringLiteral("请选择要查询的身份城市."));
  EXPECT_EQ(box.buttons, QStringList{QStringLiteral("确定")}) << "Qt's own text, in Chinese";
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("earlier"));
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(MainWindow, QueryShowsTheReportLines) {
  LoopbackServer server(
      {{HttpReply("200 OK", "Content-Type: application/json\r\n", kReply.toStdString())}});
  Open(server.Host());
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  EXPECT_EQ(Memo()->toPlainText(),
            QStringLiteral("城市 :北京\n空气质量指数 :85\n空气等级 :良\n首要污染物 :PM10\n"
                           "数据采集时间 :10:00\n"));
  EXPECT_EQ(Memo()->document()->blockCount(), 6);
}

TEST_F(MainWindow, RedirectLeavesTheWaitingText) {
  LoopbackServer server({{HttpReply("302 Found", "Location: /elsewhere\r\n", "")}});
  Open(server.Host());
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("请稍候..."));
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

// The report area shows outside text: markup must stay literal.
TEST_F(MainWindow, ReportAreaShowsPlainText) {
  Open();
  form->AddReportLine(u"<b>x</b>\r\ny");
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("<b>x</b>\ny\n"));
}

TEST_F(MainWindow, ExceptionInAHandlerIsReportedAndTheWindowGoesOn) {
  Open();
  QObject::connect(Button("Button6"), &QPushButton::clicked,
                   [] { throw std::runtime_error("out of window resources"); });
  const test::SeenBox box =
      CloseNextModalBox([&] { QTest::mouseClick(Button("Button6"), Qt::LeftButton); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
  EXPECT_EQ(box.text, QStringLiteral("out of window resources"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QStringList{QStringLiteral("确定")});

  Memo()->setPlainText(QStringLiteral("still here"));
  QTest::mouseClick(Button("Button4"), Qt::LeftButton);
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace hazeboard
