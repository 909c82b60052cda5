#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QApplication;

namespace hazeboard {

// Named visual styles the program carries, each a style sheet in the resources.
class StyleCatalog final {
 public:
  // The styles built into the program.
  static StyleCatalog BuiltIn();

  void Register(QString name, QString styleSheetResource);
  // Names compare without regard to case.
  std::optional<QString> StyleSheetResource(const QString& name) const;

 private:
  std::vector<std::pair<QString, QString>> styles_;
};

// Applies the named style. A missing one is reported in an error box, and the
// application keeps the system's look. Returns whether the style was applied.
bool ApplyVisualStyle(QApplication& application, const StyleCatalog& catalog, const QString& name);

}  // namespace hazeboard
