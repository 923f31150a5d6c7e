#include "controls/PlainText.h"

#include <QPointer>

namespace ZEVO::Controls {

QMessageBox* MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                            const QString& text, QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, title, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons)
{
    // The parent owns the box; a parent that goes while the box is shown takes the box with it,
    // so the box is deleted here only when it is still there.
    const QPointer<QMessageBox> box(MakeMessageBox(parent, icon, title, text, buttons));
    const int answer = box->exec();
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text; // an empty tool tip is no tool tip
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ZEVO::Controls
