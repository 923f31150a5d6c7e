#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace ZEVO::Controls {

// Texts that may quote a file's contents (a time stamp, a subject id, a path, a reader's error)
// are always shown as plain text: markup in a file is never rendered.

// A message box of the suite; the caller shows it (open or exec).
QMessageBox* MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                            const QString& text,
                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Shows a modal box and answers the button that closed it.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// A tool tip that shows text as it stands (Qt renders a tool tip that looks like markup).
QString PlainToolTip(const QString& text);

} // namespace ZEVO::Controls
