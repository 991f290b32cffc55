// The dialogs a replay shows: "Reprocess Heave" and the replayed channels'
// settings dialogs.
#pragma once

#include "recording/ReplayInstallation.h"

#include <functional>

class ITransceiverDialogs;

namespace zv::recording {

class IReplayDialogs
{
public:
    virtual ~IReplayDialogs() = default;
    // The "Reprocess Heave" dialog on a copy of the block, on the thread
    // that made the replay; false for Cancel. ended() holds once the replay
    // no longer waits for the answer (its sounder stops): the dialog may
    // close then.
    virtual bool RunInstallationDialog(SReplayInstallation& block, int& applyHeave, int& reprocess, int& applyAll,
                                       const std::function<bool()>& ended) = 0;
    // The settings dialogs of the replayed channels, on the user-interface
    // thread; null: there is no one to show them to, and no channel dialog
    // is offered.
    virtual ITransceiverDialogs* TransceiverDialogs() = 0;
};

// No one to show a dialog to: "Reprocess Heave" is cancelled, and no
// channel dialog is offered.
class CNoReplayDialogs : public IReplayDialogs
{
public:
    bool RunInstallationDialog(SReplayInstallation&, int&, int&, int&, const std::function<bool()>&) override
    {
        return false;
    }
    ITransceiverDialogs* TransceiverDialogs() override { return nullptr; }
};

}  // namespace zv::recording
