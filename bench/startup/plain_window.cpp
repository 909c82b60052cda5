// Anchor: the program's widget set, fonts, icon and style sheet, put together the plain way,
// without the core library or anything the program does beyond showing its window.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

namespace {

QFont ChineseFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(pixelSize);
  return font;
}

QPushButton* Button(const char* text, QRect geometry, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setGeometry(geometry);
  return button;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/hazeboard-256.png")));
  QFile style(QStringLiteral(":/styles/sky.qss"));
  if (style.open(QIODevice::ReadOnly)) {
    application.setStyleSheet(QString::fromUtf8(style.readAll()));
  }

  QWidget window;
  window.setFixedSize(400, 300);
  window.setFont(ChineseFont(13));
  window.setWindowTitle(QStringLiteral("Hazeboard"));
  Button("关闭", {300, 255, 75, 25}, &window);
  Button("更新", {210, 255, 75, 25}, &window);
  Button("备用查询", {124, 255, 75, 25}, &window);
  auto* tabs = new QTabWidget(&window);
  tabs->setGeometry(8, 8, 384, 240);
  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("Hazeboard"));
  auto* about = new QWidget;
  new QLabel(QStringLiteral("127.0.0.1:8765"), about);
  tabs->addTab(about, QStringLiteral("关于"));
  auto* group = new QGroupBox(page);
  group->setGeometry(0, 0, 380, 210);
  new QLabel(QStringLiteral("城市"), group);
  auto* cities = new QComboBox(group);
  cities->setEditable(true);
  cities->setGeometry(60, 19, 190, 25);
  for (int i = 0; i < 190; ++i) cities->addItem(QStringLiteral("城市%1").arg(i));
  Button("查询", {262, 19, 58, 25}, group);
  Button("清空", {326, 19, 59, 25}, group);
  auto* memo = new QPlainTextEdit(group);
  memo->setGeometry(16, 50, 369, 151);
  memo->setFont(ChineseFont(15));
  auto* version = new QLineEdit(QStringLiteral("1.0.20150424"), &window);
  version->hide();
  auto* status = new QStatusBar(&window);
  status->setGeometry(0, 280, 400, 20);
  status->addWidget(new QLabel(QStringLiteral("就绪"), status), 1);
  window.show();
  return QApplication::exec();
}
