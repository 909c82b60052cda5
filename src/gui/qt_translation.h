#pragma once

class QCoreApplication;

namespace hazeboard {

// Puts Qt's own texts (context menus, standard buttons, tab scroll buttons) into Simplified
// Chinese, whatever the system's language, as the rest of the window is. The catalogue,
// qtbase_zh_CN.qm, is Qt's own file where Qt's deployment puts it (see qt_translations_dir.h);
// it is not built into the program. Call it before any widget exists: some widgets translate
// their texts once, when they are made. Returns false, and installs nothing, when the
// catalogue cannot be read: Qt's texts then stay English.
bool InstallQtTranslation(QCoreApplication& application);

}  // namespace hazeboard
