#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace hazeboard::test {

// Stands in for the desktop's browser: records every http address it is asked to open.
class UrlRecorder final : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

  QStringList opened;

 public slots:
  void Open(const QUrl& url) { opened << QString::fromLatin1(url.toEncoded()); }
};

}  // namespace hazeboard::test
