// The installation dialog of the running program, modal on the main frame,
// over the installation's channel list; candidates that answered are drawn
// in a colour of the palette the main frame shows.
#pragma once

#include "transceivers/InstallationDialog.h"

class CPaletteControl;

namespace app {

class CMainWindow;
class CProgramClosing;

class CProgramInstallationDialog final : public IInstallationDialog
{
public:
    // closing: once it says so, no dialog opens any more.
    CProgramInstallationDialog(const CMainWindow& mainWindow, CPaletteControl& palettes, const CProgramClosing& closing)
        : m_mainWindow(mainWindow), m_palettes(palettes), m_closing(closing)
    {}

    void Run(CTransceiverInstallation& installation) override;

private:
    const CMainWindow& m_mainWindow;
    CPaletteControl& m_palettes;
    const CProgramClosing& m_closing;
};

}  // namespace app
