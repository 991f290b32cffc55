/*
 * Runs a channel's two settings dialogs and its read-only advanced dialog for a transceiver. Each
 * form type supplies Fill, Show, Take and a static Keep, and RunForm calls them in that order on a
 * copy of the channel's record, adding the transducer placement that both forms share.
 * KeepConfirmed then merges only the edited values into the live record under the records' lock,
 * and the merged result is handed to the channel, written and announced. The Field tables pair a
 * dialog member with a record member, so one list serves showing, taking back and keeping.
 */
#include "transceivers/TransceiverChannelDialogs.h"

#include "base/AppIds.h"
#include "base/ModalSession.h"
#include "base/ModelTable.h"
#include "base/StringTable.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"
#include "transceivers/ChannelSettings.h"
#include "transceivers/TransceiverDialogs.h"
#include "transceivers/TransceiverServices.h"

#include <algorithm>
#include <iterator>

namespace {

using R = CTransceiverChannelDialogs::Record;

// A value a dialog shows and its place in the record.
template <class Values, class T>
struct Field
{
    // Member of the dialog's value struct that shows the value.
    T Values::*value;
    // Member of the channel record that holds the same value.
    T R::*record;
};

// The transducer's place, which both dialogs set; the label goes with it.
constexpr Field<TransducerPlacementValues, double> kPlacement[] = {
    {&TransducerPlacementValues::draught, &R::transducerDepth},
    {&TransducerPlacementValues::x, &R::transducerX},
    {&TransducerPlacementValues::y, &R::transducerY},
    {&TransducerPlacementValues::z, &R::transducerZ},
    {&TransducerPlacementValues::roll, &R::transducerRoll},
    {&TransducerPlacementValues::pitch, &R::transducerPitch},
    {&TransducerPlacementValues::azimuth, &R::transducerAzimuth},
};

// Mode, power and pulse length, and the wide-band model's pulse and filter.
using TV = TransceiverDialogValues;
// Integer values of the transmit dialog, shown, taken back and kept as one list.
constexpr Field<TV, int> kTransmitWords[] = {
    {&TV::doubleSampleRate, &R::doubleSampleRate},
    {&TV::fmPulse, &R::fmPulse},
    {&TV::filterType, &R::filterType},
    {&TV::mode, &R::transceiverMode},
};
// Floating-point values of the transmit dialog, in the same pairing as the integer list.
constexpr Field<TV, double> kTransmitNumbers[] = {
    {&TV::fmPulseLength, &R::fmPulseLength},       {&TV::fmResolutionLength, &R::fmResolutionLength},
    {&TV::resolutionLength, &R::resolutionLength}, {&TV::cwResolutionLength, &R::cwResolutionLength},
    {&TV::pulseLength, &R::pulseLength},           {&TV::power, &R::txPower},
};

// Record to dialog: each listed record member is copied into its dialog member.
template <class Values, class V, class F, std::size_t N>
void ShowFields(Values& values, const R& r, const Field<V, F> (&fields)[N])
{
    for (const Field<V, F>& f : fields)
        values.*(f.value) = r.*(f.record);
}

// Dialog to record: the reverse of ShowFields, used only after OK.
template <class Values, class V, class F, std::size_t N>
void TakeFields(R& r, const Values& values, const Field<V, F> (&fields)[N])
{
    for (const Field<V, F>& f : fields)
        r.*(f.record) = values.*(f.value);
}

// Record to record: copies the listed members from the edited copy into the live record.
template <class V, class F, std::size_t N>
void KeepFields(R& to, const R& from, const Field<V, F> (&fields)[N])
{
    for (const Field<V, F>& f : fields)
        to.*(f.record) = from.*(f.record);
}

void ShowPlacement(TransducerPlacementValues& v, const R& r)
{
    ShowFields(v, r, kPlacement);
    v.label = r.transducerLabel;
}

void TakePlacement(R& r, const TransducerPlacementValues& v)
{
    TakeFields(r, v, kPlacement);
    r.transducerLabel = v.label;
    // Derived, not edited: with z 5 and depth 3 this becomes 2.
    r.transducerZMinusDepth = r.transducerZ - r.transducerDepth;
}

// Also copies the derived depth difference and the label, so the live record matches what
// TakePlacement produced.
void KeepPlacement(R& to, const R& from)
{
    KeepFields(to, from, kPlacement);
    to.transducerZMinusDepth = from.transducerZMinusDepth;
    to.transducerLabel = from.transducerLabel;
}

}  // namespace

// Mode, power and pulse length (and the wide-band model's pulse and filter)
// beside the transducer's place. Every confirmed dialog asks for a new
// transmit set-up, a changed double sample rate among them.
struct CTransceiverChannelDialogs::TransmitForm
{
    CTransceiver& unit;
    TransceiverDialogValues values;
    // RunForm passes this to WriteChannelValues as the transmit flag, so transmit values are
    // written for this form.
    static constexpr bool kTransmitValues = true;
    // Count of values written; the sample-interval form writes a different count.
    static constexpr std::size_t kWritten = CChannelSettings::kUserValueCount;

    void Fill(const Record& r)
    {
        // Models running wide-band units get the wide-band form, which adds the FM pulse, filter
        // and sample rate.
        values.templateId = ModelRow(unit.Services()->GetModel()).runsWideBandUnits
                                ? TransceiverDialogValues::kTemplateWideBand
                                : TransceiverDialogValues::kTemplate;
        values.testModeAllowed = unit.SupportsTestMode() != 0;
        std::copy(std::begin(r.powerSteps), std::end(r.powerSteps), values.powerSteps);
        std::copy(std::begin(r.pulseLengthTable), std::end(r.pulseLengthTable), values.pulseLengths);
        values.frequency = r.frequency;
        values.channelName = r.channelName;
        values.description = r.description;
        ShowFields(values, r, kTransmitWords);
        ShowFields(values, r, kTransmitNumbers);
    }
    int Show(ITransceiverDialogs& dialogs, const CModalSession::DialogOpened& opened)
    {
        return dialogs.RunChannel(values, opened);
    }
    void Take(Record& r) const
    {
        TakeFields(r, values, kTransmitWords);
        TakeFields(r, values, kTransmitNumbers);
        // The pinger's pulse length is applied to the record after the dialog's pulse length is
        // taken back.
        CChannelSettings(unit.Services()).ApplyPingerPulseLength(r);
        // Both gains follow the pulse length: the gain table's entry at the index FindTableIndex
        // finds for it in the pulse length table.
        r.gain = r.gain2 = r.gainTable[CTransceiver::FindTableIndex(r.pulseLength, r.pulseLengthTable, 4)];
    }
    // The rest of the record (absorption, sample interval) stays as the
    // unit keeps it meanwhile.
    static void Keep(Record& record, const Record& confirmed)
    {
        KeepFields(record, confirmed, kTransmitWords);
        KeepFields(record, confirmed, kTransmitNumbers);
        record.gain = confirmed.gain;
        record.gain2 = confirmed.gain2;
    }
};

// The sample interval beside the transducer's place.
struct CTransceiverChannelDialogs::SampleIntervalForm
{
    GeoTransceiverDialogValues values;
    static constexpr bool kTransmitValues = false;
    static constexpr std::size_t kWritten = CChannelSettings::kTransducerValues;

    void Fill(const Record& r)
    {
        std::copy(std::begin(r.capability.sampleInterval), std::end(r.capability.sampleInterval),
                  values.sampleIntervals);
        values.sampleInterval = r.sampleInterval;
    }
    int Show(ITransceiverDialogs& dialogs, const CModalSession::DialogOpened& opened)
    {
        return dialogs.RunGeoChannel(values, opened);
    }
    void Take(Record& r) const { r.sampleInterval = values.sampleInterval; }
    // The mode is kept as well, because RunForm may have turned a test mode into active for a unit
    // that lacks test mode.
    static void Keep(Record& record, const Record& confirmed)
    {
        record.sampleInterval = confirmed.sampleInterval;
        record.transceiverMode = confirmed.transceiverMode;
    }
};

// Answers 1 when the channel has no record, on Cancel or on OK, 0 when there is no dialog runner
// or the dialog could not be shown, and -1 when the transceiver went while the dialog ran.
template <class Form>
int CTransceiverChannelDialogs::RunForm(CChannel* channel, Form& form)
{
    Record* record = m_unit.FindRecord(channel);
    if (!record)
        return 1;
    ITransceiverDialogs* dialogs = m_unit.Dialogs();
    if (!dialogs)
        return 0;
    // The dialog edits a copy: the trigger thread copies the record for
    // every ping while the dialog is open.
    Record r = m_unit.CopyRecord(*record);
    form.Fill(r);
    ShowPlacement(form.values, r);
    form.values.tide = m_unit.Services()->GetTide();
    CTransceiver& unit = m_unit;
    // The advanced button reopens this channel's advanced dialog through the unit; it captures the
    // unit by reference and is called only while the dialog is open.
    form.values.advanced = [&unit, channel] { unit.RunAdvancedDialog(channel); };

    CModalSession session(m_unit.ChannelDialogSlot());
    const int result = form.Show(*dialogs, session.Opened());
    // Checked before the result: once the owner is gone, nothing of m_unit may be touched, not
    // even the record.
    if (session.OwnerGone())
        return -1;
    if (result < 0)
        return 0;
    if (result == 0)
        return 1;

    form.Take(r);
    TakePlacement(r, form.values);
    // Test mode chosen on a unit without it is stored as active.
    if (r.transceiverMode == CTransceiver::kTest && !m_unit.SupportsTestMode())
        r.transceiverMode = CTransceiver::kActive;
    // The returned copy includes values the unit changed in the live record while the dialog was
    // open, and it is what the channel and the stored settings get.
    r = KeepConfirmed<Form>(*record, r);
    CChannelSettings::HandToChannel(*channel, r);
    CChannelSettings::WriteChannelValues(r, Form::kTransmitValues, Form::kWritten);
    ::PostMessage(::GetMainWindow(), app::WM_ES_UPDATECHANNELSTATUS, 0, 0);
    return 1;
}

// Copies what the form's Keep lists, plus the placement, and marks the record changed so the unit
// picks it up.
template <class Form>
CTransceiverChannelDialogs::Record CTransceiverChannelDialogs::KeepConfirmed(Record& record, const Record& confirmed)
{
    const auto lock = m_unit.LockRecords();
    Form::Keep(record, confirmed);
    KeepPlacement(record, confirmed);
    record.changed = true;
    return record;
}

int CTransceiverChannelDialogs::RunChannel(CChannel* channel)
{
    TransmitForm form{m_unit, {}};
    return RunForm(channel, form);
}

int CTransceiverChannelDialogs::RunGeoChannel(CChannel* channel)
{
    SampleIntervalForm form;
    return RunForm(channel, form);
}

AdvancedTransceiverDialogValues CTransceiverChannelDialogs::AdvancedValues(const Record& r) const
{
    using A = AdvancedTransceiverDialogValues;
    A v;
    // Two-decimal and whole-number formatting; for example, a frequency of 38000 shows as "38000".
    const auto f2 = [](double value) { return CNumberText::Format("%.2f", value); };
    const auto f0 = [](double value) { return CNumberText::Format("%.0f", value); };
    v.Text(A::kFrequency) = f0(r.frequency);
    v.Text(A::kAngleOffsetAlongship) = f2(r.angleOffsetAlongship);
    v.Text(A::kAngleOffsetAthwartship) = f2(r.angleOffsetAthwartship);
    v.Text(A::kBeamWidthAlongship) = f2(r.beamWidthAlongship);
    v.Text(A::kBeamWidthAthwartship) = f2(r.beamWidthAthwartship);
    // Any nonzero beam type shows as split beam, zero as single beam.
    v.Text(A::kBeamType) = app::Strings().Load(r.beamType != 0 ? app::ids::BEAM_SPLIT : app::ids::BEAM_SINGLE);
    v.Text(A::kBandwidth) = f0(r.bandwidth);
    v.Text(A::kGain) = f2(r.gain);
    // The sample interval field shows the sample distance to four decimals.
    v.Text(A::kSampleInterval) = CNumberText::Format("%.4f", r.sampleDistance);
    v.Text(A::kSoundVelocity) = f0(m_unit.GetSoundVelocity());
    v.Text(A::kTwoWayBeamAngle) = f2(r.twoWayBeamAngle);
    v.Text(A::kAngleSensitivityAlongship) = f2(r.angleSensitivityAlongship);
    v.Text(A::kAngleSensitivityAthwartship) = f2(r.angleSensitivityAthwartship);
    // Absorption is shown multiplied by 1000: 0.0098 shows as "9.80".
    v.Text(A::kAbsorption) = f2(r.absorption * 1000.0);
    return v;
}

// Same answers as RunForm: 1 without a record, 0 without a runner or on a failed show, -1 when the
// owner went, 1 otherwise; nothing is written back because the dialog is read only.
int CTransceiverChannelDialogs::RunAdvanced(CChannel* channel)
{
    const Record* record = m_unit.FindRecord(channel);
    if (!record)
        return 1;
    ITransceiverDialogs* dialogs = m_unit.Dialogs();
    if (!dialogs)
        return 0;
    // Built from a copy, so the texts come from a consistent snapshot of the record.
    const AdvancedTransceiverDialogValues v = AdvancedValues(m_unit.CopyRecord(*record));
    CModalSession session(m_unit.AdvancedDialogSlot());
    const int result = dialogs->RunAdvanced(v, session.Opened());
    if (session.OwnerGone())
        return -1;
    return result < 0 ? 0 : 1;
}
