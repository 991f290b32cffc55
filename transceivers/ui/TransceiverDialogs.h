// The transceivers' Qt settings dialogs behind their channels, and each
// type's own dialogs: the program hands them to every unit it makes, the
// types' own through their rows. Each dialog runs modally on the
// user-interface thread with no parent window, so that a layout torn down
// meanwhile never takes it; its transceiver ends it when it goes.
//
// The windows a unit opens while it is made (the search for a unit that does
// not answer, the HXU unit's no-contact and software questions, the firmware
// question) hold the command that starts the sounder, and with it every
// command behind it, stop and exit among them. When the program closes with
// no one to answer them, they end with their own Cancel (or No), and later
// ones answer so at once, never shown.
#pragma once

#include "transceivers/DruDialogs.h"
#include "transceivers/HxuDialogs.h"
#include "transceivers/NvuDialogs.h"
#include "transceivers/TransceiverDialogs.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace transceiversui {

class CTransceiverDialogs : public ITransceiverDialogs, public IHxuDialogs, public IDruDialogs, public INvuDialogs
{
public:
    using DialogOpened = ITransceiverDialogs::DialogOpened;

    int RunChannel(TransceiverDialogValues& values, const DialogOpened& opened) override;
    int RunGeoChannel(GeoTransceiverDialogValues& values, const DialogOpened& opened) override;
    int RunAdvanced(const AdvancedTransceiverDialogValues& values, const DialogOpened& opened) override;
    // The HXU unit's questions while it is made: none off the
    // user-interface thread.
    int RunHxuNoContact(const std::string& transceiverName) override;
    int RunHxuReprogram(const std::string& transceiverName, const std::string& unitVersion,
                        const std::string& fileVersion) override;
    int RunHxuDebug(HxuDebugDialogValues& values, const DialogOpened& opened) override;
    int RunDruDebug(DruDebugDialogValues& values, const DialogOpened& opened) override;
    int RunNvuUpgrade(const std::string& unitFirmware, const std::string& newFile,
                      const std::function<bool()>& ended) override;
    std::unique_ptr<INvuDiagnosticWindow> OpenNvuDiagnostic(std::shared_ptr<CNvuDiagnosticLink> link,
                                                            HWND parent) override;

    // The search dialog over `parent` until done() holds (true) or it is
    // cancelled (false).
    bool RunUnitSearch(const std::string& text, const std::function<bool()>& done, QWidget* parent);

    // The program closes: the start-time windows open now end with their
    // Cancel, and those asked for later answer so without showing.
    void CloseStartWindows();

private:
    // The dialog's result; Rejected at once while the program closes.
    int RunStartWindow(QDialog& dialog);

    bool m_closing = false;
    std::vector<QPointer<QDialog>> m_startWindows;
};

}  // namespace transceiversui
