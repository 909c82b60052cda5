/*
 * Builds the program's modal message boxes. Each one blocks in exec() until it is closed, and each
 * shows its text as plain text, so markup characters appear literally.
 */
#include "gui/message_boxes.h"

#include <QMessageBox>

namespace hazeboard {

// A fixed caption shared by the plain and the uncaught-error boxes.
QString ApplicationTitle() { return QStringLiteral("Tavrel"); }

void ShowPlainMessage(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowStyleNotFound(const QString& styleName) {
  // No owner: a parentless dialog is centred on the screen.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                  QStringLiteral("Style '%1' not found").arg(styleName), QMessageBox::NoButton);
  box.setTextFormat(Qt::PlainText);
  // The reject role makes Escape and the title-bar close do what the Close button does.
  box.addButton(QStringLiteral("&Close"), QMessageBox::RejectRole);
  box.exec();
}

// It has no owner, so it can be shown even when no window is available to parent it.
void ShowUncaughtError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace hazeboard
