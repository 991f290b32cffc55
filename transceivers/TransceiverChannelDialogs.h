// The settings dialogs of a transceiver's channels as the transceiver runs
// them: each on a copy of the channel's record, what OK confirmed taken back
// under the records' lock, handed to the channel, written under its key and
// announced. The dialogs themselves are the program's (ITransceiverDialogs);
// this knows only their values.
//
// Threads: the user-interface thread, as the dialogs; a transceiver
// destroyed while its dialog runs ends it, and the run answers -1 then
// without touching the transceiver again.
#pragma once

#include "transceivers/Transceiver.h"

class CChannel;
struct AdvancedTransceiverDialogValues;

class CTransceiverChannelDialogs
{
public:
    using Record = CTransceiver::StructChannelParameters;

    // unit: the transceiver whose channels' dialogs run (not owned).
    explicit CTransceiverChannelDialogs(CTransceiver& unit) : m_unit(unit) {}

    // As CTransceiver::RunChannelDialog, RunGeoChannelDialog and
    // RunAdvancedDialog.
    int RunChannel(CChannel* channel);
    int RunGeoChannel(CChannel* channel);
    int RunAdvanced(CChannel* channel);

    // The acoustic values of the advanced dialog, from a copy of a record.
    AdvancedTransceiverDialogValues AdvancedValues(const Record& record) const;

private:
    struct TransmitForm;
    struct SampleIntervalForm;
    template <class Form>
    int RunForm(CChannel* channel, Form& form);
    // OK's values into the record under the records' lock; the record as
    // the channel is to ping with it.
    template <class Form>
    Record KeepConfirmed(Record& record, const Record& confirmed);

    CTransceiver& m_unit;
};
