/*
 * Provides the transceivers' dialog interfaces by building each Qt dialog on the stack and running
 * it modally. Editing dialogs go through RunEditing on top of RunOwnedModal and copy their values
 * back only on OK. Start-time windows go through RunStartWindow, which records each one as a
 * QPointer so that CloseStartWindows can reject those still open. After that call, start-time
 * windows answer Rejected without showing. Several entry points refuse off the user-interface
 * thread and return -1 or null without opening anything.
 */
#include "transceivers/ui/TransceiverDialogs.h"

#include "app/widgets/OwnedModalDialog.h"
#include "transceivers/ui/AdvancedTransceiverDialog.h"
#include "transceivers/ui/DRUDialog.h"
#include "transceivers/ui/HXUDialog.h"
#include "transceivers/ui/HXUNoContactDialog.h"
#include "transceivers/ui/HXUReprogramDialog.h"
#include "transceivers/ui/NVUDiagnostic.h"
#include "transceivers/ui/NvuUpgradeFirmware.h"
#include "transceivers/ui/SearchNVU.h"
#include "transceivers/ui/TransceiverDialog.h"
#include "transceivers/ui/TransceiverDialogGeo.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

namespace transceiversui {

namespace {

// 1 on OK with the values edited, 0 on Cancel, -1 when the owner ended it.
template <typename Dialog, typename Values>
int RunEditing(Values& values, const CModalSession::DialogOpened& opened)
{
    // The dialog edits its own copy, so on Cancel or an owner's end the caller's values stay
    // untouched.
    Dialog dialog(values);
    const int result = widgets::RunOwnedModal(dialog, opened);
    if (result < 0)
        return -1;
    if (result != QDialog::Accepted)
        return 0;
    values = dialog.Values();
    return 1;
}

}  // namespace

int CTransceiverDialogs::RunChannel(TransceiverDialogValues& values, const DialogOpened& opened)
{
    return RunEditing<CTransceiverDialog>(values, opened);
}

int CTransceiverDialogs::RunGeoChannel(GeoTransceiverDialogValues& values, const DialogOpened& opened)
{
    return RunEditing<CTransceiverDialogGeo>(values, opened);
}

int CTransceiverDialogs::RunAdvanced(const AdvancedTransceiverDialogValues& values, const DialogOpened& opened)
{
    // The values are read-only here, so only the outcome is returned.
    CAdvancedTransceiverDialog dialog(values);
    const int result = widgets::RunOwnedModal(dialog, opened);
    return result < 0 ? -1 : (result == QDialog::Accepted ? 1 : 0);
}

namespace {

bool OnInterfaceThread()
{
    // Before a QApplication exists, qApp is null, and this reports false.
    return qApp && QThread::currentThread() == qApp->thread();
}

}  // namespace

int CTransceiverDialogs::RunHxuNoContact(const std::string& transceiverName)
{
    // Off the user-interface thread, -1 is returned and nothing is shown.
    if (!OnInterfaceThread())
        return -1;
    CHXUNoContactDialog dialog(transceiverName);
    return RunStartWindow(dialog) == QDialog::Accepted ? 1 : 0;
}

int CTransceiverDialogs::RunHxuReprogram(const std::string& transceiverName, const std::string& unitVersion,
                                         const std::string& fileVersion)
{
    if (!OnInterfaceThread())
        return -1;
    CHXUReprogramDialog dialog(transceiverName, unitVersion, fileVersion);
    return RunStartWindow(dialog) == QDialog::Accepted ? 1 : 0;
}

int CTransceiverDialogs::RunHxuDebug(HxuDebugDialogValues& values, const DialogOpened& opened)
{
    return RunEditing<CHXUDialog>(values, opened);
}

int CTransceiverDialogs::RunDruDebug(DruDebugDialogValues& values, const DialogOpened& opened)
{
    return RunEditing<CDRUDialog>(values, opened);
}

int CTransceiverDialogs::RunNvuUpgrade(const std::string& unitFirmware, const std::string& newFile,
                                       const std::function<bool()>& ended)
{
    if (!OnInterfaceThread())
        return -1;
    CNvuUpgradeFirmware dialog(unitFirmware, newFile);
    // The unit that asked may stop while the question is up: it closes then.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&dialog, &ended] {
        if (ended && ended())
            dialog.done(-1);
    });
    watch.start(50);
    const int result = RunStartWindow(dialog);
    // A window refused while closing comes back as Rejected, so it reads as 0, the same as the
    // operator's No.
    return result < 0 ? -1 : (result == QDialog::Accepted ? 1 : 0);
}

std::unique_ptr<INvuDiagnosticWindow> CTransceiverDialogs::OpenNvuDiagnostic(std::shared_ptr<CNvuDiagnosticLink> link,
                                                                             HWND parent)
{
    if (!OnInterfaceThread())
        return nullptr;
    return CNVUDiagnostic::Open(std::move(link), parent);
}

bool CTransceiverDialogs::RunUnitSearch(const std::string& text, const std::function<bool()>& done, QWidget* parent)
{
    // The dialog's own timer polls done, so done is never called from another thread through this
    // dialog.
    CSearchNVU dialog(parent);
    dialog.SetMessageText(text);
    dialog.SetDoneCheck(done);
    return RunStartWindow(dialog) == QDialog::Accepted;
}

int CTransceiverDialogs::RunStartWindow(QDialog& dialog)
{
    // After CloseStartWindows, the window is never shown.
    if (m_closing)
        return QDialog::Rejected;
    // The QPointer turns null if the dialog is destroyed while it is listed. Windows opened from
    // inside this one are pushed behind it, so the list runs outer to inner.
    m_startWindows.emplace_back(&dialog);
    const int result = dialog.exec();
    // Removes this dialog and any entries already nulled.
    std::erase_if(m_startWindows, [&](const QPointer<QDialog>& open) { return !open || open == &dialog; });
    // A close that arrives during exec overrides the dialog's own answer.
    return m_closing ? QDialog::Rejected : result;
}

void CTransceiverDialogs::CloseStartWindows()
{
    // The flag is set first, so any start window asked for during the rejects below answers at
    // once.
    m_closing = true;
    // Innermost first; each ends its own loop with its Cancel.
    const std::vector<QPointer<QDialog>> open = m_startWindows;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it)
            (*it)->reject();
}

}  // namespace transceiversui
