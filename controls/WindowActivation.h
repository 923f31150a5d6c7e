#pragma once

class QWidget;

namespace ZEVO::Controls {

// Called once a modal dialog or message box that the user was in has closed: when no window of the
// program is active, the activation goes to the modal window still up, or else to the window of
// owner (the window the dialog was opened over), and with it the keyboard focus to the widget that
// had it there before the dialog. A window manager does that itself for a dialog's owner; without
// one (Qt's offscreen platform, a bare X server) no window would be active after the dialog, and
// the keyboard would reach nothing. Nothing happens when a window is active already.
void ReturnActivationAfterModal(QWidget* owner);

} // namespace ZEVO::Controls
