#include "program/ProgramInstallationDialog.h"

#include "app/ui/MainFrame.h"
#include "display/PaletteControl.h"
#include "program/ProgramClosing.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

namespace app {

void CProgramInstallationDialog::Run(CTransceiverInstallation& installation)
{
    // Never on a program that is closing or has no main window to own it.
    CMainFrame* frame = MainFrameOf(m_mainWindow);
    if (m_closing.IsClosing() || !frame)
        return;
    auto paletteColour = [this](int index) {
        COLORREF colour = 0;
        if (CMainFrame* shown = MainFrameOf(m_mainWindow))
            m_palettes.GetEntryColour(shown->GetCurrentPalette(), PALETTEINDEX(static_cast<unsigned>(index)), &colour);
        return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    };
    CTransceiverInstallDlg dialog(installation, paletteColour, frame);
    dialog.exec();
}

}  // namespace app
