// What the recorder's two settings commands do with their dialogs: "Store..."
// runs the recording settings dialog from the recorder's values and, on OK,
// has the recorder take them over, asking about a folder that cannot be
// made (Retry runs the dialog again with what was entered, Cancel keeps the
// old folder); "Echogram Storage Parameters" runs the echogram storage
// dialog and has the recorder take its values.
//
// Threads: the user-interface thread. The dialogs and the question run
// message loops in which the sounder, and its recorder, may go: the
// recorder is asked for anew after each (null: nothing more is done).
#pragma once

#include "recording/StoreDialogValues.h"
#include "recording/StoreEchogramValues.h"

#include <array>
#include <functional>
#include <string>

namespace zv::recording {

class CStore;

class CStoreDialogController
{
public:
    using Channels = std::array<SStoreDialogValues::SSlot, 4>;

    CStoreDialogController(std::function<CStore*()> recorder, const Channels& channels);

    void Store(const std::function<bool(SStoreDialogValues&)>& runDialog,
               const std::function<bool(const std::string& text)>& askRetry) const;
    void EchogramStorage(const std::function<bool(SStoreEchogramValues&)>& runDialog) const;

    // The settings the dialog's OK makes of the current ones. While the
    // file settings are locked (by the dialog, logging or a replay) the
    // current ones stay; the folder entered is made, without its trailing
    // separators, unless keepFolder or a replay keeps the current one.
    // False with the reason when the folder cannot be made.
    static bool Result(const SStoreSettings& current, const SStoreDialogValues& values, bool replaying, bool keepFolder,
                       SStoreSettings& result, std::string& why);

private:
    const std::function<CStore*()> m_recorder;
    const Channels m_channels;
};

}  // namespace zv::recording
