/*
 * Maps style names to style-sheet resources in a catalog. ApplyVisualStyle looks up a name, reads
 * that sheet and sets it on the whole application.
 */
#include "gui/visual_style.h"

#include <QApplication>
#include <QFile>

#include "gui/message_boxes.h"

namespace hazeboard {

StyleCatalog StyleCatalog::BuiltIn() {
  StyleCatalog catalog;
  catalog.Register(QStringLiteral("Sky"), QStringLiteral(":/styles/sky.qss"));
  return catalog;
}

void StyleCatalog::Register(QString name, QString styleSheetResource) {
  styles_.emplace_back(std::move(name), std::move(styleSheetResource));
}

// A linear search in registration order: "sky" finds "Sky", and with duplicate names the first one
// registered wins.
std::optional<QString> StyleCatalog::StyleSheetResource(const QString& name) const {
  for (const auto& [styleName, resource] : styles_) {
    if (styleName.compare(name, Qt::CaseInsensitive) == 0) return resource;
  }
  return std::nullopt;
}

bool ApplyVisualStyle(QApplication& application, const StyleCatalog& catalog, const QString& name) {
  const std::optional<QString> resource = catalog.StyleSheetResource(name);
  // With no resource, the file name is empty; the check below short-circuits before trying to open
  // it.
  QFile file(resource.value_or(QString()));
  if (!resource || !file.open(QIODevice::ReadOnly)) {
    ShowStyleNotFound(name);
    return false;
  }
  // The sheet is read as UTF-8.
  application.setStyleSheet(QString::fromUtf8(file.readAll()));
  return true;
}

}  // namespace hazeboard
