#include "recording/StoreDialogController.h"

#include "platform/Paths.h"
#include "recording/Store.h"

namespace zv::recording {

CStoreDialogController::CStoreDialogController(std::function<CStore*()> recorder, const Channels& channels)
    : m_recorder(std::move(recorder)), m_channels(channels)
{}

void CStoreDialogController::Store(const std::function<bool(SStoreDialogValues&)>& runDialog,
                                   const std::function<bool(const std::string& text)>& askRetry) const
{
    CStore* store = m_recorder();
    if (!store)
        return;
    SStoreDialogValues values = store->StoreDialogValues(m_channels);
    for (;;) {
        if (!runDialog(values) || !(store = m_recorder()))
            return;
        std::string why;
        if (store->ApplyStoreDialog(values, false, why))
            return;
        const bool retry = askRetry && askRetry(std::string("Invalid Survey Name") + ".\n" + why);
        if (!(store = m_recorder()))
            return;
        if (retry)
            continue;
        store->ApplyStoreDialog(values, true, why);
        return;
    }
}

void CStoreDialogController::EchogramStorage(const std::function<bool(SStoreEchogramValues&)>& runDialog) const
{
    CStore* store = m_recorder();
    if (!store)
        return;
    SStoreEchogramValues values = store->EchogramValues(m_channels);
    if (!runDialog(values) || !(store = m_recorder()))
        return;
    store->EditEchogramSettings(values);
}

bool CStoreDialogController::Result(const SStoreSettings& current, const SStoreDialogValues& values, bool replaying,
                                    bool keepFolder, SStoreSettings& result, std::string& why)
{
    result = values.Result();
    // Logging may have started or stopped while the dialog was open: either
    // lock keeps the recorder's own file settings (a stop has stepped the
    // line number past what the dialog still shows).
    if (values.locked || replaying || current.lineActive != 0) {
        // Their controls were disabled: what the files are named and how
        // large they grow stays as it is while they are written.
        result.saveRawData = current.saveRawData;
        result.localTime = current.localTime;
        result.lineNumber = current.lineNumber;
        result.lineIncrease = current.lineIncrease;
        result.maxFileSize = current.maxFileSize;
    }
    if (keepFolder || replaying) {
        result.filePath = current.filePath;
        return true;
    }
    std::string folder = result.filePath;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (!folder.empty() && !CPaths::CreateFolder(CPaths::MapWindowsPath(folder), &why))
        return false;
    result.filePath = folder;
    return true;
}

}  // namespace zv::recording
