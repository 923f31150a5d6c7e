#include "controls/WindowActivation.h"

#include <QApplication>
#include <QWidget>

namespace ZEVO::Controls {

void ReturnActivationAfterModal(QWidget* owner)
{
    // A window just closed may stay the active one until the window system says otherwise.
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active->isVisible())
        return;
    QWidget* next = QApplication::activeModalWidget();
    if (next == nullptr && owner != nullptr)
        next = owner->window();
    // Activating the window gives the keyboard focus back to its focus widget, which it kept while
    // the dialog was up.
    if (next != nullptr && next->isVisible())
        next->activateWindow();
}

} // namespace ZEVO::Controls
