// The Qt presenter of the message-box service: a QMessageBox with the
// buttons, icon and default button the flags ask for.
#pragma once

#include "platform/WinTypes.h"

#include <string>

class QWidget;

namespace app {

// Installs the presenter on the calling (user-interface) thread, showing
// boxes again and with no main window yet.
void InstallQtMessageBoxPresenter();

// The window a box opens on while no modal window is up. A box never opens
// on the active window alone: with another program focused there is none,
// and a box without an owner outlives the main window.
void SetQtMessageBoxMainWindow(QWidget* window);

// The program is closing: the boxes open now close with their escape
// answer, and every later box is answered so at once, never shown.
void CloseQtMessageBoxes();

int ShowQtMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

}  // namespace app
