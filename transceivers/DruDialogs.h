// The ISA card's own dialog, which the user interface provides: its debug
// dialog.
#pragma once

#include "base/ModalSession.h"

#include <array>

// "DRU Debug": the ISA card's debug values. While "Override Counters" is
// checked, the six counts replace the card's own in its configure command;
// the two trace flags are stored and shown again; a checked "Default AD
// Translation" box puts its channel on the default power table instead of
// the one loaded from its file. The alarm buttons post their commands to the
// main window, which routes them to the card.
struct DruDebugDialogValues
{
    // The counts in the order of the configure command.
    enum Count : int { kHighTotal, kHighHigh, kHighPulse, kLowTotal, kLowHigh, kLowPulse, kCountCount };
    // The limits of each count: total and high counts 1 to 255, pulse
    // counts 0 to 255.
    static constexpr int kMaxCount = 255;
    static constexpr int MinCount(int count) { return count == kHighPulse || count == kLowPulse ? 0 : 1; }
    // The channels of the translation boxes.
    enum Channel : int { kHigh, kLow };

    bool overrideCounters = false;
    std::array<int, kCountCount> counts{};
    bool trace1 = false;
    bool trace2 = false;
    // Per channel: its file was loaded (only then can its box be changed),
    // and it uses the default table.
    std::array<bool, 2> loaded{};
    std::array<bool, 2> useDefault{};
};

class IDruDialogs
{
public:
    using DialogOpened = CModalSession::DialogOpened;
    virtual ~IDruDialogs() = default;

    // The debug dialog, modal on the user-interface thread: 1 on OK (the
    // values edited), 0 on Cancel, and -1 when it could not be shown or its
    // owner ended it through `opened`: the owner is gone then, and nothing
    // of it may be touched.
    virtual int RunDruDebug(DruDebugDialogValues& values, const DialogOpened& opened) = 0;
};
