#include "controls/PlainText.h"

#include <memory>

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
    const std::unique_ptr<QMessageBox> box(MakeMessageBox(parent, icon, title, text, buttons));
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text; // an empty tool tip is no tool tip
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ZEVO::Controls
