#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "Unit1.h"
#include "find_widget.h"
#include "support/loopback_server.h"
#include "url_recorder.h"

namespace hazeboard {
namespace {

using test::Find;

TEST(PublisherButtons, OpenTheExactAddressesWithTheVersionOfTheMoment) {
  test::UrlRecorder browser;
  TForm1 form("127.0.0.1:9", "pub.example:81");
  form.show();
  EXPECT_EQ(Find<QLabel>(form, "Label1")->text(), QStringLiteral("pub.example:81"));

  QTest::mouseClick(Find<QPushButton>(form, "Button2"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(form, "Button6"), Qt::LeftButton);
  Find<QLineEdit>(form, "Edit_SoftVer")->setText(QStringLiteral("2.0.1"));
  QTest::mouseClick(Find<QPushButton>(form, "Button2"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(form, "Button2"), Qt::LeftButton);

  EXPECT_EQ(browser.opened,
            (QStringList{QStringLiteral("http://pub.example:81/?qq=PM2.51.0.20150424"),
                         QStringLiteral("http://pub.example:81/data/pm2.5/?qq=PM2.51.0.20150424"),
                         QStringLiteral("http://pub.example:81/?qq=PM2.52.0.1"),
                         QStringLiteral("http://pub.example:81/?qq=PM2.52.0.1")}));
}

TEST(PublisherButtons, HiddenLookupPutsTheAnswerIntoTheCityBoxOnly) {
  test::LoopbackServer server(
      {{test::HttpReply("200 OK", "Content-Type: text/plain; charset=utf-8\r\n", "天津")}});
  TForm1 form("127.0.0.1:9", server.Host());
  form.show();
  auto* lookup = Find<QPushButton>(form, "Button5");
  EXPECT_FALSE(lookup->isVisible());
  lookup->click();
  auto* city = Find<QComboBox>(form, "ComboBox_Url");
  EXPECT_EQ(city->currentText(), QStringLiteral("天津"));
  EXPECT_EQ(city->count(), 190);
  EXPECT_TRUE(Find<QPlainTextEdit>(form, "Memo1")->toPlainText().isEmpty()) << "no query starts";
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

}  // namespace
}  // namespace hazeboard
