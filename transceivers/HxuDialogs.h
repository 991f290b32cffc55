// The HXU unit's own dialogs, which the user interface provides: its
// questions while it is made and its debug dialog.
#pragma once

#include "base/ModalSession.h"

#include <array>
#include <string>

// "HXU Debug Dialog": the seven debug flags of the first HXU unit ("Debug
// Mode", "TRACE 1" to "TRACE 6"), stored and shown again. Its alarm buttons
// post their commands to the main window, which routes them to that unit.
struct HxuDebugDialogValues
{
    static constexpr int kFlagCount = 7;
    std::array<int, kFlagCount> flags{};
};

class IHxuDialogs
{
public:
    using DialogOpened = CModalSession::DialogOpened;
    virtual ~IHxuDialogs() = default;

    // The unit's questions while it is made, on the user-interface thread:
    // 1 "Retry" or "Yes", 0 "Cancel" or "No", -1 not shown (the unit takes
    // it as "Cancel" and "No").
    virtual int RunHxuNoContact(const std::string& transceiverName) = 0;
    virtual int RunHxuReprogram(const std::string& transceiverName, const std::string& unitVersion,
                                const std::string& fileVersion) = 0;
    // The debug dialog, modal on the user-interface thread: 1 on OK (the
    // values edited), 0 on Cancel, and -1 when it could not be shown or its
    // owner ended it through `opened`: the owner is gone then, and nothing
    // of it may be touched.
    virtual int RunHxuDebug(HxuDebugDialogValues& values, const DialogOpened& opened) = 0;
};
