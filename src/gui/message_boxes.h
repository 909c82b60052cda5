#pragma once

#include <QString>

class QWidget;

namespace hazeboard {

// Caption of the program's own message boxes; deliberately not Qt's
// applicationDisplayName, which Linux desktops append to every window title.
QString ApplicationTitle();

// OK-only box without an icon, captioned with the application title.
void ShowPlainMessage(QWidget* owner, const QString& text);

// The error box shown when a named visual style is missing: centred on the screen.
void ShowStyleNotFound(const QString& styleName);

// Last-resort box for an error that no command caught.
void ShowUncaughtError(const QString& text);

}  // namespace hazeboard
