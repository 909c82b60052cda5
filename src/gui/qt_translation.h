#pragma once

class QCoreApplication;

namespace hazeboard {

// Puts Qt's own texts (context menus, standard buttons, tab scroll buttons) into Simplified
// Chinese, whatever the system's language, as the rest of the window is. The catalogue is
// built into the program. Call it before any widget exists: some widgets translate their
// texts once, when they are made. Throws when the catalogue cannot be read.
void InstallQtTranslation(QCoreApplication& application);

}  // namespace hazeboard
