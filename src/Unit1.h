/*
 * Declares the main window as a QWidget that also implements QueryWindow and CityBox, so the query
 * and lookup commands read and write its controls only through those interfaces. It privately
 * inherits the generated form class, which makes the form's controls its own members.
 */
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "publisher/lookup_command.h"
#include "query/query_command.h"
#include "service_hosts.h"
#include "ui_Unit1.h"

// The program's only window. Its controls come from Unit1.ui; the handlers bind
// them to the commands, and the window operations let those commands use them.
class TForm1 final : public QWidget,
                     public hazeboard::QueryWindow,
                     public hazeboard::CityBox,
                     private Ui::TForm1 {
  Q_OBJECT

 public:
  // The hosts default to the constants in service_hosts.h; passing other hosts points every
  // request and link elsewhere.
  explicit TForm1(std::string aqiServiceHost = std::string(hazeboard::kAqiServiceHost),
                  std::string publisherHost = std::string(hazeboard::kPublisherHost),
                  QWidget* parent = nullptr);

  // The window operations the commands call back into, all exchanging text as UTF-16.
  std::u16string CityText() override;
  void SetReportText(const std::u16string& text) override;
  void ClearReport() override;
  void AddReportLine(const std::u16string& line) override;
  void ShowMessage(const std::u16string& text) override;
  void ProcessPendingMessages() override;
  void SetCityText(const std::u16string& text) override;

 protected:
  // Turns Enter into a click on the focused button, and a double-click in the city field into
  // clearing the box.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void ComboBox_UrlDblClick();

 private:
  void ApplyFonts();
  void PlaceAtScreenCentre();
  void OpenInBrowser(const std::u16string& address);

  std::string aqiServiceHost_;
  std::string publisherHost_;
  // One QueryCommand object serves every click of Button3.
  hazeboard::QueryCommand queryCommand_;
  // Set in FormCreate; the product code is also part of the publisher link addresses.
  QString ProductCode;
  QString ProductTitle;
};
