#include "Unit1.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QUrl>

#include "gui/message_boxes.h"
#include "publisher/publisher_links.h"

namespace {

QFont WindowFont(const QFont& base, int pixelSize) {
  QFont font = base;
  // Without a Simplified-Chinese family named, fontconfig may pick Japanese glyph shapes.
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(pixelSize);
  return font;
}

bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TForm1::TForm1(std::string aqiServiceHost, std::string publisherHost, QWidget* parent)
    // The flags go in before the controls exist: changing them later re-parents the window,
    // which restyles every control once more.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      aqiServiceHost_(std::move(aqiServiceHost)),
      publisherHost_(std::move(publisherHost)) {
  setupUi(this);
  // Editable only once the form has named its cities: each name set on an editable box
  // filters the whole list again for its completer.
  ComboBox_Url->setEditable(true);
  // The label's buddy is the box; its edit field, made just now, is announced by the label too.
  ComboBox_Url->lineEdit()->setAccessibleName(Label2->text());
  setFixedSize(size());

  auto* panel = new QLabel(StatusBar1->property("panelText").toString(), StatusBar1);
  StatusBar1->addWidget(panel, 1);
  Label1->setText(QString::fromStdString(publisherHost_));
  QPalette memoPalette = Memo1->palette();
  memoPalette.setColor(QPalette::Text, QColor(0, 255, 0));
  Memo1->setPalette(memoPalette);
  ApplyFonts();

  // Buttons outside a dialog ignore Enter; the focused one must still take it, and no
  // button may become a default button.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->installEventFilter(this);
  }
  ComboBox_Url->lineEdit()->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);

  FormCreate();
  PlaceAtScreenCentre();
  Button1->setFocus();
}

void TForm1::FormCreate() {
  ProductCode = QStringLiteral("PM2.5");
  ProductTitle = QStringLiteral("Hazeboard");
  setWindowTitle(ProductTitle + Edit_SoftVer->text());
  PageControl1->setTabText(PageControl1->indexOf(TabSheet1), ProductTitle);
}

void TForm1::Button1Click() { close(); }

void TForm1::Button2Click() {
  OpenInBrowser(hazeboard::UpdatePageAddress(publisherHost_, ProductCode.toStdU16String(),
                                             Edit_SoftVer->text().toStdU16String()));
}

void TForm1::Button3Click() { queryCommand_.Run(*this, aqiServiceHost_); }

void TForm1::Button4Click() { Memo1->clear(); }

void TForm1::Button5Click() { hazeboard::RunLookupCommand(*this, publisherHost_); }

void TForm1::Button6Click() {
  OpenInBrowser(hazeboard::BackupQueryPageAddress(publisherHost_, ProductCode.toStdU16String(),
                                                  Edit_SoftVer->text().toStdU16String()));
}

// Hands the address to the desktop's default handler and returns at once; what the
// desktop does with it, failures included, is its own business.
void TForm1::OpenInBrowser(const std::u16string& address) {
  QDesktopServices::openUrl(QUrl(QString::fromStdU16String(address), QUrl::TolerantMode));
}

void TForm1::ComboBox_UrlDblClick() {
  ComboBox_Url->clear();
  ComboBox_Url->clearEditText();
}

std::u16string TForm1::CityText() { return ComboBox_Url->currentText().toStdU16String(); }

void TForm1::SetReportText(const std::u16string& text) {
  Memo1->setPlainText(QString::fromStdU16String(text));
}

void TForm1::ClearReport() { Memo1->clear(); }

// Like a memo's line list: the entry becomes new lines, and the text ends with a line break.
void TForm1::AddReportLine(const std::u16string& line) {
  QString text = Memo1->toPlainText();
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  text += QString::fromStdU16String(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text += QLatin1Char('\n');
  Memo1->setPlainText(text);
}

void TForm1::ShowMessage(const std::u16string& text) {
  hazeboard::ShowPlainMessage(this, QString::fromStdU16String(text));
}

void TForm1::ProcessPendingMessages() { QCoreApplication::processEvents(); }

void TForm1::SetCityText(const std::u16string& text) {
  ComboBox_Url->setEditText(QString::fromStdU16String(text));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (auto* button = qobject_cast<QPushButton*>(watched); button != nullptr && IsEnterKey(event)) {
    button->click();
    return true;
  }
  if (watched == ComboBox_Url->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
    ComboBox_UrlDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ApplyFonts() {
  setFont(WindowFont(font(), 13));
  Memo1->setFont(WindowFont(Memo1->font(), 15));
  // The status bar keeps the system's status-bar font, not the window's.
  QFont statusFont = QApplication::font("QStatusBar");
  statusFont.setFamilies({statusFont.family(), QStringLiteral("Noto Sans CJK SC")});
  StatusBar1->setFont(statusFont);
}

void TForm1::PlaceAtScreenCentre() {
  if (const QScreen* target = screen()) move(target->geometry().center() - rect().center());
}
