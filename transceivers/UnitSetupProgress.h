// The set-up progress a network unit reports in its information messages
// ("INFO", read by qy42::ReadInformation), as the QY42 and the wide-band
// unit both keep it: a mask that rises through the unit's acknowledgements
// in the unit's own order and is 255 once the set-up is complete.
//
//   text                type  mask
//   "HC"                any   1: the hardware configuration starts it
//   "RC#"               4     1 becomes 3
//   "rx<n>filter.txt"   3     bit 4 << n set (n 0 to 3, in any order)
//   "SYNC"              4     63 becomes 127
//   "TC"                4     127 becomes 255: complete
//   "HD"                any   0: halted
//
// An acknowledgement out of that order leaves the mask short of 255. The
// object tells its owner which step a message was; what the step does
// beyond the mask (the owner's flags, log and notices) is the owner's.
//
// Threads: the receive thread takes the messages, the owner's set-up may
// start the mask over, and any thread reads it (an atomic).
#pragma once

#include "transceivers/QY42Telegrams.h"

#include <atomic>

class CUnitSetupProgress
{
public:
    static constexpr int kComplete = 255;

    enum class Step {
        Other,                 // no step of the set-up
        ProgrammingSucceeded,  // "Programming succeeded.": new firmware runs
        HardwareConfigured,    // "HC"
        Halted,                // "HD"
        ReceiveConfigured,     // "RC#" of type 4, whatever the mask was
        FilterLoaded,          // "rx<n>filter.txt" of type 3
        Synchronised,          // "SYNC" of type 4, whatever the mask was
        Incomplete,            // "TC" of type 4 with a step before it missing
        Complete,              // "TC" of type 4 with the mask at 255
    };

    // Moves the mask by one information message; the step it was.
    Step Take(const qy42::Information& message);
    // The mask from 0, as a halt sent by the owner makes it.
    void Restart() { m_mask = 0; }
    int Mask() const { return m_mask.load(); }

    // A message of the set-up's own types (3 and 4): the unit is alive while
    // it is being set up and sends no samples.
    static bool IsAcknowledgement(const qy42::Information& message) { return message.type == 3 || message.type == 4; }

private:
    std::atomic<int> m_mask{0};
};
